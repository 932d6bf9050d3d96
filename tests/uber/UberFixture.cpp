/*
 * Builds print-mode descriptions in memory and turns them into a database, an open file set, a
 * configuration and a descriptor that a test can drive. A test takes a description from a mode
 * function, may change its fields, and hands it to ModeUnderTest. That constructor writes the
 * records, opens the bytes, looks the mode up and creates the descriptor. The engine comes from a
 * later Build() call, so Engine() is used last. The other five modes start from SimpleMode,
 * directly or through SmartPassMode, so a change there reaches them too.
 */
#include "uber/UberFixture.h"

#include <stdexcept>

#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

namespace uberfix {

using dbwrite::FieldType;
using dbwrite::SlotRef;

Heads StandardHeads() {
    Heads h;
    h.planes[0] = {336, 600, 1, 0, 1200, 0, 2, 0, 0, 6, {0}};
    // Offset 96 is in 1/1200 inch, as are the heights once converted: 96 + 288 * 2 = 672 = 336 *
    // 2, which puts the last nozzle of this plane level with black's.
    h.planes[1] = {288, 600, 1, 96, 1200, 0, 2, 0, 0, 6, {1}};
    h.planes[2] = {288, 600, 1, 96, 1200, 0, 2, 0, 0, 6, {2, 3}};
    return h;
}

PrintJobParams StandardJob() {
    PrintJobParams job;
    job.rasterStore = 0xC800000;
    job.rasterWidth = 10200;
    job.sramSize = 24576;
    job.swingSizes = {32, 64, 128, 256};
    job.pixelCacheExtra = 64;
    job.blockSize = 1;
    // Must equal model 2's zone offset divided by 6; the authored-modes test asserts this before
    // it uses the job.
    job.vertAlign = -304;
    job.depletionRatioNum = 15500;
    job.depletionRatioDenA = 15500;
    return job;
}

namespace {

PlaneRec Black(std::uint8_t passes) {
    PlaneRec r;
    r.passes = passes;
    return r;
}

PlaneRec Color(std::uint8_t passes) {
    PlaneRec r;
    // Bits 1 to 27, that is every pen slot but slot 0, which the default mask of a black record
    // covers.
    r.penMask = 0x0FFFFFFE;
    r.passes = passes;
    r.levels = {1, 2};
    r.levelCount = 2;
    return r;
}

}  // namespace

// Plane 0 is black printing alone; planes 1 and 2 are the colour and black sides that print
// together, here with 2 passes against 1.
Description SimpleMode() {
    Description d;
    d.heads = StandardHeads();
    d.planes[0] = Black(1);
    d.planes[1] = Color(2);
    d.planes[2] = Black(1);
    return d;
}

Description OverlapMode() {
    Description d = SimpleMode();
    for (int p : {0, 1, 2}) {
        // Dereferencing is valid because SimpleMode fills planes 0 to 2.
        PlaneRec& r = *d.planes[static_cast<std::size_t>(p)];
        r.passes = 4;
        r.overlap = 8;
        // Overlap, sine and stagger add up to 20/1200 inch, which must stay below the advance for
        // UberModel to accept the mode.
        r.sine = 8;
        r.stagger = 4;
    }
    d.planes[1]->planeFlags = 3;  // full taper, linear ramps
    d.planes[1]->speeds = {20, 25, 0, 0};
    return d;
}

Description SubSweepMode() {
    Description d = SimpleMode();
    d.planes[0]->passes = 2;
    d.planes[1]->passes = 4;
    d.planes[1]->subSweeps = 2;
    d.planes[1]->subSweepAdvance = 16;
    d.planes[2]->passes = 2;
    // Planes 1 and 2 print together, so their sub-sweep count and advance must agree. Passes
    // divide evenly by sub-sweeps: 4 / 2 = 2 for colour and 2 / 2 = 1 for black.
    d.planes[2]->subSweeps = 2;
    d.planes[2]->subSweepAdvance = 16;
    return d;
}

Description SmartPassMode() {
    Description d = SimpleMode();
    d.general.kind = 1;
    // Two six-bit plane sets packed in one word: bits 0 to 2 select planes 0 to 2, and 0x8 in the
    // next six bits selects plane 3.
    d.general.planeSetMasks = 0x7 | (0x8u << 6);
    d.planes[3] = Black(2);
    return d;
}

Description FullMachineMode() {
    Description d = SmartPassMode();
    d.general.kind = 4;
    // Replaces the inherited masks: the second set becomes 0x38, planes 3, 4 and 5. Plane 3 itself
    // comes from SmartPassMode.
    d.general.planeSetMasks = 0x7 | (0x38u << 6);
    d.planes[4] = Color(2);
    d.planes[5] = Black(2);
    return d;
}

Description FineNozzleMode() {
    Description d = SimpleMode();
    for (int p : {1, 2}) {
        HeadPlane& h = d.heads.planes[static_cast<std::size_t>(p)];
        // Twice the nozzles at twice the npi keeps the pen height: 576 / 1200 equals 288 / 600
        // inch, so the alignment with black still holds.
        h.nozzles = 576;
        h.npi = 1200;
    }
    d.planes[1]->nozzleRes = 1200;
    // Assigning one value clears the remaining levels to zero, so levelCount has to drop to 1 with
    // it.
    d.planes[1]->levels = {2};
    d.planes[1]->levelCount = 1;
    return d;
}

// The functions return a fresh description on each call, so a test may alter its copy. The array
// size is fixed here and in the header; a larger size without a new row would leave a null make
// pointer.
const std::array<NamedMode, 6> kModes = {{
    {"simple", SimpleMode},
    {"overlap", OverlapMode},
    {"sub-sweeps", SubSweepMode},
    {"smart pass", SmartPassMode},
    {"full machine", FullMachineMode},
    {"fine nozzles", FineNozzleMode},
}};

std::string Joined(const std::vector<std::string>& messages) {
    std::string text;
    for (const std::string& m : messages) text += "[" + m + "]";
    return text;
}

namespace {

// Lays out 8 bytes of head-wide values, six 48-byte plane blocks, then four rows of pen sets.
void AddFeatures(dbwrite::Record& r, const Heads& h) {
    r.U16("native h", h.nativeH).U16("native v", h.nativeV).U16("flags", h.flags).U16("zero", 0);
    for (std::size_t p = 0; p < 6; ++p) {
        const HeadPlane& plane = h.planes[p];
        // The pen list has six places whatever the plane holds; unused places stay zero and the
        // pen count tells how many are meant.
        std::vector<std::int64_t> pens(6, 0);
        for (std::size_t i = 0; i < plane.pens.size() && i < 6; ++i) pens[i] = plane.pens[i];
        const auto base = static_cast<std::uint32_t>(8 + 48 * p);
        r.Add(FieldType::U16, "nozzles", {plane.nozzles}, base);
        r.U16("npi", plane.npi).U16("partitions", plane.partitions).U16("first nozzle", plane.offset);
        r.U16("pen count", static_cast<std::int64_t>(plane.pens.size())).U16("resolution", plane.resolution);
        // A plane without pens gets id 6, one past the last valid plane index.
        r.U8("plane id", plane.pens.empty() ? 6 : static_cast<std::int64_t>(p)).U8("columns", plane.columns);
        r.U8("address modes", plane.addressModes).U8("linked modes", plane.linkedModes);
        r.U8("linked plane", plane.linkedPlane).U8("reserved", 0).U16("aux", plane.aux).U32("reserved", 0);
        // The fields above take 24 bytes and the six 4-byte ids another 24, which fills the
        // 48-byte block.
        r.Add(FieldType::U32, "pen ids", pens, base + 24);
    }
    for (std::size_t row = 0; row < 4; ++row) {
        // The rows start where the plane blocks end: 8 + 6 * 48 = 296.
        r.Add(FieldType::U32, "pen set", std::vector<std::int64_t>(6, 2), static_cast<std::uint32_t>(296 + 24 * row));
    }
}

// The general record, field by field from its layout table.
void AddGeneral(dbwrite::Record& r, const General& g) {
    r.Add(FieldType::U16, "black data x", {g.blackResX}, 0);
    r.Add(FieldType::U16, "black data y", {g.blackResY}, 2);
    r.Add(FieldType::U16, "color data x", {g.colorResX}, 4);
    r.Add(FieldType::U16, "color data y", {g.colorResY}, 6);
    r.Add(FieldType::U8, "black bits", {g.blackBits}, 8);
    r.Add(FieldType::U8, "color bits", {g.colorBits}, 9);
    r.Add(FieldType::U8, "state machine", {g.kind}, 10);
    r.Add(FieldType::U8, "percent", {g.percent}, 11);
    r.Add(FieldType::U32, "plane sets", {g.planeSetMasks}, 12);
    r.Add(FieldType::U8, "flags", {g.flags}, 16);
    r.Add(FieldType::U8, "reserved", {0}, 17);
    r.Add(FieldType::U16, "units", {g.units}, 18);
    r.Add(FieldType::U16, "min advance", {g.minAdvance}, 20);
    r.Add(FieldType::U16, "reserved", {0}, 22);
}

// Lists the whole 48-byte record first, then copies the leading fields that fit in size, so short
// records share one layout with full ones.
void AddPlane(dbwrite::Record& r, const PlaneRec& p, std::size_t size) {
    dbwrite::Record full;
    full.Add(FieldType::U32, "pen mask", {p.penMask}, 0);
    full.Add(FieldType::U32, "address mode", {p.addressMode}, 4);
    full.Add(FieldType::U16, "nozzle res", {p.nozzleRes}, 8);
    full.Add(FieldType::U16, "max swath", {p.maxSwath}, 10);
    full.Add(FieldType::U16, "mask width", {p.maskWidth}, 12);
    full.Add(FieldType::U16, "overlap", {p.overlap}, 14);
    full.Add(FieldType::U16, "stagger", {p.stagger}, 16);
    full.Add(FieldType::U16, "sine", {p.sine}, 18);
    full.Add(FieldType::U16, "masker flags", {p.maskerFlags}, 20);
    full.Add(FieldType::U16, "margin", {p.margin}, 22);
    full.Add(FieldType::U16, "sub sweep advance", {p.subSweepAdvance}, 24);
    full.Add(FieldType::U8, "plane flags", {p.planeFlags}, 26);
    full.Add(FieldType::U8, "reserved", {0}, 27);
    full.Add(FieldType::U16, "reserved", {0}, 28);
    full.Add(FieldType::U8, "overload", {p.overload}, 30);
    full.Add(FieldType::U8, "reserved", {0}, 31);
    full.Add(FieldType::U8, "drop levels", std::vector<std::int64_t>(p.levels.begin(), p.levels.end()), 32);
    full.Add(FieldType::U8, "speeds", std::vector<std::int64_t>(p.speeds.begin(), p.speeds.end()), 40);
    full.Add(FieldType::U8, "passes", {p.passes}, 44);
    full.Add(FieldType::U8, "sub sweeps", {p.subSweeps}, 45);
    full.Add(FieldType::U8, "slow speed", {p.slowSpeed}, 46);
    full.Add(FieldType::U8, "level count", {p.levelCount}, 47);
    // A short record keeps only the fields that fit.
    std::size_t used = 0;
    for (const dbwrite::Field& f : full.fields) {
        const std::size_t width = f.type == FieldType::U32 ? 4 : f.type == FieldType::U16 ? 2 : 1;
        used = *f.offset + width * f.values.size();
        // Stopping at the first misfit relies on the fields being listed by rising offset. A field
        // is never split: at size 36 the drop levels, which end at 40, are left out whole.
        if (used > size) break;
        r.fields.push_back(f);
    }
}

}  // namespace

// Writes one mode: the head features in the common part and entry 1 pointing at the sub-tables. A
// plane without a value gets no record, and withGeneral false leaves the general record out.
dbwrite::BuiltDatabase BuildDatabase(const Description& d, std::size_t planeRecordSize, bool strict) {
    dbwrite::DatabaseSource source;
    source.module = dbwrite::Module::Orvel;
    if (!strict) source.checks = dbwrite::Checks::LayoutOnly;
    AddFeatures(source.Common().Add(1, "features"), d.heads);
    source.AddEntryZero();
    dbwrite::SubTable& speed = source.AddSubTable("speed");
    speed.Add(1).Zero("media speed", 136);
    speed.Add(2).Zero("dry time", 248);
    dbwrite::SubTable& quo = source.AddSubTable("quo");
    quo.Add(1).Zero("quo", 52);
    dbwrite::SubTable& uber = source.AddSubTable("uber");
    if (d.withGeneral) AddGeneral(uber.Add(1, "general"), d.general);
    for (std::size_t p = 0; p < 6; ++p) {
        // Key 1 belongs to the general record, so plane p is stored under key p + 2.
        if (d.planes[p]) AddPlane(uber.Add(static_cast<std::uint32_t>(2 + p), "plane"), *d.planes[p], planeRecordSize);
    }
    // Position matters: the uber table must sit in slot 5, where the authored-modes test also
    // looks for it.
    source.AddEntry(1, {SlotRef::Table("speed"), SlotRef::Table("quo"), SlotRef::None(), SlotRef::None(), SlotRef::None(),
                        SlotRef::Table("uber")});
    return dbwrite::BuildDatabase(source);
}

namespace {

DatFileSet SetOver(const std::vector<std::uint8_t>& bytes) {
    auto table = OpenDatTable(bytes, DatLayout::Headed);
    if (!table) throw std::runtime_error("fixture is not a readable container");
    return DatFileSet(OrvelEngineProfile(), table);
}

}  // namespace

// Members initialise in declaration order, so db holds its bytes before set opens them, and set
// exists before config takes its address. A record size other than 48 switches the strict checks
// off even when strict is true.
ModeUnderTest::ModeUnderTest(const Description& d, std::size_t planeRecordSize, bool strict)
    : db(BuildDatabase(d, planeRecordSize, strict && planeRecordSize == 48)),
      set(SetOver(db.bytes)),
      config(std::make_unique<CPrintModeConfig>("uber.cfg", &set)),
      job(StandardJob()) {
    const std::array<std::uint16_t, 6> installed{1, 1, 1, 1, 1, 1};
    config->SetPlanesInstalled(installed);
    // The lookup has to succeed before the descriptor is created over the same set; failing here
    // separates a bad fixture from a mode the engine refuses.
    if (config->FindDatResource(0, 0, 0, 0, 0) != 1) throw std::runtime_error("fixture mode not found");
    upmd = std::make_unique<UPMD>("uber", &set);
}

// Call Build() first. A null engine becomes an exception, so the test ends with a reason instead
// of dereferencing null.
CUberEngine& ModeUnderTest::Engine() {
    CUberEngine* engine = upmd->Engine();
    if (engine == nullptr) throw std::runtime_error("the mode was refused");
    return *engine;
}

}  // namespace uberfix
