// The database compiled into dalmormod: every key the host can ask for finds
// a print mode, every mode builds its machine and plane shinglers through
// the module's own path with no failed check, and every mode prints a page:
// each data row of each pen under as many sweeps as the mode has passes,
// their masks firing each dot once, and the machine ending with the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dalmor/CDalmorSwathCutter.h"
#include "dalmor/DalmorJobSetup.h"
#include "DalmorKeys.h"
#include "dalmor/db/DalmorDatabases.h"
#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/dbdir.h"
#include "zemvi_encap/swath_mgr/swathcut/dotmprec.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"
#include "zemvi_encap/swath_mgr/swathcut/plnmask.h"
#include "zemvi_encap/swath_mgr/swathcut/pmcheck.h"
#include "zemvi_encap/swath_mgr/swathcut/ris.h"
#include "zemvi_encap/swath_mgr/swathcut/sweep.h"


namespace {

constexpr int kVariants = 4, kMedia = 7, kQualities = 5, kKinds = 5;

std::string Describe(const Key& k) {
    return "variant " + std::to_string(k.variant) + " media " + std::to_string(k.media) + " quality " +
           std::to_string(k.quality) + " kind " + std::to_string(k.kind);
}

// The print modes: one directory entry for each distinct set of sub-tables.
std::map<std::vector<std::int32_t>, std::uint32_t> DistinctModes() {
    const DatTable table = CompiledInDirectory();
    std::map<std::vector<std::int32_t>, std::uint32_t> modes;
    for (std::int32_t i = 1; i < table.entryCount; ++i) {
        const DbView entry = table.Entry(i);
        std::vector<std::int32_t> slots;
        for (std::size_t s = 0; s < 6; ++s) slots.push_back(entry.I32(4 + 4 * s));
        modes.emplace(slots, entry.U32(0));
    }
    return modes;
}

struct Database {
    DatFileSet files = DatFileSet::ForModel(DalmorEngineProfile(), 0);
    CPrintModeConfig config{"sorvalen.cfg", &files};
};

TEST(DalmorDatabase, EveryKeyTheHostCanAskForFindsAPrintMode) {
    Database db;
    ASSERT_TRUE(db.config.HasFeatures());
    std::set<std::uint32_t> keys;
    for (int v = 0; v < kVariants; ++v) {
        for (int m = 0; m < kMedia; ++m) {
            for (int q = 0; q < kQualities; ++q) {
                for (int k = 0; k < kKinds; ++k) {
                    EXPECT_EQ(db.config.FindDatResource(v, m, q, k, 0), 1) << Describe({v, m, q, k});
                    keys.insert(NameIdOf({v, m, q, k}));
                }
            }
        }
    }
    // The directory holds exactly those keys, each once, behind entry 0.
    const DatTable table = CompiledInDirectory();
    std::multiset<std::uint32_t> ids;
    for (std::int32_t i = 1; i < table.entryCount; ++i) ids.insert(table.Entry(i).U32(0));
    EXPECT_EQ(ids, std::multiset<std::uint32_t>(keys.begin(), keys.end()));
    EXPECT_EQ(keys.size(), 700u);
    // Six media groups of their own records (plain and bond paper, coated
    // paper, satin and glossy photo paper, films, transparencies), each
    // with black alone in one pass (one direction - on photo media with dot
    // maps -, both directions, fast), two passes (one direction - on photo
    // media copies with dot maps -, both), the shifting black copy mode
    // and smart passes (machine 4); black and colour in one pass on machine
    // 2 (colour faxes; at quality 4 in smart passes on machine 4, of both
    // pens on paper and photo media, of colour on films); on paper and films
    // black and colour in one and two passes, on films also in separate
    // sweeps (machine 3); on photo media, where every quality prints with
    // the photo pen, one and two passes, the finest with dot maps, and three
    // modes of separate sweeps.
    EXPECT_EQ(DistinctModes().size(), 78u);
}

TEST(DalmorDatabase, TheWholeDatabaseCheckFindsNoFault) {
    const auto faults = CheckPrintModes(CompiledInDirectory(), DalmorEngineProfile());
    for (const PrintModeFault& f : faults) ADD_FAILURE() << "NameID " << f.nameId << ": " << f.what;
}

// A cutter for the key, made as the page set-up makes it, for a page of
// `rows` rows at `resolution` dpi.
std::unique_ptr<CDalmorSwathCutter> CutterFor(const Key& k, CPrintModeConfig& config, std::int32_t rows,
                                              std::int32_t resolution = 600) {
    return std::make_unique<CDalmorSwathCutter>(
        k.variant, k.media, k.quality, CDalmorSwathCutter::PackGeometry(600, resolution, rows, 5100, 0, 0, 0, 0),
        k.kind, 0, 0, &config);
}

TEST(DalmorDatabase, EveryEntryBuildsItsMachineAndShinglersWithNoFailedCheck) {
    const DatTable table = CompiledInDirectory();
    for (std::int32_t i = 1; i < table.entryCount; ++i) {
        const Key key = KeyOf(table.Entry(i).U32(0));
        SCOPED_TRACE(Describe(key));
        Database db;
        AssertRecorder checks;
        const auto cutter = CutterFor(key, db.config, 6600);
        ASSERT_TRUE(cutter->HasMachine());
        // Format 1 with every pen of the mode, format 2 black alone.
        ASSERT_EQ(cutter->FormatCount(), 2);
        for (const std::string& m : checks.Messages()) ADD_FAILURE() << m;
    }
}

// The page set-up copies each mode's media and pen-temperature records and
// takes its pass count: plain paper at the finest quality in two passes,
// photo paper at normal quality in one, warmer; coated paper, glossy photo
// paper and transparencies dry longer than the others of their groups.
TEST(DalmorDatabase, PageSetUpTakesTheModesRecordsAndPasses) {
    struct Case {
        std::int32_t media, qualityCode;
        int quality, passes;
        std::uint8_t mediaByte1;
        std::uint16_t dryTime;
        std::array<std::uint32_t, 3> temperatures;  // black, colour, photo
    };
    const Case cases[] = {{0, 2, 0, 2, 4, 0, {45000, 50000, 40000}},  {1, 2, 0, 2, 4, 0, {45000, 50000, 40000}},
                          {2, 2, 0, 2, 4, 20, {45000, 50000, 40000}}, {3, 0, 2, 1, 4, 30, {48000, 52000, 44000}},
                          {5, 0, 2, 1, 4, 45, {48000, 52000, 44000}}, {4, -1, 3, 1, 2, 60, {50000, 55000, 45000}},
                          {6, -1, 3, 1, 2, 90, {50000, 55000, 45000}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.media);
        Database db;
        PageInfo page{};
        page.kind = kPageInfoKind;
        page.horizontalResolution = 600;
        page.verticalResolution = 600;
        page.pageHeight = 6600;
        page.pageWidth = 5100;
        RasterFormat format{7, true};
        dalmor::JobSetupInputs inputs{};
        inputs.mediaCode = c.media;
        inputs.qualityCode = c.qualityCode;
        inputs.page = &page;
        inputs.format = &format;
        dalmor::CDalmorJobSetup setup;
        AssertRecorder checks;
        ASSERT_TRUE(setup.SetupPage(inputs, &db.files));
        for (const std::string& m : checks.Messages()) ADD_FAILURE() << m;
        EXPECT_EQ(setup.Quality(), c.quality);
        EXPECT_EQ(setup.PassCount(), c.passes);
        const dalmor::JobSetupValues& v = setup.Values();
        EXPECT_EQ(v.mediaByte1, c.mediaByte1);
        EXPECT_EQ(v.dryTime, c.dryTime);
        EXPECT_EQ(v.tableHeader, (std::array<std::uint16_t, 3>{15, 30, 0}));
        EXPECT_EQ(v.temperature[0], c.temperatures[0]);
        EXPECT_EQ(v.temperature[2], c.temperatures[1]);
        EXPECT_EQ(v.temperature[5], c.temperatures[2]);
        EXPECT_EQ(v.temperatureValue[0], 1);
        using Triple = std::array<std::uint8_t, 3>;
        EXPECT_EQ((Triple{v.limits[0][0], v.limits[1][0], v.limits[2][0]}), (Triple{40, 45, 65}));
        EXPECT_EQ((Triple{v.limits[0][4], v.limits[1][4], v.limits[2][4]}), (Triple{35, 40, 60}));
    }
}

// ---- A page through each mode ------------------------------------------------------------

struct RowRun {
    int rows;
    std::vector<int> planes;  // store planes with data: 0 black, 1 colour, 2 photo
};

// Black alone, every pen, a long blank stretch, colour and photo alone,
// every pen again up to the page end.
const std::vector<RowRun> kPage = {{90, {0}}, {61, {0, 1, 2}}, {700, {}}, {47, {1, 2}}, {9, {}}, {33, {0, 1, 2}}};

struct Printing {
    int sweeps = 0;
    std::array<int, 32> fired{};  // per mask column
};

// A pen's rows in one sweep, and the pen's place then.
struct PenWindow {
    std::int32_t position, first, last;
    bool smart;  // a smart pass: the pen printed its line set alone
};

struct PlayedPage {
    bool ended = false;
    std::vector<PenWindow> black;
    std::vector<PenWindow> colour;  // of the first colour pen
    std::set<std::vector<std::uint32_t>> compositions;  // the pen ids of each sweep, in order
    std::set<std::pair<std::uint32_t, std::uint32_t>> motions;  // each sweep's direction kind and carriage speed
    std::vector<std::string> checks;
    std::vector<std::string> faults;
    // Per plane, per page location: the sweeps that printed it and their dots.
    std::array<std::map<std::int32_t, Printing>, 3> printed;
    // Per plane: the page locations of its data rows.
    std::array<std::set<std::int32_t>, 3> data;
    int sweeps = 0;
};

// A stored mask's bit for nozzle row `row`, column `column`.
bool Fires(const PlaneMaskRecord& mask, std::uint32_t row, std::uint32_t column) {
    const std::uint8_t* set = mask.maskData;
    const std::uint32_t rows = set[0] | set[1] << 8;
    const std::uint32_t bytesPerRow = set[4] | set[5] << 8;
    const std::uint32_t r = row % rows;
    return (set[16 + r * bytesPerRow + column / 8] >> (7 - column % 8) & 1) != 0;
}

int PlaneOfPen(std::uint32_t penId) { return penId == 0 ? 0 : penId <= 3 ? 1 : 2; }

void Record(PlayedPage& page, const CSweep& sweep, const CPrintModeConfig& config, bool dotmaps) {
    SweepInfo info;
    sweep.GetInfo(info);
    ++page.sweeps;
    std::array<std::set<std::int32_t>, 3> rowsOfSweep;
    std::array<std::map<std::int32_t, std::set<std::uint32_t>>, 3> columnsOfSweep;
    std::vector<std::uint32_t> ids;
    for (std::uint32_t i = 0; i < info.penCount; ++i) ids.push_back(info.pens[i]->penId);
    page.compositions.insert(ids);
    page.motions.emplace(info.direction, info.carriageSpeed);
    for (std::uint32_t i = 0; i < info.penCount; ++i) {
        const SweepPen& pen = *info.pens[i];
        const int plane = PlaneOfPen(pen.penId);
        if (pen.planeMask == nullptr || pen.planeMask->maskData == nullptr) {
            page.faults.push_back("pen " + std::to_string(pen.penId) + " has no mask");
            continue;
        }
        if (plane == 0 && dotmaps && pen.dotmap == nullptr) page.faults.push_back("the black pen has no dot map");
        const PenWindow window{info.position, pen.range.first, pen.range.last, info.flag != 0};
        if (plane == 0) page.black.push_back(window);
        if (pen.penId == 1) page.colour.push_back(window);
        // Only the first pen of a plane stands for its rows: the others share them.
        if (pen.penId != 0 && pen.penId != 1 && pen.penId != 4) continue;
        const std::int32_t npi = plane == 0   ? config.GetBlackNpi()
                                 : plane == 1 ? config.GetColorNpi()
                                              : config.GetPhotoNpi();
        const std::int32_t pitch = config.GetNativeVerticalResolution() / npi;
        const LineRange& r = pen.range;
        // A nozzle serves the rows of its own page locations.
        for (std::int32_t loc = r.first; loc <= r.last; loc += std::max<std::int32_t>(r.step, 1)) {
            const auto nozzle =
                static_cast<std::uint32_t>(static_cast<std::int32_t>(pen.firstNozzle) + (loc - r.first) / pitch);
            for (std::int32_t at = loc; at < loc + pitch; ++at) {
                rowsOfSweep[static_cast<std::size_t>(plane)].insert(at);
                for (std::uint32_t c = 0; c < 32; ++c) {
                    if (Fires(*pen.planeMask, nozzle - 1 + pen.maskValue, c)) {
                        columnsOfSweep[static_cast<std::size_t>(plane)][at].insert(c);
                    }
                }
            }
        }
    }
    for (std::size_t p = 0; p < 3; ++p) {
        for (std::int32_t row : rowsOfSweep[p]) {
            Printing& printing = page.printed[p][row];
            ++printing.sweeps;
            for (std::uint32_t c : columnsOfSweep[p][row]) ++printing.fired[c];
        }
    }
}

// The page locations a row of the key's first raster format takes.
std::int32_t RowStepOf(const Key& key) {
    Database db;
    const auto cutter = CutterFor(key, db.config, 1000);
    const RasterStoreInfo* info = nullptr;
    if (cutter->SelectRasterFormat(cutter->Format(0).key, info) == nullptr) return 0;
    return cutter->GetStore()->GetRowStep();
}

PlayedPage Play(const Key& key, bool dotmaps, const std::vector<RowRun>& runs = kPage) {
    PlayedPage page;
    Database db;
    AssertRecorder checks;
    // Page length in 1200-dpi rows (page locations).
    std::int32_t rows = 0;
    for (const RowRun& run : runs) rows += run.rows * RowStepOf(key);
    const auto cutter = CutterFor(key, db.config, rows, 1200);
    const std::array<std::int32_t, 6> counters = {-620, -612, -612, 0, 0, 0};
    cutter->SetPlaneAdvanceCounters(counters);
    cutter->Restart();
    const RasterFormatKey format = cutter->Format(0).key;
    const RasterStoreInfo* info = nullptr;
    if (cutter->SelectRasterFormat(format, info) == nullptr) {
        page.faults.push_back("no raster format");
        return page;
    }
    const std::vector<std::uint8_t>& map = cutter->Format(0).planeMap;
    auto drain = [&] {
        for (int guard = 0; guard < 10000; ++guard) {
            std::unique_ptr<CSweep> sweep = cutter->GetNextSweep();
            if (sweep == nullptr) return;
            Record(page, *sweep, db.config, dotmaps);
            for (const LineRange& range : sweep->GetRanges()) {
                if (range.first <= range.last) cutter->FreeLines(range.plane, range);
            }
        }
        page.faults.push_back("the machine never stops handing out sweeps");
    };
    int inBand = 0;
    for (const RowRun& run : runs) {
        for (int r = 0; r < run.rows; ++r) {
            std::array<std::uint16_t, 8> values{};
            const std::int32_t position = cutter->GetStore()->GetPosition();
            const std::int32_t step = cutter->GetStore()->GetRowStep();
            for (std::size_t i = 0; i + 1 < map.size(); ++i) {
                if (std::count(run.planes.begin(), run.planes.end(), map[i]) == 0) continue;
                values[i] = 1;
                // A second black entry lies half a row lower.
                const bool halfRow = i == 1 && map[i] == 0;
                page.data[map[i]].insert(position + (halfRow ? step / 2 : 0));
            }
            static const char raster = 0;
            cutter->AddRaster(&raster, values);
            if (++inBand == 16) {
                drain();
                inBand = 0;
            }
        }
    }
    cutter->SetEndOfPage();
    drain();
    page.ended = cutter->Finished();
    page.checks = checks.Messages();
    return page;
}

TEST(DalmorDatabase, EveryModePrintsAPageWithItsPasses) {
    Database db;
    for (const auto& [slots, nameId] : DistinctModes()) {
        const Key key = KeyOf(nameId);
        SCOPED_TRACE(Describe(key));
        ASSERT_EQ(db.config.FindDatResource(key.variant, key.media, key.quality, key.kind, 0), 1);
        const auto cutter = CutterFor(key, db.config, 1000);
        ASSERT_TRUE(cutter->HasMachine());
        // The colour pens' selector: every mode has its masks.
        const int passes = cutter->GetPlaneShingleField(2);
        const bool dotmaps = slots[5] > 0;
        const PlayedPage page = Play(key, dotmaps);
        EXPECT_TRUE(page.ended);
        for (const std::string& m : page.checks) ADD_FAILURE() << "check: " << m;
        for (const std::string& f : page.faults) ADD_FAILURE() << f;
        EXPECT_GT(page.sweeps, 0);
        // Every data row of each pen the mode prints.
        int rows = 0;
        for (std::size_t plane = 0; plane < 3; ++plane) {
            for (std::int32_t loc : page.data[plane]) {
                ++rows;
                const auto found = page.printed[plane].find(loc);
                ASSERT_NE(found, page.printed[plane].end())
                    << "plane " << plane << " location " << loc << " not printed";
                EXPECT_EQ(found->second.sweeps, passes) << "plane " << plane << " location " << loc;
                for (std::size_t c = 0; c < 32; ++c) {
                    ASSERT_EQ(found->second.fired[c], 1) << "plane " << plane << " location " << loc << " column " << c;
                }
            }
        }
        EXPECT_GT(rows, 0);
    }
}

// A one-pass page that ended with no check or fault, every data row of
// every pen printed by one sweep.
void ExpectPrintedOnce(const PlayedPage& page) {
    EXPECT_TRUE(page.ended);
    for (const std::string& m : page.checks) ADD_FAILURE() << "check: " << m;
    for (const std::string& f : page.faults) ADD_FAILURE() << f;
    for (std::size_t plane = 0; plane < 3; ++plane) {
        for (std::int32_t loc : page.data[plane]) {
            const auto found = page.printed[plane].find(loc);
            ASSERT_NE(found, page.printed[plane].end()) << "plane " << plane << " location " << loc << " not printed";
            EXPECT_EQ(found->second.sweeps, 1) << "plane " << plane << " location " << loc;
        }
    }
}

// The black copy mode prints every row once with the whole black pen, its
// window 0, 2 and 4 nozzles below the pen's first nozzle pass by pass, the
// windows end to end, no row left for a pass that does not come; a blank
// stretch starts the cycle again.
TEST(DalmorDatabase, BlackCopiesShiftTheWindowPassByPass) {
    const Key key{0, 0, 2, 3};
    const std::vector<RowRun> runs = {{1800, {0}}, {900, {}}, {1200, {0}}};
    const PlayedPage page = Play(key, false, runs);
    ExpectPrintedOnce(page);
    EXPECT_EQ(page.data[0].size(), 3000u);
    // Each run's first sweep starts at its first data row; the full windows
    // after it take the shifts in turn from the second pass of the cycle.
    const std::int32_t shifts[] = {0, 2, 4};
    int runsSeen = 0;
    int pass = 0;
    for (std::size_t i = 0; i < page.black.size(); ++i) {
        const PenWindow& w = page.black[i];
        SCOPED_TRACE("sweep " + std::to_string(i));
        if (i == 0 || w.first != page.black[i - 1].last + 1) {
            ++runsSeen;
            pass = 0;
            continue;
        }
        pass = (pass + 1) % 3;
        EXPECT_EQ(w.first - w.position, shifts[pass]);
        const bool lastOfRun = i + 1 == page.black.size() || page.black[i + 1].first != w.last + 1;
        if (!lastOfRun) {
            EXPECT_EQ(w.last - w.first, 255);
        }
    }
    EXPECT_EQ(runsSeen, 2);
}

// The pens each mode's sweeps carry: one sweep of every pen the mode prints,
// or (machine 3) two sweeps a pass, each of its own pen groups.
TEST(DalmorDatabase, SweepsCarryTheModesPenGroups) {
    using Ids = std::vector<std::uint32_t>;
    struct Case {
        Key key;
        std::set<Ids> compositions;
    };
    const Ids k{0}, c{1, 2, 3}, p{4, 5, 6}, kc{1, 2, 3, 0}, kp{4, 5, 6, 0}, cp{1, 2, 3, 4, 5, 6};
    const Ids kcp{1, 2, 3, 4, 5, 6, 0};
    const Case cases[] = {
        {{0, 3, 2, 0}, {k, kcp, cp}},  // photo pen with the others in one sweep
        {{0, 0, 2, 0}, {k, kc, c}},    // black and colour in one sweep
        {{0, 4, 2, 0}, {k, c}},        // films: black, then colour
        {{0, 3, 3, 0}, {kp, k, p, c}}, // black and photo, then colour
        {{0, 3, 2, 4}, {k, cp}},       // black, then colour and photo
        {{0, 3, 1, 4}, {kc, c, k, p}}, // black and colour, then photo
        {{0, 0, 2, 1}, {k}},           // faxes: black alone
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(Describe(one.key));
        const PlayedPage page = Play(one.key, false);
        for (const std::string& m : page.checks) ADD_FAILURE() << "check: " << m;
        EXPECT_EQ(page.compositions, one.compositions);
    }
}

// Black alone at each quality: fine faxes and copies sweep in one direction
// (kind 2), slower (on photo media the finest copies from the dot map); the
// lowest qualities sweep both ways (kind 3) faster; each with its passes.
TEST(DalmorDatabase, BlackModesSweepInTheirDirectionAndSpeed) {
    struct Case {
        Key key;
        std::uint32_t direction, speed;
        int passes;
        bool dotmaps = false;
    };
    const Case cases[] = {
        {{0, 0, 0, 1}, 2, 12, 2},       {{0, 2, 1, 1}, 2, 16, 1},       {{0, 5, 1, 1}, 2, 16, 1, true},
        {{0, 3, 2, 1}, 3, 20, 1},       {{0, 5, 3, 1}, 3, 28, 1},       {{0, 6, 0, 3}, 2, 12, 2},
        {{0, 3, 0, 3}, 2, 12, 2, true}, {{0, 1, 1, 3}, 3, 16, 2},       {{0, 4, 3, 3}, 3, 20, 1},
        {{0, 2, 4, 3}, 3, 28, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.key));
        Database db;
        const auto cutter = CutterFor(c.key, db.config, 1000);
        EXPECT_EQ(cutter->GetPlaneShingleField(2), c.passes);
        const PlayedPage page = Play(c.key, c.dotmaps);
        for (const std::string& f : page.faults) ADD_FAILURE() << f;
        EXPECT_TRUE(page.ended);
        for (const std::string& m : page.checks) ADD_FAILURE() << "check: " << m;
        EXPECT_EQ(page.motions, (std::set<std::pair<std::uint32_t, std::uint32_t>>{{c.direction, c.speed}}));
    }
}

