/*
 * Copies each write with its thread's id under one mutex, so several threads can write while a
 * test looks on.
 */
#include "support/RecordingStream.h"

#include <stdexcept>

std::uint32_t RecordingStream::Write(std::uint32_t length, const std::uint8_t* bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The count includes the write that throws, so just that one fails, unrecorded, and later ones
    // succeed. It starts at 0, so -1 does not match.
    if (attempts_++ == failAt_) throw std::runtime_error("stream write failed");
    calls_.push_back({std::vector<std::uint8_t>(bytes, bytes + length), std::this_thread::get_id()});
    return length;
}

std::vector<RecordingStream::Call> RecordingStream::Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, since a reference would be read after the lock is gone.
    return calls_;
}

std::vector<std::uint8_t> RecordingStream::Bytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::uint8_t> all;
    for (const Call& call : calls_) all.insert(all.end(), call.bytes.begin(), call.bytes.end());
    return all;
}

std::size_t RecordingStream::CallCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_.size();
}
