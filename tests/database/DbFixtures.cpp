/*
 * Builds small print-mode databases in memory and opens them for the reader tests. A head
 * description becomes the Features record in the byte layout of one module, ModuleSource adds a
 * directory entry with its own sub-tables for each requested mode, and Build turns the result into
 * an image. SetOver opens such an image with the layout and engine profile of the module it is
 * given, so a test has to name the same module in both calls.
 */
#include "database/DbFixtures.h"

#include <stdexcept>

namespace fixtures {

using dbwrite::Module;
using dbwrite::SlotRef;

FeaturesDesc OrvelHeads() {
    FeaturesDesc desc;
    desc.planes = {
        {336, 600, 1, 0, 1200, 0, 2, 0, 0, 6, {0}},
        {720, 1200, 2, 96, 1200, 1, 4, 0, 0, 6, {1}},
        {720, 1200, 2, 96, 2400, 2, 4, 0, 0, 6, {2, 3}},
    };
    desc.penSets[0] = {2, 2, 2, 2, 2, 2};
    // Column p of a row speaks for plane p: the 0 in column 2 asks for plane 2 to be absent, while
    // a 2 sets no condition.
    desc.penSets[1] = {2, 2, 0, 2, 2, 2};
    desc.penSets[2] = {2, 2, 2, 0, 2, 2};
    desc.penSets[3] = {1, 1, 1, 1, 1, 1};
    return desc;
}

FeaturesDesc KestrinHeads() {
    FeaturesDesc desc;
    // Nozzles, resolution and columns stay 0 because AddKestrinFeatures writes none of them.
    desc.planes = {
        {0, 600, 1, 250, 0, 0, 0, 0, 0, 6, {4}},
        {0, 1200, 2, 242, 0, 1, 0, 0, 0, 6, {5, 6}},
        {0, 1200, 2, 488, 0, 2, 0, 0, 0, 6, {7}},
    };
    // Only four values are given; the array's last two become 0 and are not written for this
    // module.
    desc.penSets[0] = {2, 2, 2, 2};
    desc.penSets[1] = {1, 2, 2, 0};
    desc.penSets[2] = {2, 0, 2, 2};
    desc.penSets[3] = {1, 1, 1, 1};
    return desc;
}

void AddOrvelFeatures(dbwrite::Record& r, const FeaturesDesc& desc) {
    r.U16("native h", desc.nativeH).U16("native v", desc.nativeV).U16("flags", desc.flags).U16("zero", 0);
    for (std::size_t p = 0; p < 6; ++p) {
        // Planes beyond the description are still written, as a default PlaneDesc: no pens and
        // plane id 6, one past the last index, 5.
        const PlaneDesc plane = p < desc.planes.size() ? desc.planes[p] : PlaneDesc{};
        std::vector<std::int64_t> pens(6, 0);
        for (std::size_t i = 0; i < plane.pens.size() && i < 6; ++i) pens[i] = plane.pens[i];
        // Eight header bytes come first, then 48 bytes a plane, so plane 1 starts at 56 and its
        // pen ids at 80. Adding, removing or resizing a field means changing these offsets too.
        r.Add(dbwrite::FieldType::U16, "nozzles", {plane.nozzles}, static_cast<std::uint32_t>(8 + 48 * p));
        r.U16("npi", plane.npi).U16("partitions", plane.partitions).U16("first nozzle", plane.firstNozzle);
        r.U16("pen count", static_cast<std::int64_t>(plane.pens.size())).U16("resolution", plane.resolution);
        r.U8("plane id", plane.planeId).U8("columns", plane.columns).U8("address modes", plane.addressModes);
        r.U8("linked modes", plane.linkedModes).U8("linked plane", plane.linkedPlane).U8("reserved", 0);
        r.U16("aux", 0).U32("reserved", 0);
        r.Add(dbwrite::FieldType::U32, "pen ids", pens, static_cast<std::uint32_t>(8 + 48 * p + 24));
    }
    for (std::size_t row = 0; row < 4; ++row) {
        // The six planes end at 8 + 6 * 48 = 296, and a row of six 32-bit values takes 24 bytes.
        r.Add(dbwrite::FieldType::U32, "pen set", std::vector<std::int64_t>(desc.penSets[row].begin(), desc.penSets[row].end()),
              static_cast<std::uint32_t>(296 + 24 * row));
    }
}

void AddKestrinFeatures(dbwrite::Record& r, const FeaturesDesc& desc) {
    r.U16("native h", desc.nativeH).U16("native v", desc.nativeV);
    for (std::size_t p = 0; p < 4; ++p) {
        const PlaneDesc plane = p < desc.planes.size() ? desc.planes[p] : PlaneDesc{};
        std::vector<std::int64_t> pens(6, 0);
        for (std::size_t i = 0; i < plane.pens.size() && i < 6; ++i) pens[i] = plane.pens[i];
        // Here the header is 4 bytes and a plane 36: 12 bytes of fields, padded by the three
        // zeros, then six 32-bit pen ids.
        r.Add(dbwrite::FieldType::U16, "npi", {plane.npi}, static_cast<std::uint32_t>(4 + 36 * p));
        r.U16("partitions", plane.partitions).U16("first nozzle", plane.firstNozzle);
        r.U16("pen count", static_cast<std::int64_t>(plane.pens.size())).U8("plane id", plane.planeId).Zero("reserved", 3);
        r.Add(dbwrite::FieldType::U32, "pen ids", pens);
    }
    for (std::size_t row = 0; row < 4; ++row) {
        // This layout has four planes, so just the first four columns are stored, in 16 bytes a
        // row from 4 + 4 * 36 = 148.
        r.Add(dbwrite::FieldType::U32, "pen set",
              std::vector<std::int64_t>(desc.penSets[row].begin(), desc.penSets[row].begin() + 4),
              static_cast<std::uint32_t>(148 + 16 * row));
    }
}

// The record is a fixed 16 bytes without pens or pen sets, which is why ModuleSource ignores
// `heads` for this module.
void AddDalmorFeatures(dbwrite::Record& r) {
    r.U16("native h", 1200).U16("native v", 1200);
    r.Add(dbwrite::FieldType::U16, "npi", {1200, 300, 300});
    r.Add(dbwrite::FieldType::U16, "partitions", {2, 1, 1});
}

dbwrite::DatabaseSource ModuleSource(Module module, const std::vector<ModeDesc>& modes,
                                     const std::optional<FeaturesDesc>& heads) {
    dbwrite::DatabaseSource source;
    source.module = module;
    dbwrite::Record& features = source.Common().Add(1, "features");
    if (module == Module::Orvel) AddOrvelFeatures(features, heads.value_or(OrvelHeads()));
    if (module == Module::Kestrin) AddKestrinFeatures(features, heads.value_or(KestrinHeads()));
    if (module == Module::Dalmor) AddDalmorFeatures(features);
    // Entry 0 has to come before the print modes; the override check rejects a file whose first
    // entry is a mode.
    source.AddEntryZero();

    // Orvel stores longer records than the other two modules, whose short ones let the tests see
    // which defaults survive a partial copy.
    const std::size_t speedSize = module == Module::Orvel ? 136 : 100;
    const std::size_t drySize = module == Module::Orvel ? 248 : 12;
    for (const ModeDesc& mode : modes) {
        const std::string ms = "ms" + std::to_string(mode.marker);
        dbwrite::SubTable& speed = source.AddSubTable(ms);
        // One marker byte and 93 zeros put the table count at byte 94; subtracting those 95 bytes
        // leaves 41 zeros of 136, or 5 of 100.
        speed.Add(1).U8("marker", mode.marker).Zero("to 94", 93).U8("table count", mode.tableCount).Zero("rest", speedSize - 95);
        speed.Add(2).U8("marker", mode.marker).Zero("rest", drySize - 1);
        if (module == Module::Orvel) {
            // The marker is added into both words, so marker 7 gives 0xA007 and 0xB007 and a test
            // can tell whose table it got.
            speed.Add(3).U32("entry", 0xA000u + mode.marker).U32("entry", 0xB000u + mode.marker);
        }
        SlotRef slot1 = SlotRef::None();
        if (module != Module::Dalmor) {
            const std::string quo = "quo" + std::to_string(mode.marker);
            // Two bytes of marker and 50 zeros make the 52-byte block. The zeros differ from the
            // block's nonzero defaults, so a copy that stops early shows.
            source.AddSubTable(quo).Add(1).U16("black capable", mode.marker).Zero("rest", 50);
            slot1 = SlotRef::Table(quo);
        }
        const SlotRef last = module == Module::Orvel ? SlotRef::None() : SlotRef::Common();
        source.AddEntry(mode.nameId, {SlotRef::Table(ms), slot1, SlotRef::None(), SlotRef::None(), SlotRef::None(), last});
    }
    return source;
}

dbwrite::BuiltDatabase Build(Module module, const std::vector<ModeDesc>& modes, const std::optional<FeaturesDesc>& heads) {
    return dbwrite::BuildDatabase(ModuleSource(module, modes, heads));
}

const EngineProfile& ProfileOf(Module module) {
    switch (module) {
        case Module::Kestrin: return KestrinEngineProfile();
        case Module::Dalmor: return DalmorEngineProfile();
        case Module::Orvel: break;
    }
    // Orvel leaves the switch by its break, so this return also ends the function for a value
    // outside the enumeration.
    return OrvelEngineProfile();
}

// Bare images begin with the entry count at byte 0, whereas Kestrin's headed ones have it at byte
// 8.
DatLayout LayoutOf(Module module) { return module == Module::Dalmor ? DatLayout::Bare : DatLayout::Headed; }

DatFileSet SetOver(Module module, const Bytes& primary, const Bytes* alternate) {
    auto p = OpenDatTable(primary, LayoutOf(module));
    // Throwing makes a broken fixture fail its test at once instead of looking like a reader that
    // finds nothing.
    if (!p) throw std::runtime_error("fixture is not a readable container");
    std::optional<DatTable> a;
    if (alternate != nullptr) a = OpenDatTable(*alternate, LayoutOf(module));
    return DatFileSet(ProfileOf(module), p, a);
}

// The NameID is the first word of an entry, ahead of its six slot offsets.
std::uint32_t NameIdOf(const DbView& entry) { return entry.U32(0); }

}  // namespace fixtures