// Black faxes in smart passes: a run of text that a blank gap follows prints
// in one sweep of exactly its rows; a run longer than a pass prints in plain
// passes.  The run's last row comes under nozzle 256 (plain paper: the
// advance with its per-pass table; photo paper: the smart advance without
// swing) or, on films, swings up the window as smart passes follow each
// other.
TEST(DalmorDatabase, SmartPassesPrintEachShortRunInOneSweep) {
    struct Case {
        int media;
        std::vector<std::int32_t> lastNozzles;  // of the smart passes
    };
    const Case cases[] = {{0, {256, 256, 256, 256, 88}}, {3, {256, 256, 256, 256, 88}}, {4, {256, 256, 189, 92, 88}}};
    const std::vector<RowRun> runs = {{60, {}},  {100, {0}}, {200, {}}, {150, {0}}, {100, {}},
                                      {120, {0}}, {100, {}}, {90, {0}},  {300, {}}, {700, {0}},
                                      {100, {}},  {60, {0}}, {40, {}}};
    for (const Case& c : cases) {
        const Key key{0, c.media, 4, 1};
        SCOPED_TRACE(Describe(key));
        const PlayedPage page = Play(key, false, runs);
        ExpectPrintedOnce(page);
        // The short runs in smart passes, the last one already in the window
        // when its turn comes; the long run (1220..1919) in plain passes.
        std::vector<std::pair<std::int32_t, std::int32_t>> smart;
        std::vector<std::int32_t> lastNozzles;
        for (const PenWindow& w : page.black) {
            if (w.smart) {
                smart.emplace_back(w.first, w.last);
                lastNozzles.push_back(w.last - w.position + 1);
            } else {
                EXPECT_TRUE(w.first >= 1220 && w.last <= 1919) << w.first << ".." << w.last;
            }
        }
        using Rows = std::vector<std::pair<std::int32_t, std::int32_t>>;
        EXPECT_EQ(smart, (Rows{{60, 159}, {360, 509}, {610, 729}, {830, 919}, {2020, 2079}}));
        EXPECT_EQ(lastNozzles, c.lastNozzles);
    }
}

