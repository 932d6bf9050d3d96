// Gathers the job writer's many small writes into large chunks that a writer
// thread hands to the host's output stream, in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/threads.h"
#include "zemvi_encap/COutputStream.h"

class COutputSpooler {
public:
    // Chunk size by mode: 1 256 KB, 2 512 KB, 3 1 MB, anything else 128 KB.
    static std::size_t ChunkSize(int mode);

    COutputSpooler(COutputStream* stream, int mode);
    // Closes the spooler if Close was not called.
    virtual ~COutputSpooler();
    COutputSpooler(const COutputSpooler&) = delete;
    COutputSpooler& operator=(const COutputSpooler&) = delete;

    void Write(std::uint32_t length, const std::uint8_t* bytes);

    // Queues what is left, waits until every queued chunk was handed to the
    // stream and joins the writer thread.  True when nothing was lost.
    bool Close();

    // True once a chunk was lost (the stream threw or a copy could not be
    // made).  From then on nothing more is written: a stream with a hole in
    // it is worse than a short one.
    bool Failed() const;

private:
    void QueueChunk(const std::uint8_t* bytes, std::size_t length);
    void WriterLoop();

    COutputStream* stream_;
    std::size_t capacity_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t fill_ = 0;

    mutable win::CriticalSection lock_;
    std::deque<std::vector<std::uint8_t>> chunks_;
    std::size_t queuedBytes_ = 0;
    bool closing_ = false;
    bool failed_ = false;

    win::Thread thread_;  // started last, joined first
};
