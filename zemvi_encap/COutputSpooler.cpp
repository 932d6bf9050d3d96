/*
 * Moves output from the calling thread to a writer thread through a queue of filled buffers. Write
 * fills buffer_ without the lock and HandOver trades a full one for a spare or new one, while
 * WriterLoop passes chunks to the stream and returns their buffers to spares_. Because fill_ and
 * buffer_ are not locked in Write, Write and Close must not run at the same time.
 */
#include "zemvi_encap/COutputSpooler.h"

#include <cstring>
#include <new>

#include "zemvi_encap/HostCalls.h"

namespace {
// Only when the wake-up event could not be made: the writer then looks for
// chunks this often.
constexpr std::uint32_t kIdleSleepMs = 5;
// Written buffers kept to be filled again; the queue is rarely deeper.
constexpr std::size_t kSpareChunks = 4;
}

std::size_t COutputSpooler::ChunkSize(int mode) {
    switch (mode) {
        case 1: return 0x40000;
        case 2: return 0x80000;
        case 3: return 0x100000;
        default: return 0x20000;
    }
}

COutputSpooler::COutputSpooler(COutputStream* stream, int mode)
    : stream_(stream), capacity_(ChunkSize(mode)), buffer_(new std::uint8_t[capacity_]) {
    spares_.reserve(kSpareChunks);  // so the writer thread never allocates to give one back
    // The event resets itself, so one wake-up can stand for several chunks; the loop therefore
    // empties the queue before it waits again.
    wake_ = win::CreateEventW(nullptr, win::FALSE_, win::FALSE_, nullptr);
    thread_ = win::Thread([this] { WriterLoop(); });
}

COutputSpooler::~COutputSpooler() {
    Close();
    if (wake_ != nullptr) win::CloseHandle(wake_);
}

void COutputSpooler::Wake() {
    if (wake_ != nullptr) win::SetEvent(wake_);
}

bool COutputSpooler::Close() {
    {
        win::CriticalSectionLock lock(lock_);
        if (fill_ > 0 && buffer_) QueueChunk(buffer_, fill_);
        fill_ = 0;
        // Set under the same lock as the last chunk, so the writer cannot see the close without
        // seeing that chunk.
        closing_ = true;
    }
    Wake();
    thread_.Join();
    return !Failed();
}

bool COutputSpooler::Failed() const {
    win::CriticalSectionLock lock(lock_);
    return failed_;
}

void COutputSpooler::Write(std::uint32_t length, const std::uint8_t* bytes) {
    std::size_t left = length;
    while (left > 0 && buffer_) {
        std::size_t room = capacity_ - fill_;
        // An exact fit takes the path below and is handed over at once, so a buffer being filled
        // always has room left.
        if (left < room) {
            std::memcpy(buffer_.get() + fill_, bytes, left);
            fill_ += left;
            return;
        }
        std::memcpy(buffer_.get() + fill_, bytes, room);
        bytes += room;
        left -= room;
        fill_ = 0;
        buffer_ = HandOver(std::move(buffer_));
    }
}

bool COutputSpooler::QueueChunk(std::unique_ptr<std::uint8_t[]>& filled, std::size_t length) {
    if (failed_) return false;
    try {
        chunks_.push_back(Chunk{std::move(filled), length});
        queuedBytes_ += length;
        return true;
    } catch (const std::bad_alloc&) {
        failed_ = true;
        return false;
    }
}

std::unique_ptr<std::uint8_t[]> COutputSpooler::HandOver(std::unique_ptr<std::uint8_t[]> filled) {
    win::CriticalSectionLock lock(lock_);
    // Once nothing more is written the same buffer takes what comes.
    if (!QueueChunk(filled, capacity_)) return filled;
    Wake();
    if (!spares_.empty()) {
        std::unique_ptr<std::uint8_t[]> next = std::move(spares_.back());
        spares_.pop_back();
        return next;
    }
    std::unique_ptr<std::uint8_t[]> next(new (std::nothrow) std::uint8_t[capacity_]);
    // The null buffer ends the loop in Write and drops the rest, while chunks already queued still
    // go out.
    if (!next) failed_ = true;
    return next;
}

void COutputSpooler::WriterLoop() {
    for (;;) {
        Chunk chunk;
        bool closing = false;
        {
            win::CriticalSectionLock lock(lock_);
            closing = closing_;
            if (!chunks_.empty()) {
                chunk = std::move(chunks_.front());
                chunks_.pop_front();
                queuedBytes_ -= chunk.length;
            }
        }
        if (!chunk.bytes) {
            // Both states were read under one lock, so an empty queue with closing set means that
            // nothing more can come.
            if (closing) return;
            // Woken by a queued chunk or the close; a wake-up given before
            // the wait keeps the event set.
            if (wake_ == nullptr || win::WaitForSingleObject(wake_, win::INFINITE) != win::WAIT_OBJECT_0)
                win::Sleep(kIdleSleepMs);
            continue;
        }
        try {
            // Called without the lock, so a slow stream does not block the thread that fills
            // buffers.
            host::Write(*stream_, static_cast<std::uint32_t>(chunk.length), chunk.bytes.get());
        } catch (...) {
            win::CriticalSectionLock lock(lock_);
            failed_ = true;
            // The queued chunks are dropped, but the thread keeps running until the close.
            chunks_.clear();
            queuedBytes_ = 0;
            continue;
        }
        win::CriticalSectionLock lock(lock_);
        // A buffer beyond the spare limit is freed with the chunk, after the lock is released.
        if (spares_.size() < kSpareChunks) spares_.push_back(std::move(chunk.bytes));
    }
}
