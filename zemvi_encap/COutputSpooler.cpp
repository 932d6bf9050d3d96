#include "zemvi_encap/COutputSpooler.h"

#include <cstring>
#include <new>

namespace {
constexpr std::uint32_t kIdleSleepMs = 5;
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
    thread_ = win::Thread([this] { WriterLoop(); });
}

COutputSpooler::~COutputSpooler() { Close(); }

bool COutputSpooler::Close() {
    {
        win::CriticalSectionLock lock(lock_);
        if (fill_ > 0) QueueChunk(buffer_.get(), fill_);
        fill_ = 0;
        closing_ = true;
    }
    thread_.Join();
    return !Failed();
}

bool COutputSpooler::Failed() const {
    win::CriticalSectionLock lock(lock_);
    return failed_;
}

void COutputSpooler::Write(std::uint32_t length, const std::uint8_t* bytes) {
    std::size_t left = length;
    while (left > 0) {
        std::size_t room = capacity_ - fill_;
        if (left < room) {
            std::memcpy(buffer_.get() + fill_, bytes, left);
            fill_ += left;
            return;
        }
        std::memcpy(buffer_.get() + fill_, bytes, room);
        bytes += room;
        left -= room;
        {
            win::CriticalSectionLock lock(lock_);
            QueueChunk(buffer_.get(), capacity_);
        }
        fill_ = 0;
    }
}

// Called with the lock held.
void COutputSpooler::QueueChunk(const std::uint8_t* bytes, std::size_t length) {
    if (failed_) return;
    try {
        chunks_.emplace_back(bytes, bytes + length);
        queuedBytes_ += length;
    } catch (const std::bad_alloc&) {
        failed_ = true;
    }
}

void COutputSpooler::WriterLoop() {
    for (;;) {
        std::vector<std::uint8_t> chunk;
        bool taken = false;
        bool closing = false;
        {
            win::CriticalSectionLock lock(lock_);
            closing = closing_;
            if (!chunks_.empty()) {
                chunk = std::move(chunks_.front());
                chunks_.pop_front();
                queuedBytes_ -= chunk.size();
                taken = true;
            }
        }
        if (!taken) {
            if (closing) return;
            win::Sleep(kIdleSleepMs);
            continue;
        }
        try {
            stream_->Write(static_cast<std::uint32_t>(chunk.size()), chunk.data());
        } catch (...) {
            win::CriticalSectionLock lock(lock_);
            failed_ = true;
            chunks_.clear();
            queuedBytes_ = 0;
        }
    }
}