// Colour faxes in smart passes: a short run that a gap follows prints in
// one sweep, of both pens on plain and photo paper (its last black row
// brought under black nozzle 255, the last of the partition above nozzle
// 256), of colour alone on films where black is blank (its last row under
// colour nozzle 62); a long run prints in plain passes.
TEST(DalmorDatabase, ColourSmartPassesPrintEachShortRunInOneSweep) {
    using Rows = std::vector<std::pair<std::int32_t, std::int32_t>>;
    struct Case {
        int media;
        std::vector<int> planes;  // of the short runs
        Rows smart;               // rows of the watched pen's smart passes
    };
    const Case cases[] = {{0, {0, 1}, {{60, 158}, {360, 478}}},
                          {3, {0, 1}, {{60, 158}, {360, 478}}},
                          {4, {1}, {{60, 156}, {360, 476}}}};
    for (const Case& c : cases) {
        const Key key{0, c.media, 4, 2};
        SCOPED_TRACE(Describe(key));
        // Row times of 300 dpi: four page locations, two black rows.
        const std::vector<RowRun> runs = {{15, {}}, {25, c.planes}, {50, {}}, {30, c.planes},
                                          {50, {}}, {200, {0, 1}},  {30, {}}};
        const PlayedPage page = Play(key, false, runs);
        ExpectPrintedOnce(page);
        const bool black = c.planes.front() == 0;
        Rows smart;
        for (const PenWindow& w : black ? page.black : page.colour) {
            if (w.smart) {
                smart.emplace_back(w.first, w.last);
                EXPECT_EQ(black ? w.last - w.position + 1 : (w.last - w.position - 8) / 4 + 1, black ? 255 : 62);
            } else {
                EXPECT_TRUE(w.first >= 680 && w.last <= 1479) << w.first << ".." << w.last;
            }
        }
        EXPECT_EQ(smart, c.smart);
    }
}

}  // namespace
