// The swath cutter over orvelmod's compiled-in model 2: the raster formats
// its print data builder registers, format selection with its fallback, the
// rounding of plane offsets, and the bound on steps per sweep request.
#include <gtest/gtest.h>

#include <vector>

#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"
#include "zemvi_encap/swath_mgr/swathcut/machnode.h"
#include "zemvi_encap/swath_mgr/swathcut/swathcut.h"

namespace {

// Superdraft on media 2 finds the resource print mode.
constexpr int kResourceMedia = 2;

// Model 2 with the first three of six planes installed. A cutter is given the address of config,
// so the Model2 object must live longer than the cutters it makes. Each test declares it first for
// that reason.
struct Model2 {
    Model2() : files(DatFileSet::ForModel(OrvelEngineProfile(), 2)), config("sorvalen.cfg", &files) {
        const std::uint16_t installed[6] = {1, 1, 1, 0, 0, 0};
        config.SetPlanesInstalled(installed);
        config.SetDeadNozzleTables(1, {});
    }
    // Offsets left out are all zero. Only the media and the offsets vary between tests, and the
    // media decides whether a print mode is found.
    std::unique_ptr<CSwathCutter> Cutter(int media, std::array<std::int32_t, 6> offsets = {}) {
        SwathCutterInputs inputs;
        inputs.media = media;
        inputs.quality = 4;  // superdraft
        inputs.geometry = {1200, 1200, 2400, 2400, 0, 0, 0, 0};
        inputs.planeOffsets = offsets;
        return std::make_unique<CSwathCutter>(inputs, &config, OrvelEngineProfile());
    }
    // Declared before config, which is built with a pointer to it.
    DatFileSet files;
    CPrintModeConfig config;
};

// A key holds three numbers for each plane: two resolutions and a 1 that marks the plane as
// present. Plane 2 fills places 6, 7 and 8. Planes not listed stay at zero, so two keys match only
// if they name the same planes.
RasterFormatKey Key(std::initializer_list<std::array<int, 3>> planes) {
    RasterFormatKey key{};
    for (const auto& [plane, x, y] : planes) {
        key[3 * static_cast<std::size_t>(plane)] = static_cast<std::uint16_t>(x);
        key[3 * static_cast<std::size_t>(plane) + 1] = static_cast<std::uint16_t>(y);
        key[3 * static_cast<std::size_t>(plane) + 2] = 1;
    }
    return key;
}

TEST(SwathCutter, ThreeInstalledPlanesRegisterNineFormats) {
    Model2 m;
    auto cutter = m.Cutter(kResourceMedia);
    ASSERT_TRUE(cutter->HasMachine());
    ASSERT_EQ(cutter->FormatCount(), 9);
    const RasterFormatKey all = Key({{0, 1200, 1200}, {1, 1200, 1200}, {2, 1200, 1200}});
    // Three planes have seven non-empty combinations. The set of all three and the pair of planes
    // 0 and 1 each appear twice, which makes nine. The comparison goes by index, so the order of
    // registration is checked as well.
    const std::vector<RasterFormatKey> expected = {
        all,
        all,
        Key({{0, 1200, 1200}, {2, 1200, 1200}}),
        Key({{1, 1200, 1200}, {2, 1200, 1200}}),
        Key({{2, 1200, 1200}}),
        Key({{0, 1200, 1200}, {1, 1200, 1200}}),
        Key({{1, 1200, 1200}}),
        Key({{0, 1200, 1200}}),
        Key({{0, 1200, 1200}, {1, 1200, 1200}}),
    };
    for (int i = 0; i < cutter->FormatCount(); ++i) {
        EXPECT_EQ(cutter->Format(i).key, expected[static_cast<std::size_t>(i)]) << "format " << i;
        EXPECT_EQ(cutter->Format(i).baseRes, 1200);
        EXPECT_NE(cutter->Format(i).startNode, nullptr);
    }
}

TEST(SwathCutter, AKeyNoFormatHasFallsBackToFormatZeroAndSaysSo) {
    Model2 m;
    auto cutter = m.Cutter(kResourceMedia);
    // Created after the cutter, so the message it finds comes from the selection and not from
    // setting the cutter up.
    AssertRecorder checks;
    const RasterStoreInfo* info = nullptr;
    const SwathRasterFormat* format = cutter->SelectRasterFormat(Key({{0, 600, 600}}), info);
    ASSERT_NE(format, nullptr);
    // The addresses are compared, since an equal key would not tell format 0 from format 1, which
    // has the same one.
    EXPECT_EQ(format, &cutter->Format(0));
    EXPECT_FALSE(cutter->KeyMatched());
    EXPECT_TRUE(checks.Fired("Raster format not compatible with media and quality settings"));
    EXPECT_NE(info, nullptr);
}

TEST(SwathCutter, PlaneOffsetsRoundTowardZeroToWholeRowsOfTheirPlane) {
    Model2 m;
    auto cutter = m.Cutter(kResourceMedia, {-7, 5, 7, 3, 0, 0});
    const RasterStoreInfo* info = nullptr;
    // Plane 0 at 600 rows: 2 page locations a row; plane 1 absent; plane 2
    // at 1200 rows: every location.
    ASSERT_NE(cutter->SelectRasterFormat(Key({{0, 600, 600}, {2, 1200, 1200}}), info), nullptr);
    // -7 at 2 locations a row is 3 whole rows toward zero, so -6. Rounding down would give -8.
    EXPECT_EQ(cutter->GetPlaneOffset(0), -6);
    // An offset of 5 was given for this plane, but the chosen key does not contain it, so it reads
    // 0. The same holds for plane 3 and its 3.
    EXPECT_EQ(cutter->GetPlaneOffset(1), 0);
    EXPECT_EQ(cutter->GetPlaneOffset(2), 7);
    EXPECT_EQ(cutter->GetPlaneOffset(3), 0);
}

// A node that always asks to be stepped again.
class Restless : public CMachineNode {
public:
    Restless() : CMachineNode(StateNode) {}
    // Leaves the next node as it is and makes no sweep, so the cutter comes back to this same node
    // until its own limit stops it.
    StepResult Step(CMachineCutter&, CRasterInputStore&, CMachineNode*&) override {
        ++steps;
        return StepResult::Again();
    }
    int steps = 0;
};

TEST(SwathCutter, ARequestStepsTheMachineAtMost101Times) {
    Model2 m;
    AssertRecorder checks;
    // The cutter starts with no formats at all, so the one added below is the only one that can be
    // selected and the steps counted are those of the test node.
    auto cutter = m.Cutter(40);  // no print mode: no machine, no formats
    EXPECT_FALSE(cutter->HasMachine());
    EXPECT_EQ(cutter->FormatCount(), 0);
    const RasterStoreInfo* info = nullptr;
    EXPECT_EQ(cutter->SelectRasterFormat(Key({{0, 1200, 1200}}), info), nullptr);
    EXPECT_EQ(cutter->GetNextSweep(), nullptr);

    Restless node;
    const std::uint8_t map[] = {0, 6};
    const StoreInfoEntry entry{0, 1200, 1200, 1, 0};
    cutter->AddRasterFormat(Key({{0, 1200, 1200}}), 1200, 0, map, {&entry, 1}, &node, 0);
    // The same key gave null a few lines up, before the format was added. Selecting it is what
    // puts the test node in place for the next request.
    ASSERT_NE(cutter->SelectRasterFormat(Key({{0, 1200, 1200}}), info), nullptr);
    EXPECT_EQ(cutter->GetNextSweep(), nullptr);
    // The count is exact: the request gives up with a null sweep after the step numbered 101, and
    // the assertion text below is raised on the way out.
    EXPECT_EQ(node.steps, 101);
    EXPECT_TRUE(checks.Fired("Doh! - Recursion!"));
    EXPECT_FALSE(cutter->Finished());  // the next request steps on from there
}

}  // namespace
