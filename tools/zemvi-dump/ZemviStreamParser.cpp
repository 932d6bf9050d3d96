#include "tools/zemvi-dump/ZemviStreamParser.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <string_view>

namespace {

__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

std::uint16_t Be16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

}  // namespace

std::size_t ZemviPacketReader::Fill(std::uint8_t* into, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const std::size_t n = source_(into + got, size - got);
        if (n == 0) break;
        got += n;
    }
    offset_ += got;
    return got;
}

ZemviPacketReader::Status ZemviPacketReader::Fail(std::size_t at, std::string why) {
    errorOffset_ = at;
    error_ = std::move(why);
    return Status::kMalformed;
}

ZemviPacketReader::Status ZemviPacketReader::Next(ZemviPacket& packet) {
    const std::size_t pos = offset_;
    std::uint8_t head[kZemviFixedHeader];
    const std::size_t got = Fill(head, 1);
    if (got == 0) return Status::kEnd;
    if (head[0] != kZemviMarker) return Fail(pos, Format("expected '$' to start a packet, found 0x%02X", head[0]));
    const std::size_t fixed = 1 + Fill(head + 1, kZemviFixedHeader - 1);
    if (fixed < kZemviFixedHeader)
        return Fail(offset_, Format("stream ends inside the header of the packet at %zu (%zu of %zu bytes)", pos, fixed,
                                    kZemviFixedHeader));

    const std::span<const std::uint8_t> fields(head, kZemviFixedHeader);
    const std::uint16_t headerLength = Be16(fields, 1);
    if (headerLength < kZemviMinHeaderLength)
        return Fail(pos + 1, Format("header length %u of the packet at %zu is below the %zu-byte minimum",
                                    headerLength, pos, kZemviMinHeaderLength));
    // Command bytes and the closing '$'.
    packet.payload.resize(headerLength - kZemviFixedHeader);
    const std::size_t rest = Fill(packet.payload.data(), packet.payload.size());
    if (rest < packet.payload.size())
        return Fail(offset_,
                    Format("stream ends inside the header of the packet at %zu (header length %u, %zu bytes left)",
                           pos, headerLength, kZemviFixedHeader + rest));
    const std::uint8_t closing = packet.payload.back();
    if (closing != kZemviMarker)
        return Fail(pos + headerLength - 1,
                    Format("expected the closing '$' of the packet at %zu (header length %u), found 0x%02X", pos,
                           headerLength, closing));
    packet.payload.pop_back();

    const std::uint16_t dataLength = Be16(fields, 8);
    packet.data.resize(dataLength);
    const std::size_t data = Fill(packet.data.data(), dataLength);
    if (data < dataLength)
        return Fail(offset_,
                    Format("data of the packet at %zu (%u bytes) runs past the end of the stream (%zu bytes left)", pos,
                           dataLength, data));

    packet.offset = pos;
    packet.headerLength = headerLength;
    packet.unit = head[3];
    packet.type = head[4];
    packet.command = head[5];
    packet.reference = Be16(fields, 6);
    packet.dataLength = dataLength;
    return Status::kPacket;
}

ZemviParseResult ParseZemviStream(std::span<const std::uint8_t> bytes) {
    std::size_t at = 0;
    ZemviPacketReader reader([&](std::uint8_t* into, std::size_t size) {
        const std::size_t n = std::min(size, bytes.size() - at);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, into);
        at += n;
        return n;
    });
    ZemviParseResult result;
    for (;;) {
        ZemviPacket packet;
        const ZemviPacketReader::Status status = reader.Next(packet);
        if (status == ZemviPacketReader::Status::kEnd) return result;
        if (status == ZemviPacketReader::Status::kMalformed) {
            result.ok = false;
            result.errorOffset = reader.ErrorOffset();
            result.error = reader.Error();
            return result;
        }
        result.packets.push_back(std::move(packet));
    }
}

