/*
 * Writes three single-pass print modes as database records and can put them in place of the
 * module's own database. ModesSource starts from the bench's heads, adds one set of shinglers
 * shared by the modes, then gives each mode its own spec, transitions and directory entry.
 * ModesDatabase turns that into bytes, and OverrideDatabase writes such bytes to a file and points
 * the module's override path at it while the object lives.
 */
#include "DalmorModes.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "DalmorBench.h"
#include "dalmor/DalmorOverride.h"
#include "tools/zemvi-dbwrite/DalmorModeRecords.h"

namespace dalmortest {

namespace {

constexpr std::uint32_t kNameIdBase = 2;  // variant 1, media 0: 1 + variant
constexpr std::uint32_t kQualityFactor = 28;

// Conditions and elements of this module, by number.
enum Condition : std::uint32_t { Distance = 1, DistanceAbs = 2, Constant = 3 };
enum Element : std::uint32_t { AdvanceUntil = 0, Advance = 1, PrintK = 5, PrintKCmy = 9, PrintKCmyPhoto = 12, Empty = 16 };
enum Status : std::uint32_t { Yield = 1, Finished = 2 };

// Nozzles 5 to 132 are 128 rows, as are 1 to 128 of the other pens. The shift of 4 is
// kColourRowsBelowBlack, so the ranges must change together with it.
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
// No shingler is written under this number, so it marks a pen the mode does not print.
constexpr std::int32_t kNoSelector = 10;
// Mask rows are read by nozzle (nozzle n from row n - 1); a row of 32
// columns repeats across the page.
constexpr std::uint16_t kMaskColumns = 32;
// The highest nozzle used, 132, reads row 131, so 136 rows cover the whole range without wrapping.
constexpr std::uint16_t kMaskRows = 136;

dbwrite::ElementDesc EmptyElement() { return {Empty, Finished, {}, std::nullopt}; }

void AddTransition(dbwrite::SubTable& table, std::uint32_t id, std::uint32_t condition,
                   std::vector<std::int32_t> conditionParams, std::vector<dbwrite::ElementDesc> elements) {
    dbwrite::TransitionDesc t;
    t.id = id;
    t.conditionType = condition;
    t.conditionParams = std::move(conditionParams);
    t.elements = std::move(elements);
    dbwrite::AddDalmorTransition(table, t);
}

// A group's seven words: nozzles, firing resolution, no overlap, mask value
// 0, shingler pass 0, default partitions.
void AppendGroup(std::vector<std::int32_t>& p, std::int32_t first, std::int32_t last) {
    p.insert(p.end(), {first, last, kFiring, 0, 0, 0, 0});
}

// The parameter list grows with the pens: the mode word, seven words a group and the return cap
// make 9, 16 or 23 words. The element type must change along with the number of groups.
dbwrite::ElementDesc PrintOf(Pens pens) {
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
    return {type, Yield, p, std::vector<std::int32_t>{kBlackSelector, colour, photo, kSpeed, kDirection}};
}

// Machine 2: start -> 5; 5: advance to the next data (20, to 2) or end (12);
// 2: print a swath and advance (7, stays) or go back to 5 (19).
void AddTransitions(dbwrite::SubTable& table, Pens pens) {
    // Printing and skipping test the same window of black nozzles.
    const std::vector<std::int32_t> window = {1, 1, kBlackFirst, kBlackLast, 1};
    // A constant condition with 1 always holds and with 0 never does, so the second list names
    // transitions this machine leaves out.
    for (std::uint32_t id : {10u, 11u, 12u, 19u}) AddTransition(table, id, Constant, {1}, {EmptyElement()});
    for (std::uint32_t id : {9u, 21u, 22u}) AddTransition(table, id, Constant, {0}, {EmptyElement()});
    // The print yields a sweep first, and the advance then ends the transition. Moving by 128
    // rows, exactly what was printed, makes the swaths meet end to end with no gap or overlap.
    AddTransition(table, 7, Distance, window,
                  {PrintOf(pens), {Advance, Finished, {kSwathRows, 600, 0}, std::nullopt}});
    AddTransition(table, 20, DistanceAbs, window,
                  {{AdvanceUntil, Finished, {1, kBlackFirst, kBlackLast, 1, kPenFirst, kPenLast, 1}, std::nullopt}});
}

void AddPmSpec(dbwrite::SubTable& table, Pens pens) {
    dbwrite::PmSpecDesc spec;
    spec.stateMachine = 2;
    // Planes are numbered from black upward, so the count alone gives the map: with two pens it is
    // 0, 1 and the end value.
    const std::uint8_t pensUsed = pens == Pens::Black ? 1 : pens == Pens::BlackColour ? 2 : 3;
    for (std::uint8_t plane = 0; plane < pensUsed; ++plane) {
        spec.planeMap.push_back(plane);
        spec.storeInfo.push_back({.rowValue = 0, .horizontalResolution = 600, .verticalResolution = 600,
                                  .divisions = 1, .plane = plane});
    }
    spec.planeMap.push_back(dbwrite::kDalmorPlaneEnd);
    dbwrite::AddDalmorPmSpec(table, spec);
}

// One pass, masks of every dot; the colour and photo selectors' second and
// third masks are the first's.
void AddShingler(dbwrite::SubTable& table, std::uint32_t selector, const std::vector<std::uint8_t>& planes) {
    dbwrite::DalmorShinglerDesc s;
    s.selector = selector;
    for (std::size_t i = 0; i < planes.size(); ++i) {
        dbwrite::DalmorMaskDesc m;
        m.planeId = planes[i];
        m.planeValue = planes[i];
        // Only the first mask carries a size. The others redirect to index 0, so the first must be
        // a full one.
        if (i == 0) {
            m.rows = kMaskRows;
            m.columns = kMaskColumns;
        } else {
            m.redirect = 0;
        }
        s.masks.push_back(m);
    }
    dbwrite::AddDalmorShingler(table, s);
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
        // The pens' number keeps the table names apart ("pm1" and "tr1" for black and colour), so
        // two modes in one list must not have the same pens.
        const std::string name = std::to_string(static_cast<int>(mode.pens));
        AddPmSpec(source.AddSubTable("pm" + name), mode.pens);
        AddTransitions(source.AddSubTable("tr" + name), mode.pens);
        // The host's codes run opposite to the database's quality: code 0 gives quality 2 and
        // NameID 2 + 28 * 2 = 58, code 1 gives 30, and code 2 gives 2.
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
    : saved_(DalmorOverrideFile().Path()) {
    DalmorOverrideFile().SetPath(folder_.Write("dalmor-modes.dll", bytes));
}

// The body runs before the members are destroyed, so the old path is back before folder_ goes
// away.
OverrideDatabase::~OverrideDatabase() { DalmorOverrideFile().SetPath(saved_); }

}  // namespace dalmortest
