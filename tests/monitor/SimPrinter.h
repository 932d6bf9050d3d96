// A printer at the far end of a port: it decodes the ZEMVI stream it is sent
// with its own parser, keeps flow-control credits the way the printer does,
// answers pacing, status and query requests, and can be told to misbehave.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace sim {

using Bytes = std::vector<std::uint8_t>;

struct Packet {
    std::uint8_t unit = 0, type = 0, command = 0;
    std::uint16_t reference = 0;
    std::uint32_t headerLength = 0;
    Bytes commandBytes;  // from byte 10 up to the closing '$'
    Bytes data;
    Bytes raw;
};

// Incremental decoder: bytes may arrive in any pieces.
class StreamDecoder {
public:
    void Feed(const std::uint8_t* bytes, std::size_t count);
    bool AtBoundary() const { return pending_.empty(); }
    std::vector<Packet> packets;
    std::vector<std::string> violations;
    std::size_t garbageBytes = 0;

private:
    void Finish();
    Bytes pending_;
};

// The wire as the printer knows it, written down apart from the monitor's
// own table so that the two check each other.
namespace printer_wire {
inline constexpr std::uint8_t kTypeCommand = 0, kTypePacingOff = 1, kTypePacingOn = 2, kTypeStatusAnswer = 16, kTypeCreditTable = 32,
                              kTypeCreditUpdate = 33;
inline constexpr std::uint8_t kCommandQuery = 5, kCommandChannel = 13;
// First command byte of a query: status reports (with 0x02: on), cartridges, printer values.
inline constexpr std::uint8_t kQueryStatusReports = 0x0D, kStatusReportsOn = 0x02, kQueryCartridges = 0x0E,
                              kQueryPrinterValues = 0x0F;
inline constexpr std::uint16_t kRefUnasked = 0xFFFF, kRefStatusReport = 0xFFFD;
}  // namespace printer_wire

// A packet as the printer writes one (its own writer, not the monitor's).
Bytes MakePacket(std::uint8_t type, std::uint8_t command, std::uint16_t reference, const Bytes& commandBytes,
                 const Bytes& data = {});
Bytes CreditTable(const std::vector<std::uint16_t>& values);
Bytes CreditUpdate(std::uint8_t count, const std::vector<std::uint16_t>& values);
Bytes StatusText(const std::string& text, std::uint16_t reference = printer_wire::kRefStatusReport);

struct Options {
    bool flowControl = true;
    int creditEntries = 16;
    std::uint16_t initialCredit = 4;
    int updateEvery = 1;          // an update after this many command packets; 0 never
    std::size_t maxWriteChunk = 0;  // bytes taken per WritePort call at most; 0 all
    long acceptBytes = -1;        // WritePort fails once this many bytes were taken; -1 never
    long failAt = -1;             // once this many bytes were taken, the next failCalls calls fail
    int failCalls = 0;
    std::size_t readChunk = 0;    // answer bytes given per ReadPort at most; 0 as many as fit
    bool failReads = false;
    std::uint32_t overReport = 0;  // ReadPort claims this many bytes more than it gave
    Bytes statusAnswer = StatusText("MFG:QV;VSTATUS:01000000000000000000000000000000000;");
    Bytes tableAnswer;  // sent on pacing on in place of the table of creditEntries x initialCredit
    Bytes query0EAnswer;
    Bytes query0FAnswer;
    // The device-ID reply, as the port gives it (a 1284 length prefix or not).
    Bytes deviceId;
};

class Printer {
public:
    explicit Printer(Options options = {});

    win::BOOL Write(const std::uint8_t* bytes, win::DWORD count, win::DWORD* written);
    win::BOOL Read(std::uint8_t* buffer, win::DWORD size, win::DWORD* read);

    void QueueAnswer(const Bytes& bytes);
    // What the panel shows, sent as the printer's own status text.
    void ReportStatus(const std::string& vstatus);
    // A device-ID read: the reply, cut to the room given; false when the
    // printer has none.
    bool ReadDeviceId(std::uint8_t* buffer, win::DWORD size, win::DWORD* returned);
    // Called at the start of every ReadPort with its 1-based number.
    std::function<void(int)> onRead;

    Options options;
    StreamDecoder decoder;
    Bytes received;                 // every byte taken, in order
    std::vector<std::size_t> writeSizes;  // bytes taken per WritePort call
    std::vector<std::string> violations;  // pacing and framing faults seen
    bool pacing = false;
    int reads = 0;
    std::atomic<int> deviceIdReads{0};

private:
    void Consume(const Packet& packet);
    std::vector<int> credits_;
    std::vector<int> used_;
    int commandPackets_ = 0;
    bool lastWriteCut_ = false;  // the port took less than it was offered
    std::deque<std::uint8_t> answers_;
    std::mutex mutex_;
};

}  // namespace sim
