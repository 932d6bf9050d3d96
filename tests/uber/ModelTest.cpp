// The engine against the independent model, field by field.
#include <gtest/gtest.h>

#include "uber/UberModel.h"

namespace {

// make is a plain function pointer, so a mode's description is built only when the loop reaches
// its row; name serves the trace alone.
struct NamedMode {
    const char* name;
    uberfix::Description (*make)();
};

// The same description goes two ways, through ubermodel::Compute and through a built engine, and
// the engine's fields are then held against the model's.
TEST(UberModel, EngineAgreesWithTheModelFieldByField) {
    const NamedMode modes[] = {{"simple", uberfix::SimpleMode},
                               {"overlap", uberfix::OverlapMode},
                               {"sub-sweeps", uberfix::SubSweepMode},
                               {"fine nozzles", uberfix::FineNozzleMode}};
    for (const NamedMode& mode : modes) {
        SCOPED_TRACE(mode.name);
        const uberfix::Description d = mode.make();
        const ubermodel::ModelResult model = ubermodel::Compute(d);
        uberfix::ModeUnderTest m(d);
        // A mode that does not build ends the whole test, so the modes after it are not compared
        // either.
        ASSERT_TRUE(m.Build());
        const CUberEngine& e = m.Engine();
        EXPECT_EQ(static_cast<int>(e.maxMinAdvance), model.minAdvanceStep);
        for (int g = 0; g < 2; ++g) {
            SCOPED_TRACE("group " + std::to_string(g));
            const ubermodel::GroupResult& want = model.groups[static_cast<std::size_t>(g)];
            const UberPenGroup& got = e.Group(g);
            // Compared before the skip below, so a group present on one side only is a failure and
            // not passed over.
            ASSERT_EQ(got.installed != 0, want.installed);
            if (!want.installed) continue;
            EXPECT_EQ(got.uniformAdvance, want.uniformAdvance);
            EXPECT_EQ(got.blackSpan, want.blackSpan);
            EXPECT_EQ(got.colorSpan, want.colorSpan);
            EXPECT_EQ(got.blackFirst, want.blackFirst);
            EXPECT_EQ(got.colorFirst, want.colorFirst);
            EXPECT_EQ(got.subAdvanceSpan, want.subAdvanceSpan);
            // Summing the flags catches a slot that is active in the engine but absent from the
            // model, which the loop below cannot see because it visits just the slots the model
            // lists. With two slots in the model and three active in the engine, this compares 3
            // with 2.
            int active = 0;
            for (int s = 0; s < uber::kSlots; ++s) active += e.Selector(g, s).active;
            EXPECT_EQ(active, static_cast<int>(want.slots.size()));
            for (const auto& [slot, w] : want.slots) {
                SCOPED_TRACE("slot " + std::to_string(slot));
                const UberSelector& s = e.Selector(g, slot);
                ASSERT_EQ(s.active, 1);
                EXPECT_EQ(s.firstNozzle, w.firstNozzle);
                EXPECT_EQ(s.lastNozzleSpan, w.lastNozzleSpan);
                EXPECT_EQ(s.overlap, w.overlap);
                EXPECT_EQ(s.sineAmplitude, w.sineAmplitude);
                EXPECT_EQ(s.rowShift, w.rowShift);
                EXPECT_EQ(s.nozzleCount, w.nozzleCount);
                EXPECT_EQ(s.maskPasses, w.maskPasses);
                EXPECT_EQ(s.passesPerSubSweep, w.passesPerSubSweep);
                EXPECT_EQ(s.expHor, w.expHor);
                EXPECT_EQ(s.expVert, w.expVert);
                EXPECT_EQ(s.vpc, w.vpc);
                EXPECT_EQ(s.maskResX, w.maskResX);
                EXPECT_EQ(s.maskResY, w.maskResY);
                EXPECT_EQ(s.subSweepOffset, w.subSweepOffset);
            }
        }
    }
}

}  // namespace
