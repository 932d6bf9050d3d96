/*
 * Feeds bytes to a spooler over a recording stream and checks which writes reach the stream, in
 * what sizes and from which thread. Write gathers bytes into chunk-sized buffers and queues the
 * full ones, and a separate writer thread passes them to the stream. The destructor is the close:
 * it sends the partly filled buffer and waits for the thread, hence the inner blocks with the
 * stream checked after them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

#include "support/RecordingStream.h"
#include "platform/threads.h"
#include "zemvi_encap/COutputSpooler.h"

namespace {

// Values wrap from 255 to 0, so the pattern repeats every 256 bytes; a different start sets two
// chunks apart.
std::vector<std::uint8_t> Counting(std::size_t length, std::uint8_t start = 0) {
    std::vector<std::uint8_t> bytes(length);
    std::iota(bytes.begin(), bytes.end(), start);
    return bytes;
}

std::vector<std::size_t> WriteSizes(const RecordingStream& stream) {
    std::vector<std::size_t> sizes;
    for (const auto& call : stream.Calls()) sizes.push_back(call.bytes.size());
    return sizes;
}

}  // namespace

TEST(COutputSpooler, ChunkSizeByMode) {
    EXPECT_EQ(COutputSpooler::ChunkSize(0), 0x20000u);
    EXPECT_EQ(COutputSpooler::ChunkSize(1), 0x40000u);
    EXPECT_EQ(COutputSpooler::ChunkSize(2), 0x80000u);
    EXPECT_EQ(COutputSpooler::ChunkSize(3), 0x100000u);
    // Mode 7 is outside 0 to 3 and falls back to the size of mode 0.
    EXPECT_EQ(COutputSpooler::ChunkSize(7), 0x20000u);
}

TEST(COutputSpooler, SmallWritesArriveAsOneWriteAtClose) {
    RecordingStream stream;
    std::vector<std::uint8_t> expected;
    {
        COutputSpooler spooler(&stream, 0);
        for (int i = 0; i < 100; ++i) {
            // 100 packets of 16 bytes make 1600, far below a chunk's 131072, so nothing is queued
            // before the close.
            auto packet = Counting(16, static_cast<std::uint8_t>(i));
            expected.insert(expected.end(), packet.begin(), packet.end());
            spooler.Write(16, packet.data());
        }
    }
    EXPECT_EQ(WriteSizes(stream), std::vector<std::size_t>{1600});
    EXPECT_EQ(stream.Bytes(), expected);
}

TEST(COutputSpooler, LargeWriteIsCutIntoChunksInOrder) {
    RecordingStream stream;
    auto data = Counting(300 * 1024, 1);
    {
        COutputSpooler spooler(&stream, 0);
        spooler.Write(static_cast<std::uint32_t>(data.size()), data.data());
    }
    EXPECT_EQ(WriteSizes(stream), (std::vector<std::size_t>{131072, 131072, 45056}));
    EXPECT_EQ(stream.Bytes(), data);
}

TEST(COutputSpooler, WriteThatFillsTheBufferQueuesItAtOnce) {
    RecordingStream stream;
    COutputSpooler spooler(&stream, 0);
    auto first = Counting(1000);
    auto rest = Counting(0x20000 - 1000, 7);
    spooler.Write(static_cast<std::uint32_t>(first.size()), first.data());
    spooler.Write(static_cast<std::uint32_t>(rest.size()), rest.data());
    // The spooler is still open, so a write seen here comes from the full buffer: 1000 + 130072 =
    // 131072. The wait gives up after 2000 rounds.
    for (int i = 0; i < 2000 && stream.CallCount() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(WriteSizes(stream), std::vector<std::size_t>{0x20000});
}

TEST(COutputSpooler, CloseReturnsOnlyAfterEveryChunkWasWrittenByTheWriterThread) {
    RecordingStream stream;
    auto data = Counting(5 * 0x20000 + 3);
    {
        COutputSpooler spooler(&stream, 0);
        for (std::size_t at = 0; at < data.size(); at += 1000) {
            // The 655363 bytes go in as 655 pieces of 1000 and one of 363; 1000 does not divide
            // 131072, so pieces straddle chunk borders.
            std::uint32_t length = static_cast<std::uint32_t>(std::min<std::size_t>(1000, data.size() - at));
            spooler.Write(length, data.data() + at);
        }
    }
    EXPECT_EQ(stream.Bytes(), data);
    for (const auto& call : stream.Calls()) EXPECT_NE(call.thread, std::this_thread::get_id());
}

// Written buffers are filled again: while the writer thread gives them back
// between chunks, every chunk still arrives whole and in order.
TEST(COutputSpooler, BuffersGivenBackCarryEachChunkWhole) {
    RecordingStream stream;
    std::vector<std::uint8_t> expected;
    {
        COutputSpooler spooler(&stream, 0);
        for (std::size_t chunk = 0; chunk < 8; ++chunk) {
            // Lengths cycle through 5 below a chunk, exactly one and 5 above, so chunk borders
            // shift within the writes.
            auto data = Counting(0x20000 - 5 + chunk % 3 * 5, static_cast<std::uint8_t>(17 * chunk));
            expected.insert(expected.end(), data.begin(), data.end());
            spooler.Write(static_cast<std::uint32_t>(data.size()), data.data());
            // Waiting for the full chunks so far lets buffers come back before the next write: 0
            // after the first data, 1 after the second, 3 after the third.
            const std::size_t full = expected.size() / 0x20000;
            for (int i = 0; i < 2000 && stream.CallCount() < full; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    EXPECT_EQ(stream.Bytes(), expected);
}

TEST(COutputSpooler, EmptySpoolerClosesWithoutWriting) {
    RecordingStream stream;
    bool failed = true;
    {
        COutputSpooler spooler(&stream, 0);
        failed = spooler.Failed();
    }
    EXPECT_FALSE(failed);
    EXPECT_EQ(stream.CallCount(), 0u);
}

// A failed write is remembered and nothing after it is written.
TEST(COutputSpooler, FailedWriteStopsWritingAndIsReported) {
    RecordingStream stream;
    stream.FailWrite(1);
    auto data = Counting(4 * 0x20000);
    bool failed = false;
    {
        COutputSpooler spooler(&stream, 0);
        spooler.Write(static_cast<std::uint32_t>(data.size()), data.data());
        auto tail = Counting(10);
        spooler.Write(10, tail.data());
        // The failure happens on the writer thread, after Write has queued the chunk; waiting
        // makes the next Write one that follows a known failure.
        for (int i = 0; i < 2000 && !spooler.Failed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        spooler.Write(10, tail.data());
        failed = spooler.Failed();
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(WriteSizes(stream), std::vector<std::size_t>{0x20000});
    EXPECT_EQ(stream.Bytes(), std::vector<std::uint8_t>(data.begin(), data.begin() + 0x20000));
}

// The writer thread waits to be woken by a queued chunk or the close; it
// does not look for work on a timer (which would cost a wake-up every few
// milliseconds and delay each chunk).
TEST(COutputSpooler, WriterIsWokenRatherThanPolling) {
    std::atomic<int> sleeps{0};
    // Counts sleeps made through the platform layer; the test's own waits use std::this_thread and
    // are not counted.
    win::SetSleepHook([&](std::uint32_t) { ++sleeps; });
    RecordingStream stream;
    {
        COutputSpooler spooler(&stream, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        auto chunk = Counting(0x20000);
        spooler.Write(static_cast<std::uint32_t>(chunk.size()), chunk.data());
        for (int i = 0; i < 2000 && stream.CallCount() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(stream.CallCount(), 1u);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The hook refers to the local counter, so it must be cleared before the test returns; a
    // failing ASSERT above would skip this line.
    win::SetSleepHook({});
    EXPECT_EQ(sleeps.load(), 0);
}
