/*
 * Builds packets byte by byte and checks what ParseZemviStream makes of them, what DescribePacket
 * prints for them, and how the dump tool reports both. Packet frames a payload and its data, Cat
 * joins packets into a stream, and Patched and Truncated damage one for the malformed cases. The
 * parser is held to the exact offset of the first bad byte and to the packets it returns before
 * it. The tool tests take their expected listing from the parser and DescribePacket, so the
 * wording of a line is checked only in the describe tests.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "streamtools/TempDir.h"
#include "streamtools/ToolRun.h"
#include "tools/zemvi-dump/ZemviStreamParser.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Command bytes written field by field, big-endian, as the layouts give them.
struct Fields {
    // Each method returns the object, so fields chain in the order they lie in the packet. Reading
    // bytes at the end of a chain copies it out before the temporary goes away.
    Bytes bytes;
    // Keeps the low eight bits only, which the wider writers rely on.
    Fields& U8(unsigned v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    // High byte first: Be32(0x12345678) goes through two Be16 calls and leaves 12 34 56 78.
    Fields& Be16(unsigned v) { return U8(v >> 8).U8(v); }
    Fields& Be32(std::uint32_t v) { return Be16(v >> 16).Be16(v & 0xFFFF); }
    Fields& Raw(std::initializer_list<unsigned> values) {
        for (unsigned v : values) U8(v);
        return *this;
    }
    Fields& Zeros(std::size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
};

Bytes Packet(std::uint8_t type, std::uint8_t command, std::uint16_t ref, const Bytes& payload = {},
             const Bytes& data = {}) {
    // The header length counts the ten fixed bytes, the payload and the closing '$', but not the
    // data, which has its own length field. A five-byte payload gives 16. Both fields are 16 bits
    // wide: a payload above 65524 bytes or data above 65535 would wrap its field while the bytes
    // themselves were still appended.
    const std::size_t length = payload.size() + 11;
    Bytes p = Fields{}
                  .U8('$')
                  .Be16(static_cast<unsigned>(length))
                  .U8(0)
                  .U8(type)
                  .U8(command)
                  .Be16(ref)
                  .Be16(static_cast<unsigned>(data.size()))
                  .bytes;
    p.insert(p.end(), payload.begin(), payload.end());
    // The closing '$' is the last byte of the header and stands before the data, at header length
    // - 1.
    p.push_back('$');
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Adds no terminating zero; cases that want one put it in the text.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// 16 bytes without data. Tests patch it by position: bytes 1 and 2 are the header length, 3 the
// unit, 10 to 14 the payload of 0xFF, 15 the closing '$'. A change to its payload moves those
// positions.
const Bytes kSyncComplete = Packet(8, 0, 1, Fields{}.Raw({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}).bytes);
const Bytes kCommentFields = Fields{}.Raw({0, 0, 0xFF, 0xFF, 0xFF}).bytes;
// 18 bytes: a 16-byte header and "ab" after it. It must stay below kCommentFields, since these
// constants are initialised in the order they are written.
const Bytes kComment = Packet(0, 7, 3, kCommentFields, Text("ab"));

TEST(StreamParser, ReadsEveryFieldOfEveryPacket) {
    // 245 payload bytes and the 11 of the frame make a header of 256, the first length that needs
    // the high byte of its field.
    const Bytes sync = Packet(7, 0, 0, Bytes(245, 0), Bytes(2048, 0));
    const Bytes stream = Cat({sync, kSyncComplete, kComment, Packet(0, 12, 0x7FFF)});

    const ZemviParseResult result = ParseZemviStream(stream);

    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.error.empty());
    ASSERT_EQ(result.packets.size(), 4u);
    const ZemviPacket& first = result.packets[0];
    EXPECT_EQ(first.offset, 0u);
    EXPECT_EQ(first.headerLength, 256);
    EXPECT_EQ(first.type, 7);
    EXPECT_EQ(first.dataLength, 2048);
    EXPECT_EQ(first.payload.size(), 245u);
    EXPECT_EQ(first.data.size(), 2048u);

    const ZemviPacket& comment = result.packets[2];
    // 2304 + 16 = 2320: the offset counts the data of earlier packets as well as their headers.
    EXPECT_EQ(comment.offset, sync.size() + kSyncComplete.size());
    EXPECT_EQ(comment.unit, 0);
    EXPECT_EQ(comment.type, 0);
    EXPECT_EQ(comment.command, 7);
    EXPECT_EQ(comment.reference, 3);
    EXPECT_EQ(comment.payload, (Bytes{0, 0, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(comment.data, Text("ab"));

    const ZemviPacket& last = result.packets[3];
    // With no payload the header is the frame alone, 11 bytes.
    EXPECT_EQ(last.headerLength, kZemviMinHeaderLength);
    EXPECT_EQ(last.reference, 0x7FFF);
    EXPECT_TRUE(last.payload.empty());
    EXPECT_TRUE(last.data.empty());
}

// No bytes at all is a valid stream, not a cut-off one.
TEST(StreamParser, EmptyStreamHasNoPackets) {
    const ZemviParseResult result = ParseZemviStream({});
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.packets.empty());
}

// Takes its bytes by value, so the shared constants stay intact. The position must lie inside
// them.
Bytes Patched(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}

// drop must not exceed the size, or the unsigned subtraction wraps.
Bytes Truncated(Bytes bytes, std::size_t drop) {
    bytes.resize(bytes.size() - drop);
    return bytes;
}

// The error offset counts from the start of the stream, not of the broken packet. packetsBefore is
// how many whole packets must still be returned.
struct MalformedCase {
    const char* name;
    Bytes stream;
    std::size_t errorOffset;
    std::size_t packetsBefore;
};

TEST(StreamParser, RejectsMalformedStreamsAtTheFirstBadByte) {
    const std::size_t one = kSyncComplete.size();  // 16
    // What is wrong decides where the error lies. A wrong byte is reported at its own place, a
    // header length below 11 at the length field, and anything that runs out at the end of the
    // stream. So a length of 20 in a 16-byte stream gives 16, and a header cut after four bytes
    // gives 4 past its start. A length of 15 makes the parser look for the closing '$' at byte 14,
    // where the payload still has 0xFF.
    const MalformedCase cases[] = {
        {"bad leading byte", Patched(kSyncComplete, 0, '#'), 0, 0},
        {"garbage after a packet", Cat({kSyncComplete, {0x00}}), one, 1},
        {"garbage after a packet's data", Cat({kComment, {'x'}}), kComment.size(), 1},
        {"header cut inside the fixed part", Cat({kSyncComplete, {'$', 0x00, 0x10, 0x00}}), one + 4, 1},
        {"header length below the fixed part", Cat({kSyncComplete, Patched(Packet(0, 0, 0), 2, 10)}), one + 1, 1},
        {"header length zero", Patched(Patched(kSyncComplete, 1, 0), 2, 0), 1, 0},
        {"header longer than the stream", Patched(kSyncComplete, 2, 20), one, 0},
        {"closing '$' missing", Patched(kSyncComplete, 15, 0xFF), 15, 0},
        {"header length one short", Patched(kSyncComplete, 2, 15), 14, 0},
        {"data past the end", Truncated(kComment, 1), kComment.size() - 1, 0},
        {"second packet broken", Cat({kSyncComplete, Patched(kSyncComplete, 15, 0)}), one + 15, 1},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ZemviParseResult result = ParseZemviStream(c.stream);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.errorOffset, c.errorOffset);
        EXPECT_EQ(result.packets.size(), c.packetsBefore);
        EXPECT_FALSE(result.error.empty());
    }
}

// The packet is parsed as a stream of its own, so it must be exactly one well-formed packet even
// where its payload makes no sense for its command.
struct DescribeCase {
    const char* name;
    Bytes packet;
    std::string named;  // what follows the frame fields
};

TEST(StreamParser, DescribesTheFieldsOfKnownPackets) {
    // The run from 27 to 40 numbers bytes by their place in the whole packet: 17 payload bytes
    // come before it, and ten of the frame. A field read from the wrong place thus shows in its
    // value: dry-time 7454 is 0x1D1E, bytes 29 and 30. The plane mask 0x0005 has bits 0 and 2 set,
    // so two plane records of 13 bytes follow, named plane 0 and plane 2.
    const Bytes loadPage =
        Fields{}
            .Raw({3, 0, 0, 1, 0})
            .Be32(20400)
            .Be32(26400)
            .Be32(0xFF)
            .Raw({27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40})  // each byte its offset
            .U8(1)
            .Be16(0x0005)
            .Raw({0, 0, 0, 0x77, 1, 2, 3}).Be16(4).Be16(5).Be16(6)
            .Raw({0, 0, 0, 0x77, 7, 8, 9}).Be16(10).Be16(11).Be16(12)
            .bytes;
    // The shorter layout: 23 bytes before the plane records, where the other has 34. With its one
    // plane it comes to 36 bytes.
    const Bytes threePenLoadPage = Fields{}
                                       .Raw({2, 0, 0, 0, 0})
                                       .Be32(20400)
                                       .Be32(26400)
                                       .Be32(7)
                                       .Raw({5, 6})
                                       .Be16(1800)
                                       .Be16(0x0001)
                                       .Raw({0, 0, 0, 0x77, 1, 2, 3}).Be16(4).Be16(5).Be16(6)
                                       .bytes;
    // The x position is signed, and the cast gives the two's complement bytes that must print as
    // -300 again. Two counted lists end the payload, pen groups of 33 bytes and mask blocks of 15,
    // each after a count byte. With both counts zero the payload is 36 bytes, the size the case
    // without pens uses.
    const Bytes loadSweep = Fields{}
                                .U8(1)
                                .Be32(1000)
                                .Be32(2400)
                                .Be32(static_cast<std::uint32_t>(-300))
                                .Raw({2, 1})
                                .Be32(64)
                                .Be32(0xFF)
                                .Raw({30, 40, 5, 6, 1, 9})
                                .Be32(0x12C0)
                                .U8(1)
                                .U8(1)  // one pen group
                                .Be32(0x3).Be32(100).Be32(9000).Be32(104).Be32(9000)
                                .Be16(600).Be16(1200).Be16(600).Be16(1200).Be16(1).Be16(320).U8(4)
                                .U8(1)  // one mask block
                                .Be32(0x2).U8(4).Be16(128).Be16(64).Be16(16).Be16(0xABCD).Be16(0x1234)
                                .bytes;
    // Has a plane mask in place of counted lists: 0x0002 has only bit 1 set, so a single record
    // follows and is named slot 1. Without records this layout is 26 bytes; the fine variant below
    // is 30, and its four extra bytes print as one more hex word between the dry time and the
    // planes.
    const Bytes threePenLoadSweep = Fields{}
                                        .Be32(500)
                                        .Be32(1200)
                                        .Be32(0)
                                        .Raw({0, 0})
                                        .Be32(0x3F)
                                        .Raw({20, 25, 3, 4, 1, 2})
                                        .Be16(0x0002)
                                        .Be32(10).Be32(5000).Be32(10).Be32(5000)
                                        .Be16(600).Be16(600).Be16(600).Be16(600).Be16(0).Be16(299).U8(1)
                                        .bytes;
    const Bytes command11 =
        Fields{}.Raw({0x00, 0x6B, 0, 0, 0, 0, 0, 0x01, 0x02, 0x17, 0, 0, 0, 0, 0, 0, 0x4E, 0x20}).bytes;

    // Numbers are chosen so that the printed form can be told from the raw one: time 509 must
    // become 000509 and then 00:05:09, and pen mask 0x5 must label its offsets 0 and 2, not 0 and
    // 1. The last cases have a size that contradicts their content, such as 200 groups with one
    // byte left, or a plane bit set in a 34-byte load page that has no room for a record. They
    // must fall back to plain bytes, cut off with "..." when long, rather than show half-read
    // fields.
    const DescribeCase cases[] = {
        {"sync", Packet(7, 0, 0, Bytes(245, 0), Bytes(2048, 0)), "sync"},
        {"sync complete", kSyncComplete, "sync complete"},
        {"job start", Packet(0, 0, 4, Fields{}.U8(0).Be32(0x12345678).Be32(1).Be32(0x2800).bytes),
         "job start: job id 0x12345678 00000001 00002800"},
        {"three-pen job start", Packet(0, 0, 4, Fields{}.U8(0).Be32(0xCAFEF00D).bytes),
         "job start: job id 0xCAFEF00D"},
        {"comment", Packet(0, 7, 5, kCommentFields, Text(std::string("Driver Version=1.2.3.4") + '\0')),
         "comment: \"Driver Version=1.2.3.4\""},
        {"empty comment", Packet(0, 7, 5, kCommentFields, {0}), "comment: \"\""},
        {"comment without its zero", Packet(0, 7, 5, kCommentFields, Text("a\"\x01")),
         "comment: \"a\\\"\\x01\" (no terminating zero)"},
        {"date and time", Packet(0, 12, 6, Fields{}.U8(9).Be32(12142026).Be32(509).bytes),
         "date and time: date 12142026 time 000509 (2026-12-14 00:05:09)"},
        {"load page", Packet(0, 1, 7, loadPage),
         "load page: media 3 quality 1 width 20400 height 26400 000000FF speed53 27 dry-time 7454 speed57 31 "
         "speed58 539042339 speed16 36 speed62 623257384 edge 1 planes 0x0005 "
         "[plane 0: 00000077 bytes 1 2 3 values 4 5 6] [plane 2: 00000077 bytes 7 8 9 values 10 11 12]"},
        {"load page without planes", Packet(0, 1, 7, Fields{}.Zeros(34).bytes),
         "load page: media 0 quality 0 width 0 height 0 00000000 speed53 0 dry-time 0 speed57 0 speed58 0 speed16 0 "
         "speed62 0 edge 0 planes 0x0000"},
        {"three-pen load page", Packet(0, 1, 7, threePenLoadPage),
         "load page: media 2 quality 0 width 20400 height 26400 00000007 page-record 5 6 1800 planes 0x0001 "
         "[plane 0: 00000077 bytes 1 2 3 values 4 5 6]"},
        {"load sweep", Packet(0, 3, 8, loadSweep),
         "load sweep: raw-bytes 1000 y 2400 x -300 coding 2 direction 1 data-header 64 000000FF speed 30 return 40 "
         "media52 5 media56x2 6 nearby 1 dry-time 9 000012C0 first-plane 1 groups 1 [group 0: pens 0x00000003 "
         "start 100 end 9000 start+division 104 end 9000 data-vres 600 pitch 1200 data-hres 600 pen-hres 1200 "
         "nozzles 1-320 pen-map 4] mask-blocks 1 [pens 0x00000002 sub-sweeps 4 columns 128 rows 64 offset 16 "
         "C ABCD D 1234]"},
        {"load sweep without pens", Packet(0, 3, 8, Fields{}.U8(1).Zeros(35).bytes),
         "load sweep: raw-bytes 0 y 0 x 0 coding 0 direction 0 data-header 0 00000000 speed 0 return 0 media52 0 "
         "media56x2 0 nearby 0 dry-time 0 00000000 first-plane 0 groups 0 mask-blocks 0"},
        {"three-pen load sweep", Packet(0, 3, 8, threePenLoadSweep),
         "load sweep: data-bytes 500 y 1200 x 0 direction 0 0000003F speed 20 return 25 media 3 media2 4 nearby 1 "
         "dry-time 2 planes 0x0002 [slot 1: start 10 end 5000 start 10 end 5000 data-vres 600 npi 600 data-hres 600 "
         "pen-hres 600 nozzles 0-299 pen-map 1]"},
        {"three-pen load sweep, fine variant, no planes", Packet(0, 3, 8, Fields{}.Be32(7).Zeros(26).bytes),
         "load sweep: data-bytes 7 y 0 x 0 direction 0 00000000 speed 0 return 0 media 0 media2 0 nearby 0 "
         "dry-time 0 00000000 planes 0x0000"},
        {"sweep pens", Packet(0, 12, 9, Fields{}.U8(0x13).U8(1).Be32(777).Be32(0x5).Be32(0).Be32(400).bytes),
         "sweep pens: coded 1 coded-bytes 777 pens 0x00000005 offsets 0:0 2:400"},
        {"sweep data", Packet(0, 4, 10, Fields{}.Be16(5).Raw({0xFF, 0xFF, 0xFF}).bytes, Bytes(5, 0xAA)),
         "sweep data: raw-length 5"},
        {"eject page", Packet(0, 2, 11, Fields{}.Be32(1).U8(7).bytes), "eject page: 00000001 eject 7"},
        {"end job", Packet(0, 0, 12, Fields{}.U8(1).Be32(0x12345678).bytes), "end job: job id 0x12345678"},
        {"end-job mode", Packet(0, 12, 13, Fields{}.U8(0x0E).Be32(0x000FFFFF).bytes), "end-job mode: 000FFFFF"},
        {"command 11", Packet(0, 11, 0, command11),
         "command 11: 00 6B 00 00 00 00 00 01 02 17 00 00 00 00 00 00 4E 20"},
        {"unknown command", Packet(0, 9, 1, {1, 2}), "bytes 01 02"},
        {"eject of the wrong size", Packet(0, 2, 1, Fields{}.Be32(1).Raw({7, 8}).bytes), "bytes 00 00 00 01 07 08"},
        {"load page whose planes disagree with its size", Packet(0, 1, 7, Fields{}.Zeros(32).Be16(1).bytes),
         "bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ..."},
        {"load sweep whose group count runs past its end",
         Packet(0, 3, 8, Fields{}.U8(1).Zeros(33).U8(200).U8(0).bytes),
         "bytes 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ..."},
    };
    for (const DescribeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ZemviParseResult result = ParseZemviStream(c.packet);
        ASSERT_TRUE(result.ok) << result.error;
        // A payload mistake in the table could otherwise go unseen, as only the first packet is
        // described.
        ASSERT_EQ(result.packets.size(), 1u);
        const std::string line = DescribePacket(result.packets[0]);
        // Only the end of the line is compared, which leaves the frame columns to the next test.
        // The two spaces are the gap before the description, so text slipped in ahead of it also
        // fails.
        const std::string tail = "  " + c.named;
        // Must come before the substr below: with a shorter line the unsigned subtraction would
        // wrap and substr would throw.
        ASSERT_GE(line.size(), tail.size()) << line;
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
    }
}

TEST(StreamParser, DescribeLineStartsWithTheFrameFields) {
    Bytes odd = kSyncComplete;
    // The unit is printed only when it is not zero: the first line expected below has none, the
    // second shows "unit 2" ahead of the description.
    odd[3] = 2;  // unit
    const ZemviParseResult result = ParseZemviStream(Cat({kComment, odd}));
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(DescribePacket(result.packets[0]),
              "       0  ref     3  type  0  cmd  7  hdr   16  data     2  comment: \"ab\" (no terminating zero)");
    // Offset 18 is the length of the comment packet, its two data bytes included.
    EXPECT_EQ(DescribePacket(result.packets[1]),
              "      18  ref     1  type  8  cmd  0  hdr   16  data     0  unit 2  sync complete");
}

// ---- the tool ---------------------------------------------------------------

ToolRun RunDump(std::vector<std::string> arguments) {
    // The path of the tool goes in front, as the first argument is the program to run.
    arguments.insert(arguments.begin(), ZEMVI_DUMP_TOOL);
    return RunTool({.args = arguments});
}

TEST(DumpTool, PrintsOneLinePerPacket) {
    TempDir dir;
    const Bytes stream = Cat({kSyncComplete, kComment});
    const ToolRun run = RunDump({dir.Write("job.zmv", stream)});
    EXPECT_EQ(run.status, 0);
    const ZemviParseResult parsed = ParseZemviStream(stream);
    // One line for each packet, each ended by a newline, and nothing on the error output when the
    // stream is good.
    EXPECT_EQ(run.out, DescribePacket(parsed.packets[0]) + "\n" + DescribePacket(parsed.packets[1]) + "\n");
    EXPECT_EQ(run.err, "");
}

TEST(DumpTool, MalformedStreamListsThePacketsBeforeItAndFails) {
    TempDir dir;
    // The second packet starts at 16 and its byte 15 is broken, hence the offset 31 looked for
    // below.
    const Bytes stream = Cat({kSyncComplete, Patched(kSyncComplete, 15, 0)});
    const ToolRun run = RunDump({dir.Write("bad.zmv", stream)});
    // Status 1 is for a stream that was read but is malformed; the tests below expect 2 where a
    // file cannot be read, no file is named or the listing cannot be written.
    EXPECT_EQ(run.status, 1);
    // The good packet must still be listed, with the error kept apart on the error output.
    EXPECT_EQ(run.out, DescribePacket(ParseZemviStream(kSyncComplete).packets[0]) + "\n");
    EXPECT_NE(run.err.find("offset 31"), std::string::npos) << run.err;
}

TEST(DumpTool, UnreadableFileOrNoFileIsAnError) {
    TempDir dir;
    const ToolRun missing = RunDump({dir.Path("absent.zmv")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("absent.zmv"), std::string::npos) << missing.err;
    EXPECT_EQ(missing.out, "");

    // A directory exists, and on Linux it can even be opened for reading; the failure then comes
    // from the read, which the tool must notice too instead of taking it for an empty stream.
    const ToolRun directory = RunDump({dir.Path("")});
    EXPECT_EQ(directory.status, 2);
    EXPECT_NE(directory.err.find("cannot read"), std::string::npos) << directory.err;

    // Without a file the tool must explain its usage, not wait for input.
    const ToolRun noArgument = RunDump({});
    EXPECT_EQ(noArgument.status, 2);
    EXPECT_NE(noArgument.err.find("usage"), std::string::npos) << noArgument.err;
}

TEST(DumpTool, ListingThatCannotBeWrittenFails) {
    // /dev/full opens normally but fails each write as if the disk were full. Not every platform
    // has it, hence the skip.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    const std::string file = dir.Write("job.zmv", kSyncComplete);
    // The stream itself is good, so the status can only come from the output. A listing this short
    // may sit in a buffer until it is flushed, so the failure may not show until then.
    EXPECT_EQ(RunTool({.args = {ZEMVI_DUMP_TOOL, file}, .output = "/dev/full"}).status, 2);
}

}  // namespace
