// Jobs, packets and status texts as the tests write them, apart from any test
// framework so that the Windows test program shares them.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "monitor/SimPrinter.h"

namespace montest {

using sim::Bytes;

// (type, command, reference) of a packet.
using PacketKey = std::tuple<int, int, int>;
PacketKey Key(const sim::Packet& packet);

// A render-module job: syncs, job start with the host job id, a page with
// `sweepBytes` bytes of sweep data in 2048-byte packets, eject, end job.
Bytes RenderJob(std::uint32_t hostJobId, std::size_t sweepBytes);

extern const PacketKey kCancelJob;
extern const PacketKey kContinue;
extern const std::vector<PacketKey> kPacedStart;
extern const std::vector<PacketKey> kPacedEnd;
extern const std::vector<PacketKey> kUnpacedStart;
extern const std::vector<PacketKey> kUnpacedEnd;
extern const std::vector<PacketKey> kCancelSequence;

// A pen word: kind in bits 26-24, level in bits 7-0.
constexpr std::uint32_t PenWord(int kind, int level) {
    return static_cast<std::uint32_t>(kind) << 24 | static_cast<std::uint32_t>(level);
}

// A status value as the printer writes it: version, twelve digits, two
// characters nobody reads, status code, pen count, two pen words, in hex.
struct VStatusFields {
    int version = 1;
    std::array<int, 12> digits{};
    int code = 0;
    int penCount = 2;
    std::uint32_t pen1 = PenWord(1, 100);
    std::uint32_t pen2 = PenWord(2, 100);
};
std::string VStatus(const VStatusFields& fields);
// A device-ID reply holding the status value, with or without the 1284 length prefix.
Bytes DeviceIdReply(const std::string& vstatus, bool lengthPrefix);

// Polls for up to `limit`; false when the condition never held.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(2));

inline constexpr win::DWORD kJobId = 7;
inline constexpr std::uint32_t kHostJobId = 0x5EC0D1A5;

// What is wrong with the conversation (empty when nothing is): start framing,
// then the job byte for byte, then end framing, with no pacing or framing fault.
std::string FramingFault(const sim::Printer& printer, const Bytes& job, const std::vector<PacketKey>& start,
                         const std::vector<PacketKey>& end);

// The cancel sequence, then the reset that follows it.
std::vector<PacketKey> CancelThenReset();

}  // namespace montest
