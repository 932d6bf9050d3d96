#include "DalmorModes.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "DalmorBench.h"
#include "dalmor/DalmorOverride.h"

namespace dalmortest {

namespace {

constexpr std::uint32_t kNameIdBase = 2;  // variant 1, media 0: 1 + variant
constexpr std::uint32_t kQualityFactor = 28;

// Conditions and elements of this module, by number.
enum Condition : std::uint32_t { Distance = 1, DistanceAbs = 2, Constant = 3 };
enum Element : std::uint32_t { AdvanceUntil = 0, Advance = 1, PrintK = 5, PrintKCmy = 9, PrintKCmyPhoto = 12, Empty = 16 };
enum Status : std::uint32_t { Yield = 1, Finished = 2 };

constexpr std::int32_t kBlackFirst = 5;
constexpr std::int32_t kBlackLast = 132;
constexpr std::int32_t kPenFirst = 1;
constexpr std::int32_t kPenLast = 128;
constexpr std::int32_t kSwathRows = 128;
constexpr std::int32_t kFiring = 600;
constexpr std::int32_t kSpeed = 20;
constexpr std::int32_t kDirection = 3;  // alternating
constexpr std::int32_t kReturnCap = 40;
// Shingle selectors: black, colour (planes 1-3), photo (planes 4-6).
constexpr std::int32_t kBlackSelector = 1;
constexpr std::int32_t kColourSelector = 2;
constexpr std::int32_t kPhotoSelector = 3;
constexpr std::int32_t kNoSelector = 10;
// Mask rows are read by nozzle; a two-byte row repeats across the page.
constexpr std::uint16_t kMaskBytesPerRow = 2;
constexpr std::uint16_t kMaskRows = 136;

struct ElementRecord {
    std::uint32_t type;
    std::uint32_t status;
    std::vector<std::int32_t> params;
    std::vector<std::int32_t> trailer;  // types 5 to 12: five words
};

void AddTransition(dbwrite::SubTable& table, std::uint32_t id, std::uint32_t condition,
                   std::vector<std::int32_t> conditionParams, const std::vector<ElementRecord>& elements) {
    dbwrite::Record& r = table.Add(id, "transition " + std::to_string(id));
    const auto count = static_cast<std::int64_t>(conditionParams.size());
    conditionParams.resize(9, 0);
    r.U32("id", id).U32("condition", condition).U32("count", count);
    r.Add(dbwrite::FieldType::I32, "condition params", {conditionParams.begin(), conditionParams.end()});
    for (const ElementRecord& e : elements) {
        r.U32("type", e.type).U32("status", e.status).U32("count", static_cast<std::int64_t>(e.params.size()));
        if (!e.params.empty()) r.Add(dbwrite::FieldType::I32, "params", {e.params.begin(), e.params.end()});
        if (!e.trailer.empty()) r.Add(dbwrite::FieldType::I32, "trailer", {e.trailer.begin(), e.trailer.end()});
    }
}

ElementRecord EmptyElement() { return {Empty, Finished, {}, {}}; }

// A group's seven words: nozzles, firing resolution, no overlap, mask value
// 0, shingler pass 0, default partitions.
void AppendGroup(std::vector<std::int32_t>& p, std::int32_t first, std::int32_t last) {
    p.insert(p.end(), {first, last, kFiring, 0, 0, 0, 0});
}

ElementRecord PrintOf(Pens pens) {
    std::vector<std::int32_t> p = {0};  // line-select mode
    AppendGroup(p, kBlackFirst, kBlackLast);
    std::uint32_t type = PrintK;
    if (pens != Pens::Black) {
        AppendGroup(p, kPenFirst, kPenLast);
        type = PrintKCmy;
    }
    if (pens == Pens::BlackColourPhoto) {
        AppendGroup(p, kPenFirst, kPenLast);
        type = PrintKCmyPhoto;
    }
    p.push_back(kReturnCap);
    const std::int32_t colour = pens != Pens::Black ? kColourSelector : kNoSelector;
    const std::int32_t photo = pens == Pens::BlackColourPhoto ? kPhotoSelector : kNoSelector;
    return {type, Yield, p, {kBlackSelector, colour, photo, kSpeed, kDirection}};
}

// Machine 2: start -> 5; 5: advance to the next data (20, to 2) or end (12);
// 2: print a swath and advance (7, stays) or go back to 5 (19).
void AddTransitions(dbwrite::SubTable& table, Pens pens) {
    const std::vector<std::int32_t> window = {1, 1, kBlackFirst, kBlackLast, 1};
    for (std::uint32_t id : {10u, 11u, 12u, 19u}) AddTransition(table, id, Constant, {1}, {EmptyElement()});
    for (std::uint32_t id : {9u, 21u, 22u}) AddTransition(table, id, Constant, {0}, {EmptyElement()});
    AddTransition(table, 7, Distance, window,
                  {PrintOf(pens), {Advance, Finished, {kSwathRows, 600, 0}, {}}});
    AddTransition(table, 20, DistanceAbs, window,
                  {{AdvanceUntil, Finished, {1, kBlackFirst, kBlackLast, 1, kPenFirst, kPenLast, 1}, {}}});
}

void AddPmSpec(dbwrite::SubTable& table, Pens pens) {
    // The plane map in its 20-byte field: the pens in order, then the end.
    const std::int64_t pensUsed = pens == Pens::Black ? 1 : pens == Pens::BlackColour ? 2 : 3;
    std::vector<std::int64_t> map(20, 0);
    for (std::int64_t p = 0; p < pensUsed; ++p) map[static_cast<std::size_t>(p)] = p;
    map[static_cast<std::size_t>(pensUsed)] = 3;
    const std::int64_t length = pensUsed + 1;
    table.Add(1, "pmspec")
        .U32("unread", 0)
        .Add(dbwrite::FieldType::U8, "plane map", map)
        .U8("machine", 2)
        .U8("store info count", length - 1)
        .U8("plane map length", length)
        .U8("zero", 0)
        .U32("spec", 0)
        .U32("reserved", 0);
    dbwrite::Record& store = table.Add(3, "store info");
    for (std::int64_t plane = 0; plane < length - 1; ++plane) {
        store.U16("row", 0).U16("h", 600).U16("v", 600).U8("divisions", 1).U8("plane", plane);
    }
}

// One pass, masks of every dot; the colour and photo selectors' second and
// third masks are the first's.
void AddShingler(dbwrite::SubTable& table, std::uint32_t selector, std::vector<std::uint8_t> planes) {
    const std::size_t m = planes.size();
    dbwrite::Record& r = table.Add(selector, "shingler " + std::to_string(selector));
    r.U32("zero", 0).U32("selector", selector).U32("zero", 0).U32("constructor type", 1);
    r.U16("masks", static_cast<std::int64_t>(m)).U16("plane ids per mask", 1).U16("selector value", 0).U16("unread", 0);
    r.U16("passes", 1).U16("unread", 0).U16("mask resolution", 600).U16("second mask resolution", 600);
    for (std::size_t i = 0; i < m; ++i) {
        r.U32("mask value", 0).U32("kind", 1).U16("unread", 0).U16("plane value", planes[i]);
        r.U8("plane id", planes[i]).Zero("plane ids", 11);
        r.U16("redirect", i == 0 ? 0 : 1).U16("redirect index", i == 0 ? 99 : 0);
    }
    // Pass entries of every mask record (the redirected ones are not read).
    const std::size_t dataAt = 32 + 28 * m + 8 * m;
    for (std::size_t i = 0; i < m; ++i) {
        r.U16("width", kMaskBytesPerRow).U16("height", kMaskRows).U32("data offset", static_cast<std::int64_t>(dataAt));
    }
    r.Add(dbwrite::FieldType::U8, "mask", std::vector<std::int64_t>(std::size_t{kMaskBytesPerRow} * kMaskRows, 0xFF));
}

}  // namespace

const std::vector<Mode>& Modes() {
    static const std::vector<Mode> modes = {
        {"black, 1 pass", 2, Pens::Black},
        {"black and colour, 1 pass", 1, Pens::BlackColour},
        {"black, colour and photo, 1 pass", 0, Pens::BlackColourPhoto},
    };
    return modes;
}

dbwrite::DatabaseSource ModesSource(const std::vector<Mode>& modes) {
    dbwrite::DatabaseSource source = DalmorHeadsSource();
    dbwrite::SubTable& shinglers = source.AddSubTable("shinglers");
    AddShingler(shinglers, kBlackSelector, {0});
    AddShingler(shinglers, kColourSelector, {1, 2, 3});
    AddShingler(shinglers, kPhotoSelector, {4, 5, 6});
    for (const Mode& mode : modes) {
        const std::string name = std::to_string(static_cast<int>(mode.pens));
        AddPmSpec(source.AddSubTable("pm" + name), mode.pens);
        AddTransitions(source.AddSubTable("tr" + name), mode.pens);
        const int quality = mode.qualityCode == 0 ? 2 : mode.qualityCode == 1 ? 1 : 0;
        source.AddEntry(kNameIdBase + kQualityFactor * static_cast<std::uint32_t>(quality),
                        {dbwrite::SlotRef::None(), dbwrite::SlotRef::None(), dbwrite::SlotRef::Table("pm" + name),
                         dbwrite::SlotRef::Table("shinglers"), dbwrite::SlotRef::Table("tr" + name),
                         dbwrite::SlotRef::None()});
    }
    return source;
}

std::vector<std::uint8_t> ModesDatabase(const std::vector<Mode>& modes) {
    return dbwrite::BuildDatabase(ModesSource(modes)).bytes;
}

OverrideDatabase::OverrideDatabase(const std::vector<std::uint8_t>& bytes)
    : saved_(DalmorOverrideFile().Path()),
      path_((std::filesystem::temp_directory_path() / ("dalmor-modes-" + std::to_string(getpid()) + ".dll")).string()) {
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    DalmorOverrideFile().SetPath(path_);
}

OverrideDatabase::~OverrideDatabase() {
    std::remove(path_.c_str());
    DalmorOverrideFile().SetPath(saved_);
}

}  // namespace dalmortest
