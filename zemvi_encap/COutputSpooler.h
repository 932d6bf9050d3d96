// Gathers the job writer's many small writes into large chunks that a writer
// thread hands to the host's output stream, in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/events.h"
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
    // A filled buffer and how many of its bytes are the stream's.
    struct Chunk {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t length = 0;
    };

    // Called with the lock held: queues the filled buffer; false once
    // nothing more is written.
    bool QueueChunk(std::unique_ptr<std::uint8_t[]>& filled, std::size_t length);
    // Queues the filled buffer and gives the one to fill next: a written one
    // the writer thread gave back, else a new one.  Once nothing more is
    // written it gives the same one back, or null when it was lost.
    std::unique_ptr<std::uint8_t[]> HandOver(std::unique_ptr<std::uint8_t[]> filled);
    void WriterLoop();
    void Wake();

    COutputStream* stream_;
    std::size_t capacity_;
    std::unique_ptr<std::uint8_t[]> buffer_;  // the one being filled
    std::size_t fill_ = 0;

    mutable win::CriticalSection lock_;
    std::deque<Chunk> chunks_;
    std::vector<std::unique_ptr<std::uint8_t[]>> spares_;  // written buffers, to fill again
    std::size_t queuedBytes_ = 0;
    bool closing_ = false;
    bool failed_ = false;
    win::HANDLE wake_ = nullptr;  // set when a chunk is queued or the spooler closes

    win::Thread thread_;  // started last, joined first
};
