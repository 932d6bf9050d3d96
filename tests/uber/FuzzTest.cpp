// Random descriptions, heads and job parameters, within the documented
// ranges and a little beyond: the engine refuses or computes, and never
// crashes, hangs or overflows (the sanitizer build checks the last).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>

#include "support/AssertRecorder.h"
#include "uber/UberFixture.h"

namespace {

// Throws random descriptions and job parameters at the engine and checks that it either refuses
// them or yields results that hold together. This class supplies all the random choices from one
// seeded generator, so a seed fixes the whole run. RandomDescription starts from a fixture mode
// and changes some of its fields, RandomJob does the same for the standard job, and the test
// builds the mode and then queries the engine. The order of draws matters: adding or moving one
// changes what every seed produces from there on.
class Draw {
public:
    explicit Draw(std::uint32_t seed) : rng_(seed) {}
    // Both bounds are included, and lo must not exceed hi. The standard doesn't fix the algorithm
    // of the distribution, so a seed repeats its run only with the same standard library.
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    // The division truncates: at a scale of 10 a chance of 30 becomes 3 in 100 and a chance of 15
    // becomes 1. A chance below 10 would become 0 at that scale and never hold. The scale also
    // applies where the result picks between two values, not only where it decides on a change.
    bool Chance(int percent) { return Int(0, 99) < percent * scale / 100; }
    int scale = 100;  // percent of the usual rate of changes
    template <typename T, std::size_t N>
    T Pick(const T (&values)[N]) {
        // The upper bound is N - 1 because Int includes it. N comes from the array type, so the
        // tables below can grow without a change here.
        return values[static_cast<std::size_t>(Int(0, static_cast<int>(N) - 1))];
    }
    std::uint32_t Bits() { return static_cast<std::uint32_t>(rng_()); }

private:
    std::mt19937 rng_;
};

// Mixes resolutions that divide 2400 evenly with ones that don't: 2400 / 700 leaves a remainder,
// 2400 / 4800 is 0 in whole numbers, and 0 can't be a divisor at all.
constexpr std::uint16_t kResolutions[] = {0, 150, 300, 600, 700, 1200, 2400, 4800};
constexpr std::uint16_t kNozzleRes[] = {0, 300, 600, 1200, 2400, 9600};
constexpr std::uint16_t kUnits[] = {0, 100, 600, 1000, 1200, 2400, 4800};
// 100 is listed three times, so a third of the picks are that value.
constexpr std::uint8_t kOverloads[] = {0, 70, 80, 100, 100, 100, 130, 200, 220};

uberfix::Description RandomDescription(Draw& r) {
    uberfix::Description d = r.Chance(50) ? uberfix::SimpleMode() : uberfix::FullMachineMode();
    if (r.Chance(70)) {
        for (int p = 0; p < 3; ++p) {
            uberfix::HeadPlane& h = d.heads.planes[static_cast<std::size_t>(p)];
            // The bound is drawn first: usually a plausible height, otherwise the full 16-bit
            // range. The same pattern is used for the other sizes below.
            if (r.Chance(30)) h.nozzles = static_cast<std::uint16_t>(r.Int(0, r.Chance(80) ? 1200 : 65535));
            if (r.Chance(30)) h.npi = r.Pick(kResolutions);
            if (r.Chance(20)) h.offset = static_cast<std::uint16_t>(r.Int(0, r.Chance(80) ? 400 : 65535));
            if (r.Chance(20)) h.resolution = r.Pick(kResolutions);
            if (r.Chance(15)) h.columns = static_cast<std::uint8_t>(r.Int(0, 4));
            if (r.Chance(20)) h.addressModes = static_cast<std::uint8_t>(r.Int(0, 15));
            if (r.Chance(20)) h.linkedModes = static_cast<std::uint8_t>(r.Int(0, 15));
            if (r.Chance(20)) h.linkedPlane = static_cast<std::uint8_t>(r.Int(0, 6));
            if (r.Chance(20)) h.aux = static_cast<std::uint16_t>(r.Int(0, 30000));
            if (r.Chance(10)) h.pens = {static_cast<std::uint32_t>(r.Int(0, 30))};
        }
    }
    uberfix::General& g = d.general;
    if (r.Chance(30)) g.blackResX = r.Pick(kResolutions);
    if (r.Chance(30)) g.colorResX = r.Chance(50) ? g.blackResX : r.Pick(kResolutions);
    // Sets black and colour to one value, and the next line sometimes pulls them apart again.
    // Matching vertical resolutions therefore stay the common case, and unequal ones are still
    // tried.
    if (r.Chance(30)) g.blackResY = g.colorResY = r.Pick(kResolutions);
    if (r.Chance(10)) g.colorResY = r.Pick(kResolutions);
    if (r.Chance(20)) g.blackBits = static_cast<std::uint8_t>(r.Int(0, 5));
    if (r.Chance(20)) g.colorBits = static_cast<std::uint8_t>(r.Int(0, 5));
    if (r.Chance(30)) g.kind = static_cast<std::uint8_t>(r.Int(0, 6));
    if (r.Chance(30)) g.planeSetMasks = r.Bits();
    if (r.Chance(40)) g.flags = static_cast<std::uint8_t>(r.Int(0, 255));
    if (r.Chance(20)) g.units = r.Pick(kUnits);
    if (r.Chance(30)) g.minAdvance = static_cast<std::uint16_t>(r.Int(0, r.Chance(80) ? 200 : 65535));
    // A plane is dropped, added or left alone before its fields are touched. The check after the
    // adding step matters, because an empty entry must not be dereferenced.
    for (std::size_t p = 0; p < 6; ++p) {
        if (r.Chance(15)) {
            d.planes[p].reset();
            continue;
        }
        if (!d.planes[p] && r.Chance(30)) d.planes[p] = uberfix::PlaneRec{};
        if (!d.planes[p]) continue;
        uberfix::PlaneRec& pr = *d.planes[p];
        // The fixed mask declares every slot but 0, and the random one may also set the four bits
        // above slot 27.
        if (r.Chance(20)) pr.penMask = r.Chance(50) ? r.Bits() : 0x0FFFFFFE;
        if (r.Chance(20)) pr.nozzleRes = r.Pick(kNozzleRes);
        if (r.Chance(20)) pr.maxSwath = static_cast<std::uint16_t>(r.Int(0, r.Chance(80) ? 2000 : 65535));
        if (r.Chance(20)) pr.maskWidth = static_cast<std::uint16_t>(r.Int(0, r.Chance(80) ? 300 : 65535));
        if (r.Chance(30)) pr.overlap = static_cast<std::uint16_t>(r.Int(0, r.Chance(80) ? 300 : 65535));
        if (r.Chance(30)) pr.stagger = static_cast<std::uint16_t>(r.Int(0, 300));
        if (r.Chance(30)) pr.sine = static_cast<std::uint16_t>(r.Int(0, 300));
        if (r.Chance(30)) pr.margin = static_cast<std::uint16_t>(r.Int(0, r.Chance(80) ? 200 : 65535));
        if (r.Chance(30)) pr.subSweepAdvance = static_cast<std::uint16_t>(r.Int(0, r.Chance(80) ? 200 : 65535));
        if (r.Chance(20)) pr.planeFlags = static_cast<std::uint8_t>(r.Int(0, 255));
        if (r.Chance(20)) pr.overload = r.Pick(kOverloads);
        if (r.Chance(40)) {
            pr.levelCount = static_cast<std::uint8_t>(r.Int(0, 9));
            int level = 0;
            // A running sum with steps of 0 to 4 keeps the levels in rising order but allows
            // repeats and a leading 0: steps of 2, 0 and 3 give 2, 2 and 5.
            for (auto& l : pr.levels) l = static_cast<std::uint8_t>(level += r.Int(0, 4));
        }
        if (r.Chance(30)) {
            // Zeros are drawn separately for each place, which leaves gaps inside the list as well
            // as at its end.
            for (auto& s : pr.speeds) s = static_cast<std::uint8_t>(r.Chance(50) ? 0 : r.Int(1, 90));
        }
        if (r.Chance(40)) pr.passes = static_cast<std::uint8_t>(r.Chance(90) ? r.Int(0, 17) : r.Int(0, 255));
        if (r.Chance(30)) pr.subSweeps = static_cast<std::uint8_t>(r.Int(0, 3));
    }
    return d;
}

PrintJobParams RandomJob(Draw& r) {
    PrintJobParams job = uberfix::StandardJob();
    if (r.Chance(20)) job.rasterStore = r.Chance(50) ? 0 : r.Bits();
    // The random shift spreads the values over all magnitudes, where plain 32-bit draws would
    // nearly all be huge. It stops at 31, as shifting a 32-bit value by 32 is undefined.
    if (r.Chance(20)) job.rasterReserve = r.Bits() >> r.Int(0, 31);
    if (r.Chance(20)) job.rasterWidth = r.Bits() >> r.Int(0, 31);
    if (r.Chance(20)) job.blockSize = static_cast<std::uint16_t>(r.Int(0, 64));
    if (r.Chance(20)) job.vertAlign = static_cast<std::int32_t>(r.Bits());
    // When both draws hold, this narrow range replaces the full 32-bit value from the line above.
    if (r.Chance(20)) job.vertAlign = r.Int(-2000, 100);
    if (r.Chance(20)) job.worstVertAlign = r.Chance(50) ? static_cast<std::int32_t>(r.Bits()) : r.Int(-5, 50);
    if (r.Chance(20)) job.penEnableMask = r.Bits();
    if (r.Chance(10)) job.sramSize = 0;
    if (r.Chance(10)) job.maskerMemory = 0;
    return job;
}

TEST(UberFuzz, RandomDescriptionsNeverCrashOrHang) {
    // Time and the cap of 3000 runs both end the loop, whichever comes first, so the number of
    // seeds covered depends on the machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int runs = 0;
    int built = 0;
    // UBER_FUZZ_FIRST_SEED runs another stretch of seeds by hand.
    const char* first = std::getenv("UBER_FUZZ_FIRST_SEED");
    // A text that isn't a number reads as 0 and starts at seed 0. The variable sets only where the
    // run begins; the following seeds are tried as well.
    const std::uint32_t firstSeed = first != nullptr ? static_cast<std::uint32_t>(std::strtoul(first, nullptr, 10)) : 1;
    // The increments sit in the loop header so that a refused description, which leaves through
    // continue, still moves on to the next seed and counts as a run.
    for (std::uint32_t seed = firstSeed; std::chrono::steady_clock::now() < deadline && runs < 3000; ++seed, ++runs) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Draw r(seed);
        r.scale = seed % 2 == 0 ? 100 : 10;  // every other run stays close to a valid mode
        const uberfix::Description d = RandomDescription(r);
        // Held by pointer because construction can throw inside the try block while the mode is
        // needed after it.
        std::unique_ptr<uberfix::ModeUnderTest> m;
        try {
            m = std::make_unique<uberfix::ModeUnderTest>(d, 48, false);
        } catch (const std::exception&) {
            continue;  // the writer refused the records; nothing reaches the engine
        }
        // The job and the derived values have to be in place before Build is called.
        m->job = RandomJob(r);
        m->derived.kDepletionPercent = static_cast<std::uint8_t>(r.Int(0, 255));
        m->derived.blackIdFillPercent = static_cast<std::uint8_t>(r.Int(0, 255));
        m->derived.mediaFlag = static_cast<std::uint16_t>(r.Int(0, 1));
        AssertRecorder checks;
        // A refusal is a valid outcome, so nothing is checked for it. Everything below applies
        // only to modes the engine accepted.
        if (!m->Build()) continue;
        ++built;
        int count = 0;
        auto info = m->upmd->GetStoreInfo(count);
        ASSERT_EQ(count, 6);
        PrintModeJobInfo job;
        m->upmd->GetJobSetupInfo(job);
        std::uint8_t rows = 0, columns = 0;
        const std::uint8_t* table = nullptr;
        m->upmd->GetDivisionOrderTable(rows, columns, table);
        // Table and row count must agree: a caller may use either one to learn that there is no
        // division order.
        EXPECT_EQ(table != nullptr, rows != 0);
        CUberEngine& e = m->Engine();
        // The records of every id and, now and then, the shinglers with
        // their masks: lists stay in their room, masks in their buffers.
        for (int id = 1; id <= 58; ++id) {
            bool overflow = false;
            const CUberEngine::Records records = e.MakeTransitionElements(id, overflow);
            EXPECT_LE(records.size(), CUberEngine::kMaxRecords);
            ElementParams params;
            e.GetStateSequenceElement(params, id);
        }
        // Multiples of 16 are even, so the shinglers are built only for seeds that run at the full
        // rate of changes.
        if (seed % 16 == 0) {
            for (int selector = 0; selector < 8; ++selector) e.BuildShinglers(selector, {});
        }
        for (int g = 0; g < uber::kGroups; ++g) {
            for (int s = 0; s < uber::kSlots; ++s) {
                const UberSelector& sel = e.Selector(g, s);
                // Inactive selectors are skipped, and so are all selectors under state machine 2,
                // for which the values below are not required.
                if (sel.active == 0 || e.GetStateMachineNumber() == 2) continue;
                EXPECT_NE(sel.expansionTable, nullptr);
                EXPECT_NE(sel.expHor, 0);
                EXPECT_NE(sel.expVert, 0);
                // Zero passes are among the values drawn, so this holds only if Build refuses or
                // corrects them.
                EXPECT_NE(sel.passesPerSubSweep, 0);
            }
        }
    }
    EXPECT_GT(runs, 50);
    // Without at least one accepted mode the checks in the loop would never have run and the test
    // would pass without proving anything.
    EXPECT_GT(built, 0);
    // Writes the counts into the test report, which shows how much of a run was refused.
    RecordProperty("runs", runs);
    RecordProperty("built", built);
}

}  // namespace
