// A job's cache of generated masks: a page whose mode was set up before takes
// copies of the masks made then, and they are the bytes a fresh set-up makes.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

#include "uber/UberFixture.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/ubermcache.h"

namespace {

using uberfix::ModeUnderTest;

// Everything a shingler hands the sweeps: its values and, per pass, the
// descriptor with the bytes behind its pointers.
struct Seen {
    std::vector<std::int32_t> values;
    std::vector<std::vector<std::uint8_t>> bytes;
    bool operator==(const Seen&) const = default;
};

Seen SeenOf(const ShinglerList& list) {
    Seen seen;
    for (const auto& shingler : list) {
        const ShinglerValues& v = shingler->Values();
        seen.values.insert(seen.values.end(),
                           {v.headerValue10, v.penId, static_cast<std::int32_t>(v.kind), v.maskResolution,
                            v.secondMaskResolution, v.subSweeps, v.entryValueA, v.rowShift, v.levelCount,
                            v.secondLevelCount, v.headerValue22, static_cast<std::int32_t>(v.packedMaskSize),
                            v.entryValueD, v.replacementEnable, v.replacerFlags, v.entryValueB, v.r24});
        for (std::uint32_t pass = 0; pass < shingler->GetPassCount(); ++pass) {
            shingler->SetPass(pass);
            const MaskDescriptor& d = *shingler->GetCurrentProvider()->GetMask();
            seen.values.insert(seen.values.end(), {d.rows, d.columns, static_cast<std::int32_t>(d.valueA),
                                                   static_cast<std::int32_t>(d.valueB), d.valuesPresent, d.topLevel});
            seen.bytes.push_back(d.levels);
            seen.bytes.emplace_back(d.packedMask, d.packedMask + v.packedMaskSize);
            seen.bytes.push_back(d.thresholdPlanes);
            seen.bytes.push_back(d.ownedData);
            seen.bytes.emplace_back(d.maskData, d.maskData + (d.maskData != nullptr ? d.ownedData.size() : 0));
        }
        shingler->SetPass(0);
    }
    return seen;
}

// Every selector's shinglers and drop targets of one set-up of `d`.
std::optional<std::vector<Seen>> SetUpMode(const uberfix::Description& d, CUberMaskCache* cache) {
    ModeUnderTest m(d);
    m.job.maskCache = cache;
    if (!m.Build()) return std::nullopt;
    CUberEngine& e = m.Engine();
    std::vector<Seen> all;
    for (int selector = 0; selector < 8; ++selector) {
        const std::optional<ShinglerList> list = e.BuildShinglers(selector, {});
        if (!list) return std::nullopt;
        all.push_back(SeenOf(*list));
    }
    Seen targets;
    for (int g = 0; g < uber::kGroups; ++g) {
        for (int s = 0; s < uber::kSlots; ++s) targets.values.push_back(e.Selector(g, s).dropTarget);
    }
    all.push_back(targets);
    return all;
}

TEST(UberMaskCache, CachedMasksAreTheBytesOfFreshOnes) {
    for (const uberfix::NamedMode& mode : uberfix::kModes) {
        SCOPED_TRACE(mode.name);
        const uberfix::Description d = mode.make();
        const auto fresh = SetUpMode(d, nullptr);
        ASSERT_TRUE(fresh.has_value());
        CUberMaskCache cache;
        const auto first = SetUpMode(d, &cache);
        const std::size_t stored = cache.Size();
        EXPECT_GT(stored, 0u);
        const auto second = SetUpMode(d, &cache);
        EXPECT_EQ(cache.Size(), stored);  // every mask came from the cache
        EXPECT_EQ(first, fresh);
        EXPECT_EQ(second, fresh);
    }
}

// Two jobs on two threads, each with its own cache, set up every mode twice:
// nothing the engine or the masker keeps between calls is shared, so each
// gets the bytes of a fresh set-up on its own.
TEST(UberMaskCache, TwoJobsOnTwoThreadsGetTheBytesOfFreshSetUps) {
    using Pages = std::vector<std::optional<std::vector<Seen>>>;
    Pages fresh;
    for (const uberfix::NamedMode& mode : uberfix::kModes) fresh.push_back(SetUpMode(mode.make(), nullptr));
    // The first pages without a cache, so that the masker runs on both threads.
    constexpr std::size_t kPages = 4;
    auto job = [](Pages& pages) {
        CUberMaskCache cache;
        for (std::size_t page = 0; page < kPages; ++page) {
            for (const uberfix::NamedMode& mode : uberfix::kModes) {
                pages.push_back(SetUpMode(mode.make(), page + 2 < kPages ? nullptr : &cache));
            }
        }
    };
    Pages a, b;
    std::thread first(job, std::ref(a));
    std::thread second(job, std::ref(b));
    first.join();
    second.join();
    ASSERT_EQ(a.size(), kPages * fresh.size());
    ASSERT_EQ(b.size(), kPages * fresh.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(uberfix::kModes[i % fresh.size()].name);
        ASSERT_TRUE(fresh[i % fresh.size()].has_value());
        EXPECT_EQ(a[i], fresh[i % fresh.size()]);
        EXPECT_EQ(b[i], fresh[i % fresh.size()]);
    }
}

// The masks a set-up took from the cache are its own: emptying the cache
// (the job ends) leaves them whole.
TEST(UberMaskCache, TakenMasksOutliveTheCache) {
    CUberMaskCache cache;
    ASSERT_TRUE(SetUpMode(uberfix::SubSweepMode(), &cache).has_value());
    ModeUnderTest m(uberfix::SubSweepMode());
    m.job.maskCache = &cache;
    ASSERT_TRUE(m.Build());
    std::optional<ShinglerList> list = m.Engine().BuildShinglers(1, {});
    ASSERT_TRUE(list.has_value());
    const Seen before = SeenOf(*list);
    cache.Clear();
    EXPECT_EQ(SeenOf(*list), before);
    EXPECT_EQ(SeenOf(*list), SetUpMode(uberfix::SubSweepMode(), nullptr)->at(1));
}

// Another description (another overload) misses the cache.
TEST(UberMaskCache, ADifferentMaskerInputMisses) {
    CUberMaskCache cache;
    uberfix::Description d = uberfix::SimpleMode();
    ASSERT_TRUE(SetUpMode(d, &cache).has_value());
    const std::size_t stored = cache.Size();
    d.planes[1]->passes = 4;
    const auto cached = SetUpMode(d, &cache);
    ASSERT_TRUE(cached.has_value());
    EXPECT_GT(cache.Size(), stored);
    EXPECT_EQ(*cached, *SetUpMode(d, nullptr));
}

}  // namespace
