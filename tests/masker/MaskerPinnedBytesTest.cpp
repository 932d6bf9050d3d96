// Pins the bytes of generated masks: a change meant to make the masker faster
// or clearer must leave every mask as it was.  A change that means to alter
// masks updates these figures knowingly (the failure prints the new ones).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "masker/MaskerFixture.h"

namespace {

// FNV-1a, 64 bits.
struct Hash {
    std::uint64_t value = 0xcbf29ce484222325u;
    void Add(const void* bytes, std::size_t size) {
        for (const auto* p = static_cast<const std::uint8_t*>(bytes); size-- > 0; ++p) {
            value = (value ^ *p) * 0x100000001b3u;
        }
    }
    template <class T>
    void Add(const T& v) { Add(&v, sizeof v); }
};

// The mask bytes, its geometry and dot table, and what generation leaves in
// the descriptor for the caller (levels, drops, target).
std::uint64_t HashOf(const MaskSetup& setup, int subSweep) {
    auto d = Describe(setup, subSweep);
    const auto mask = d->FWGenerateMask();
    if (mask == nullptr) return 0;
    Hash h;
    h.Add(mask->rows);
    h.Add(mask->columns);
    h.Add(mask->allocatedColumns);
    h.Add(mask->levels);
    h.Add(mask->Data(), std::size_t{mask->rows} * mask->allocatedColumns);
    if (mask->DotLUT() != nullptr) h.Add(mask->DotLUT(), std::size_t{mask->levelCapacityA} * mask->levelCapacityB);
    h.Add(d->NumDropLevels);
    h.Add(d->DropTarget);
    h.Add(d->pDropsPerPixel.data(), d->pDropsPerPixel.size() * sizeof d->pDropsPerPixel[0]);
    return h.value;
}

struct Pinned {
    MaskSetup setup;
    int subSweep;
};

MaskSetup Split(std::uint16_t overload) {
    return {.passes = 4, .advance = 4, .overlap = 2, .expVert = 2, .subSweeps = 2, .subSweepOffset = 3,
            .overload = overload, .drops = {2, 4}, .firstNozzle = 5, .extraRows = 2};
}

// The benchmark's descriptors.
MaskSetup Bench(std::uint16_t passes, std::uint16_t advance, std::uint16_t overlapAndSine, std::uint16_t width,
                std::uint16_t expVert, std::uint16_t subSweeps, std::uint16_t depletion, std::uint16_t exK,
                std::uint16_t bits, std::vector<std::uint16_t> drops) {
    MaskSetup setup{.passes = passes, .advance = advance, .overlap = overlapAndSine, .sine = overlapAndSine,
                    .shiftedRange = overlapAndSine, .sinePeriods = 2, .width = width, .expVert = expVert,
                    .subSweeps = subSweeps, .subSweepOffset = 2, .depletion = depletion, .exK = exK, .bits = bits,
                    .drops = std::move(drops), .taperRamp = 1, .firstNozzle = 5, .seed = 17, .stride = 5};
    for (std::uint32_t i = 0; i < expVert; ++i) setup.tile.push_back(i);
    return setup;
}

std::vector<Pinned> PinnedMasks() {
    std::vector<Pinned> pinned;
    for (auto& setup : ConservingSetups()) pinned.push_back({setup, 1});
    for (std::uint16_t overload : {100, 130, 70}) {
        for (int s : {1, 2}) pinned.push_back({Split(overload), s});
    }
    for (auto [overload, flags] : {std::pair{130, 0}, std::pair{70, 0}, std::pair{70, int{maskerflag::kZeroing}}}) {
        pinned.push_back({{.passes = 2, .advance = 6, .width = 32, .overload = static_cast<std::uint16_t>(overload),
                           .drops = {1, 2}, .flags = static_cast<std::uint16_t>(flags)}, 1});
    }
    for (std::uint16_t exK : {0, 3}) {
        pinned.push_back({{.passes = 4, .advance = 4, .width = 64, .expVert = 2, .depletion = 25, .exK = exK,
                           .drops = {2, 4}}, 1});
    }
    MaskSetup deadInSplit = Split(100);
    deadInSplit.dead = {9};
    deadInSplit.flags = maskerflag::kSplitHonoursDead;
    for (int s : {1, 2}) pinned.push_back({deadInSplit, s});
    pinned.push_back({{.passes = 3, .advance = 4, .overlap = 1, .drops = {1, 2},
                       .flags = maskerflag::kChoiceAvoidsDead | maskerflag::kClearDeadRows, .dead = {1, 6}}, 1});
    pinned.push_back({{.passes = 2, .expVert = 2, .drops = {2, 4}, .flags = maskerflag::kDefault,
                       .dead = {3}}, 1});
    MaskSetup everything{.passes = 4, .advance = 4, .overlap = 1, .expVert = 2, .subSweeps = 2, .subSweepOffset = 1,
                         .depletion = 20, .exK = 3, .drops = {2, 4}, .flags = 0x21F, .taperRamp = 1,
                         .firstNozzle = 2, .dead = {5}};
    for (int s : {1, 2}) pinned.push_back({everything, s});
    everything.flags = 0x7FF;
    everything.dead = {5, 6, 11};
    for (int s : {1, 2}) pinned.push_back({everything, s});
    pinned.push_back({Bench(1, 64, 0, 64, 1, 1, 0, 0, 1, {1}), 1});
    for (int s : {1, 2}) pinned.push_back({Bench(4, 72, 6, 256, 2, 2, 25, 3, 2, {2, 4}), s});
    pinned.push_back({Bench(8, 66, 8, 256, 1, 1, 20, 7, 3, {1, 2, 3, 4, 5, 6}), 1});
    // Depletion over more slots than one column's note of the kept range
    // holds; a split of more levels than run side by side, and one whose
    // second sub-sweep takes a negative share.
    pinned.push_back({{.passes = 20, .advance = 2, .overlap = 1, .width = 32, .depletion = 30, .drops = {1, 2}}, 1});
    MaskSetup eightLevels = Split(100);
    eightLevels.bits = 3;
    eightLevels.drops = {2, 4, 6, 8};
    for (int s : {1, 2}) pinned.push_back({eightLevels, s});
    for (int s : {1, 2}) pinned.push_back({Split(300), s});
    // Splits of rows whose width is no multiple of sixteen, of five levels and
    // of four with zeroing.
    MaskSetup oddWidth = Split(100);
    oddWidth.width = 27;
    oddWidth.bits = 3;
    oddWidth.drops = {1, 2, 3, 4, 5};
    for (int s : {1, 2}) pinned.push_back({oddWidth, s});
    MaskSetup oddZeroing = Split(70);
    oddZeroing.width = 21;
    oddZeroing.flags = maskerflag::kZeroing;
    for (int s : {1, 2}) pinned.push_back({oddZeroing, s});
    // As many levels as passes: the last level leaves each pixel one free
    // pass, under a shifted boundary too, or two where an overlap puts one
    // more in the band.
    pinned.push_back({{.passes = 3, .advance = 6, .sine = 3, .shiftedRange = 2, .width = 24, .drops = {1, 2, 3}}, 1});
    pinned.push_back({{.passes = 3, .advance = 6, .overlap = 2, .width = 24, .drops = {1, 2, 3}, .seed = 9}, 1});
    return pinned;
}

// In the order of PinnedMasks().
constexpr std::uint64_t kHashes[] = {
    0x5a434107d64281f0,
    0x3993a6c0e9da96b8,
    0xb9678a42bab179da,
    0x6d9de5e2f786ebd8,
    0x40417bbd0a7927d0,
    0x27b663f6d6ebd966,
    0xc1c29c7cf5836096,
    0xa255a19c5b09876e,
    0x45e055ebf62cd421,
    0xa2ec131373836358,
    0x3dab6014e048eee7,
    0x768ced19e820f258,
    0xd4f1d520166d8305,
    0x4579462183d920e2,
    0xb7930c577c48e1ca,
    0x497bde2ca7cd4162,
    0x18134d5f7ba73114,
    0x415514f802509580,
    0x3258f220b35f823e,
    0x615718baed58cc8c,
    0xb3ea053a62c5d94c,
    0x87a823587a073b00,
    0x6d3cf773691f163c,
    0x9b5fa1ff0a81c406,
    0x6b23e217b984f65a,
    0x149a0b68e337b81e,
    0xe99cc82bb5968cab,
    0xe89adf943802e844,
    0xf89da4381391472d,
    0xa2bac0ac8da05e91,
    0x8e14fe129148d640,
    0x70387161beb7e7bf,
    0xfd60f798c237a60c,
    0x8176d71f30de0b00,
    0xdda55e4360832cfe,
    0x35c48cae6ca785bb,
    0x787d91f538e91c73,
    0x6248006993b4bfaa,
    0x698ed36980bfeb5e,
    0xb28cc7910ab684a6,
    0x36a43097bf7cf7a6,
    0x45800d463da089c2,
    0x2e62123e930471bc,
    0xf0900f4289965d50,
    0xd1924990fbb6e177,
    0x072cc9d97ad9bb83,
    0x21e0c88f6b37fbfa,
};

TEST(MaskerPinnedBytes, EveryMaskAsPinned) {
    const auto pinned = PinnedMasks();
    std::string table;
    bool same = pinned.size() == std::size(kHashes);
    for (std::size_t i = 0; i < pinned.size(); ++i) {
        const std::uint64_t hash = HashOf(pinned[i].setup, pinned[i].subSweep);
        EXPECT_NE(hash, 0u) << "mask " << i << " refused";
        char line[64];
        std::snprintf(line, sizeof line, "    0x%016llx,\n", static_cast<unsigned long long>(hash));
        table += line;
        same = same && i < std::size(kHashes) && hash == kHashes[i];
    }
    EXPECT_TRUE(same) << "masks changed; their hashes now:\n" << table;
}

}  // namespace
