// Whatever the coder writes, the printer reads back: random words with runs
// of every length 1 to 6, every stream count 1 to 6 over blocks of 1 to 14
// rows, one to three column groups, two planes interleaved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "printer/PlaneStreams.h"
#include "zemvi_encap/SweepEncodeJob.h"

namespace {

// Words in runs of 1 to 6 equal words; the run words favour the coder's
// special cases (all zero, all ones) and a few repeating values.
std::vector<std::uint32_t> RunWords(std::mt19937& random, std::size_t count) {
    const std::uint32_t common[] = {0x00000000, 0xFFFFFFFF, 0x80000001, 0x00FF00FF};
    std::vector<std::uint32_t> words;
    while (words.size() < count) {
        const std::size_t run = 1 + random() % 6;
        const std::uint32_t word = random() % 2 ? common[random() % 4] : static_cast<std::uint32_t>(random());
        for (std::size_t i = 0; i < run && words.size() < count; ++i) words.push_back(word);
    }
    return words;
}

struct Plane {
    int slot;
    printer::BlockShape shape;
};

void RoundTrip(std::mt19937& random, const std::vector<Plane>& planes, std::uint32_t groups) {
    SweepEncodeJob job;
    std::size_t groupWords = 0;
    for (const Plane& p : planes) {
        const auto slot = static_cast<std::size_t>(p.slot);
        job.rows[slot] = p.shape.rows;
        job.streams[slot] = p.shape.streams;
        job.blocksPerGroup[slot] = p.shape.blocksPerGroup;
        groupWords += p.shape.rows * p.shape.blocksPerGroup;
    }
    const std::vector<std::uint32_t> input = RunWords(random, groupWords * groups);
    job.input = input.data();
    job.dataWords = static_cast<std::uint32_t>(input.size());
    job.columnGroups = groups;
    std::vector<std::uint8_t> out(MaxCodedBytes(job));
    job.output = out.data();
    job.outputCapacity = out.size();
    EncodeSweepPlanes(job);
    ASSERT_TRUE(job.encoded);
    out.resize(job.total);

    // Each plane decoded on its own, then laid back into the input's order.
    std::vector<std::uint32_t> rebuilt(input.size(), 0xDEADBEEF);
    std::vector<std::pair<std::size_t, std::size_t>> extents;
    std::size_t placeInGroup = 0;
    for (const Plane& p : planes) {
        const std::int32_t offset = job.planeOffset[static_cast<std::size_t>(p.slot)];
        ASSERT_GE(offset, 0);
        printer::PlaneDecode plane = printer::DecodePlane(out, static_cast<std::size_t>(offset), p.shape, groups);
        ASSERT_TRUE(plane.ok) << plane.error;
        EXPECT_EQ(plane.end, out.size()) << "the last link points at the end of the data";
        extents.insert(extents.end(), plane.extents.begin(), plane.extents.end());
        const std::size_t blockWords = p.shape.rows * p.shape.blocksPerGroup;
        for (std::uint32_t g = 0; g < groups; ++g) {
            std::memcpy(&rebuilt[g * groupWords + placeInGroup], plane.bytes.data() + g * blockWords * 4,
                        blockWords * 4);
        }
        placeInGroup += blockWords;
    }
    EXPECT_EQ(rebuilt, input);

    // The blocks of all planes cover the data exactly once.
    std::sort(extents.begin(), extents.end());
    std::size_t at = 0;
    for (const auto& [from, to] : extents) {
        EXPECT_EQ(from, at);
        at = to;
    }
    EXPECT_EQ(at, out.size());
}

}  // namespace

TEST(PlaneStreams, RoundTripEveryStreamCountAndBlockSize) {
    std::mt19937 random(20261217);
    for (std::uint32_t streams = 1; streams <= 6; ++streams) {
        for (std::uint32_t rows = 1; rows <= 14; ++rows) {
            for (int repeat = 0; repeat < 4; ++repeat) {
                const printer::BlockShape first{rows, streams, 1 + static_cast<std::uint32_t>(random() % 2)};
                const printer::BlockShape second{1 + static_cast<std::uint32_t>(random() % 9),
                                                 1 + static_cast<std::uint32_t>(random() % 4),
                                                 1 + static_cast<std::uint32_t>(random() % 3)};
                const std::uint32_t groups = 1 + static_cast<std::uint32_t>(random() % 3);
                SCOPED_TRACE(testing::Message() << "rows " << rows << " streams " << streams << " groups " << groups);
                RoundTrip(random, {{2, first}, {5, second}}, groups);
            }
        }
        // Blocks as long as a sweep's: streams of many words, some ending
        // a word before the others.
        for (const std::uint32_t rows : {37u, 368u, 513u}) {
            SCOPED_TRACE(testing::Message() << "rows " << rows << " streams " << streams);
            RoundTrip(random, {{1, {rows, streams, 1}}, {4, {rows / 2, streams, 2}}}, 2);
        }
    }
}

TEST(PlaneStreams, OnePlaneInTheLastSlot) {
    std::mt19937 random(7);
    RoundTrip(random, {{17, {7, 2, 1}}}, 3);
}

// A stream whose run passes its share of the block's words is refused, not
// written past.
TEST(PlaneStreams, RunPastTheShareIsRefused) {
    // One block, one stream, 2 rows: a link of 12 bytes, then a run of 3.
    const std::vector<std::uint8_t> data = {0, 0, 0, 12, 0x10, 0, 0, 3, 0x77, 0x77, 0x77, 0x77};
    printer::PlaneDecode plane = printer::DecodePlane(data, 0, {2, 1, 1}, 1);
    EXPECT_FALSE(plane.ok);
    EXPECT_NE(plane.error.find("run of 3"), std::string::npos) << plane.error;
}