namespace {

// Reads fields by their offset from the packet's leading '$', the way the
// packet layouts count them.  Callers check the header length first; a read
// outside the command bytes still gives 0 rather than touching other memory.
class FieldReader {
public:
    explicit FieldReader(const ZemviPacket& packet) : payload_(packet.payload) {}

    std::uint32_t U8(std::size_t at) const {
        return at >= kZemviFixedHeader && at - kZemviFixedHeader < payload_.size() ? payload_[at - kZemviFixedHeader]
                                                                                  : 0;
    }
    std::uint32_t Be16(std::size_t at) const { return U8(at) << 8 | U8(at + 1); }
    std::uint32_t Be32(std::size_t at) const { return Be16(at) << 16 | Be16(at + 2); }
    std::int32_t SignedBe32(std::size_t at) const { return static_cast<std::int32_t>(Be32(at)); }

private:
    const std::vector<std::uint8_t>& payload_;
};

std::string Hex(std::span<const std::uint8_t> bytes, std::size_t limit) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) text += Format(i ? " %02X" : "%02X", bytes[i]);
    if (bytes.size() > limit) text += " ...";
    return text;
}

// The load-page record of one plane: 00 00 00 77, three bytes, three BE16.
std::string PlaneRecords(const FieldReader& f, std::size_t at, std::uint32_t mask) {
    std::string text;
    for (unsigned plane = 0; plane < 16; ++plane) {
        if (!(mask & (1u << plane))) continue;
        text += Format(" [plane %u: %08X bytes %u %u %u values %u %u %u]", plane, f.Be32(at), f.U8(at + 4),
                       f.U8(at + 5), f.U8(at + 6), f.Be16(at + 7), f.Be16(at + 9), f.Be16(at + 11));
        at += 13;
    }
    return text;
}

std::string PageSize(const FieldReader& f) {
    return Format("media %u quality %u width %u height %u", f.U8(10), f.U8(13), f.Be32(15), f.Be32(19));
}

std::string LoadPage(const ZemviPacket& p) {
    const FieldReader f(p);
    const std::size_t length = p.headerLength;
    if (length >= 45 && (length - 45) % 13 == 0 && std::popcount(f.Be16(42)) * 13u == length - 45) {
        return "load page: " + PageSize(f) +
               Format(" %08X speed53 %u dry-time %u speed57 %u speed58 %u speed16 %u speed62 %u edge %u planes 0x%04X",
                      f.Be32(23), f.U8(27), f.Be16(29), f.U8(31), f.Be32(32), f.U8(36), f.Be32(37), f.U8(41),
                      f.Be16(42)) +
               PlaneRecords(f, 44, f.Be16(42));
    }
    // The three-pen module's shorter form.
    if (length >= 34 && (length - 34) % 13 == 0 && std::popcount(f.Be16(31)) * 13u == length - 34) {
        return "load page: " + PageSize(f) +
               Format(" %08X page-record %u %u %u planes 0x%04X", f.Be32(23), f.U8(27), f.U8(28), f.Be16(29),
                      f.Be16(31)) +
               PlaneRecords(f, 33, f.Be16(31));
    }
    return {};
}

std::string LoadSweepPens(const FieldReader& f, std::size_t at, unsigned groups) {
    std::string text = Format(" groups %u", groups);
    for (unsigned g = 0; g < groups; ++g, at += 33) {
        text += Format(
            " [group %u: pens 0x%08X start %d end %d start+division %d end %d data-vres %u pitch %u data-hres %u "
            "pen-hres %u nozzles %u-%u pen-map %u]",
            g, f.Be32(at), f.SignedBe32(at + 4), f.SignedBe32(at + 8), f.SignedBe32(at + 12), f.SignedBe32(at + 16),
            f.Be16(at + 20), f.Be16(at + 22), f.Be16(at + 24), f.Be16(at + 26), f.Be16(at + 28), f.Be16(at + 30),
            f.U8(at + 32));
    }
    const unsigned masks = f.U8(at++);
    text += Format(" mask-blocks %u", masks);
    for (unsigned m = 0; m < masks; ++m, at += 15) {
        text += Format(" [pens 0x%08X sub-sweeps %u columns %u rows %u offset %u C %04X D %04X]", f.Be32(at),
                       f.U8(at + 4), f.Be16(at + 5), f.Be16(at + 7), f.Be16(at + 9), f.Be16(at + 11), f.Be16(at + 13));
    }
    return text;
}

