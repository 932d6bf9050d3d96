#pragma once

// A reader of ZEMVI streams that shares no code with the writers, so that
// tests can check what the render modules produce against the frame itself.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// One packet as it appears on the wire; offsets and lengths are the stream's.
struct ZemviPacket {
    std::size_t offset = 0;           // of the leading '$'
    std::uint16_t headerLength = 0;   // leading '$' through closing '$'
    std::uint8_t unit = 0, type = 0, command = 0;
    std::uint16_t reference = 0;
    std::uint16_t dataLength = 0;
    std::vector<std::uint8_t> payload;  // command bytes between the fixed header and the closing '$'
    std::vector<std::uint8_t> data;     // the data block that follows the header
};

struct ZemviParseResult {
    std::vector<ZemviPacket> packets;  // every whole packet before the first fault
    bool ok = true;
    std::size_t errorOffset = 0;  // first bad byte; the stream size when it ends too early
    std::string error;            // empty when ok
};

// '$', length (2), unit, type, command, reference (2), data length (2) ...
inline constexpr std::size_t kZemviFixedHeader = 10;
// ... and the closing '$': the shortest header a packet can announce.
inline constexpr std::size_t kZemviMinHeaderLength = kZemviFixedHeader + 1;
inline constexpr std::uint8_t kZemviMarker = '$';

// Reads a stream one packet at a time from a source of bytes, holding one
// packet (at most two 64 KB blocks) whatever the length of the stream.
class ZemviPacketReader {
public:
    // Copies up to `size` bytes into `into` and returns how many; 0 at the end.
    using Source = std::function<std::size_t(std::uint8_t* into, std::size_t size)>;
    enum class Status { kPacket, kEnd, kMalformed };

    explicit ZemviPacketReader(Source source) : source_(std::move(source)) {}

    // kPacket fills `packet`; kMalformed leaves the fault in ErrorOffset and Error.
    Status Next(ZemviPacket& packet);
    std::size_t Offset() const { return offset_; }  // bytes taken so far
    std::size_t ErrorOffset() const { return errorOffset_; }
    const std::string& Error() const { return error_; }

private:
    std::size_t Fill(std::uint8_t* into, std::size_t size);
    Status Fail(std::size_t at, std::string why);

    Source source_;
    std::size_t offset_ = 0;
    std::size_t errorOffset_ = 0;
    std::string error_;
};

ZemviParseResult ParseZemviStream(std::span<const std::uint8_t> bytes);

// The line zemvi-dump prints for a packet: where it is, its frame fields and,
// for the packets the render modules send, their named fields.
std::string DescribePacket(const ZemviPacket& packet);
