// An output stream that keeps every write, the thread it came from, and can be
// told to throw on a given write.
#pragma once

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "zemvi_encap/COutputStream.h"

class RecordingStream final : public COutputStream {
public:
    struct Call {
        std::vector<std::uint8_t> bytes;
        std::thread::id thread;
    };

    std::uint32_t Write(std::uint32_t length, const std::uint8_t* bytes) override;

    // Write number `index` (counting from 0) throws; -1 never.
    void FailWrite(int index) { failAt_ = index; }

    std::vector<Call> Calls() const;
    std::vector<std::uint8_t> Bytes() const;
    std::size_t CallCount() const;

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    int attempts_ = 0;
    int failAt_ = -1;
};