std::string LoadSweep(const ZemviPacket& p) {
    const FieldReader f(p);
    const std::size_t length = p.headerLength;
    if (f.U8(10) == 1 && length >= 47) {
        const unsigned groups = f.U8(44);
        const std::size_t masksAt = 45 + 33 * std::size_t{groups};
        if (masksAt < length - 1 && length == masksAt + 2 + 15 * std::size_t{f.U8(masksAt)}) {
            return Format(
                       "load sweep: raw-bytes %u y %d x %d coding %u direction %u data-header %u %08X speed %u "
                       "return %u media52 %u media56x2 %u nearby %u dry-time %u %08X first-plane %u",
                       f.Be32(11), f.SignedBe32(15), f.SignedBe32(19), f.U8(23), f.U8(24), f.Be32(25), f.Be32(29),
                       f.U8(33), f.U8(34), f.U8(35), f.U8(36), f.U8(37), f.U8(38), f.Be32(39), f.U8(43)) +
                   LoadSweepPens(f, 45, groups);
        }
    }
    // The three-pen module's layout, in its 1/2400 and 1/4800 variants.
    for (const std::size_t base : {std::size_t{37}, std::size_t{41}}) {
        if (length < base || (length - base) % 29 != 0) continue;
        const std::size_t bitsAt = base - 3;
        const unsigned planes = static_cast<unsigned>(std::popcount(f.Be16(bitsAt)));
        if (planes * 29u != length - base) continue;
        std::string text = Format(
            "load sweep: data-bytes %u y %d x %d direction %u %08X speed %u return %u media %u media2 %u nearby %u "
            "dry-time %u",
            f.Be32(10), f.SignedBe32(14), f.SignedBe32(18), f.U8(23), f.Be32(24), f.U8(28), f.U8(29), f.U8(30),
            f.U8(31), f.U8(32), f.U8(33));
        if (base == 41) text += Format(" %08X", f.Be32(34));
        text += Format(" planes 0x%04X", f.Be16(bitsAt));
        std::size_t at = bitsAt + 2;
        for (unsigned slot = 0; slot < 16; ++slot) {
            if (!(f.Be16(bitsAt) & (1u << slot))) continue;
            text += Format(
                " [slot %u: start %d end %d start %d end %d data-vres %u npi %u data-hres %u pen-hres %u nozzles "
                "%u-%u pen-map %u]",
                slot, f.SignedBe32(at), f.SignedBe32(at + 4), f.SignedBe32(at + 8), f.SignedBe32(at + 12),
                f.Be16(at + 16), f.Be16(at + 18), f.Be16(at + 20), f.Be16(at + 22), f.Be16(at + 24), f.Be16(at + 26),
                f.U8(at + 28));
            at += 29;
        }
        return text;
    }
    return {};
}

std::string Comment(const ZemviPacket& p) {
    std::string text = "comment: \"";
    std::size_t end = 0;
    while (end < p.data.size() && p.data[end] != 0) ++end;
    for (std::size_t i = 0; i < end; ++i) {
        const std::uint8_t c = p.data[i];
        if (c == '"' || c == '\\')
            text += Format("\\%c", c);
        else if (c >= 0x20 && c < 0x7F)
            text += static_cast<char>(c);
        else
            text += Format("\\x%02X", c);
    }
    text += '"';
    if (end == p.data.size()) text += " (no terminating zero)";
    else if (end + 1 != p.data.size())
        text += Format(" (%zu bytes after the terminating zero)", p.data.size() - end - 1);
    return text;
}

std::string DateTime(const FieldReader& f) {
    const std::uint32_t date = f.Be32(11), time = f.Be32(15);
    return Format("date and time: date %u time %06u (%04u-%02u-%02u %02u:%02u:%02u)", date, time, date % 10000,
                  date / 1000000, date / 10000 % 100, time / 10000, time / 100 % 100, time % 100);
}

std::string SweepPens(const ZemviPacket& p) {
    const FieldReader f(p);
    const std::uint32_t pens = f.Be32(16);
    if (p.headerLength != 21 + 4u * static_cast<unsigned>(std::popcount(pens))) return {};
    std::string text = Format("sweep pens: coded %u coded-bytes %u pens 0x%08X offsets", f.U8(11), f.Be32(12), pens);
    std::size_t at = 20;
    for (unsigned pen = 0; pen < 32; ++pen) {
        if (!(pens & (1u << pen))) continue;
        text += Format(" %u:%u", pen, f.Be32(at));
        at += 4;
    }
    return text;
}

// Named fields of the packets the render modules (and, by name only, the
// language monitor) send; empty when the packet has no known layout.
std::string NamedFields(const ZemviPacket& p) {
    const FieldReader f(p);
    const std::size_t length = p.headerLength;
    switch (p.type) {
    case 7: return "sync";
    case 8: return "sync complete";
    case 0: break;
    default:
        if (p.command == 13) {
            switch (p.type) {
            case 1: return "pacing off";
            case 2: return "pacing on";
            case 4: return "query close";
            case 5: return "query open";
            case 6: return "reset";
            default: return {};
            }
        }
        return {};
    }

    const std::uint32_t operation = f.U8(10);
    switch (p.command) {
    case 0:
        if (operation == 0 && length == 24)
            return Format("job start: job id 0x%08X %08X %08X", f.Be32(11), f.Be32(15), f.Be32(19));
        if (operation == 0 && length == 16) return Format("job start: job id 0x%08X", f.Be32(11));
        if (operation == 1 && length == 16) return Format("end job: job id 0x%08X", f.Be32(11));
        if (operation == 2 && length == 16) return Format("cancel job: job id 0x%08X", f.Be32(11));
        return {};
    case 1: return LoadPage(p);
    case 2: return length == 16 ? Format("eject page: %08X eject %u", f.Be32(10), f.U8(14)) : std::string{};
    case 3: return LoadSweep(p);
    case 4: return length == 16 ? Format("sweep data: raw-length %u", f.Be16(10)) : std::string{};
    case 5:
        if (length != 16) return {};
        if (f.Be16(10) == 0x0D02) return "status reports on";
        if (f.Be16(10) == 0x0D01) return "status reports off";
        if (operation == 0x0E) return "query 0E";
        if (operation == 0x0F) return "query 0F";
        return {};
    case 7: return length == 16 ? Comment(p) : std::string{};
    case 11: return length == 29 ? "command 11: " + Hex(p.payload, 18) : std::string{};
    case 12:
        switch (operation) {
        case 0x09: return length == 20 ? DateTime(f) : std::string{};
        case 0x0E: return length == 16 ? Format("end-job mode: %08X", f.Be32(11)) : std::string{};
        case 0x13: return SweepPens(p);
        case 0x01: return length == 16 ? Format("setting 01: %u", f.U8(11)) : std::string{};
        case 0x04: return length == 16 ? Format("setting 04: %u", f.U8(11)) : std::string{};
        case 0x0A: return length == 16 ? "cancel" : std::string{};
        case 0x02: return length == 16 ? "continue" : std::string{};
        default: return {};
        }
    default: return {};
    }
}

}  // namespace

std::string DescribePacket(const ZemviPacket& packet) {
    std::string line = Format("%8zu  ref %5u  type %2u  cmd %2u  hdr %4u  data %5u", packet.offset, packet.reference,
                              packet.type, packet.command, packet.headerLength, packet.dataLength);
    if (packet.unit != 0) line += Format("  unit %u", packet.unit);
    const std::string named = NamedFields(packet);
    if (!named.empty())
        line += "  " + named;
    else if (!packet.payload.empty())
        line += "  bytes " + Hex(packet.payload, 24);
    return line;
}
