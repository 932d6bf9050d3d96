// orvelmod's database 4 as written: every computed print mode sets up through
// the uber engine (description, engine core, passes, nozzles and advances, job
// parameters as page set-up gives them, memory plan) without a failed check,
// and model 2 reaches no other database.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <span>
#include <string>

#include "orvel/db/OrvelDatabases.h"
#include "support/AssertRecorder.h"
#include "uber/UberFixture.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/dbdir.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/upmd.h"

namespace {

constexpr int kModel = 2;  // the printer model orvelmod drives
constexpr int kDotmapSlot = 5;

const ModelRecord& ModelTwo() { return OrvelEngineProfile().database->modelTable[kModel]; }

// Whether some group's pixel cache (8 bytes a nozzle of each pen it prints,
// a column's extra bytes, per nozzle column) leaves the SRAM without room,
// beside the black pen's row of bytes.  Model 2's heads are sized so that
// black with all six colour pens fits page set-up's 24 KiB.
bool SomeGroupOutgrowsSram(const CUberEngine& e, const PrintJobParams& job) {
    const auto rows = [&e](int s) {
        const UberPlaneState& plane = e.Plane(e.slotPlane[static_cast<std::size_t>(s)]);
        return plane.nozzleCount / plane.unitsPerNozzle;
    };
    const std::int64_t free = std::int64_t{job.sramSize} * 8 - std::int64_t{rows(0)} * 8;
    for (int g = 0; g < uber::kGroups; ++g) {
        if (e.Group(g).installed == 0) continue;
        std::int64_t cache = 0;
        for (int s = 0; s < uber::kSlots; ++s) {
            if (e.Selector(g, s).active == 0) continue;
            const std::int64_t columns = e.Plane(e.slotPlane[static_cast<std::size_t>(s)]).columns;
            cache += ((rows(s) / columns + 7) / 8 * 8 * 64 + std::int64_t{job.pixelCacheExtra} * 8) * columns;
        }
        if (cache >= free) return true;
    }
    return false;
}

// What the printer is told must hold for every group and selector the mode
// prints with: advances on the data pitch and no shorter than the shortest
// advance, nozzle windows inside the pen, a pixel-expansion pattern.
void ExpectSoundGeometry(const CUberEngine& e) {
    const int least = e.minAdvance < 5 ? 4 : e.minAdvance;
    for (int g = 0; g < uber::kGroups; ++g) {
        const UberPenGroup& grp = e.Group(g);
        if (grp.installed == 0) continue;
        if (uber::kGroupPenSet[static_cast<std::size_t>(g)] == 1) {
            EXPECT_GE(grp.uniformAdvance, least) << "group " << g;
            EXPECT_EQ(grp.uniformAdvance % e.unitsPerDataRow, 0) << "group " << g;
        }
        for (int s = 0; s < uber::kSlots; ++s) {
            const UberSelector& sel = e.Selector(g, s);
            if (sel.active == 0) continue;
            const UberPlaneState& plane = e.Plane(e.slotPlane[static_cast<std::size_t>(s)]);
            const int nozzles = plane.nozzleCount / plane.unitsPerNozzle;
            EXPECT_GE(sel.firstNozzle, 1) << g << "/" << s;
            EXPECT_LE(sel.firstNozzle + sel.lastNozzleSpan - 1, nozzles) << g << "/" << s;
            EXPECT_NE(sel.expansionTable, nullptr) << g << "/" << s;
            EXPECT_LE(sel.subSweeps, 2) << g << "/" << s;
        }
    }
}

void NoteShapes(const UberFile& file, const CUberEngine& e, std::set<std::string>& shapes) {
    shapes.insert(std::to_string(file.blackBitDepth) + "-bit");
    shapes.insert(std::to_string(file.colorBitDepth) + "-bit");
    shapes.insert(std::to_string(file.colorDataResY) + " dpi");
    shapes.insert("machine " + std::to_string(file.stateMachineKind));
    if (file.nozzleReplacement != 0) shapes.insert("nozzle replacement");
    if (file.memoryOption != 0) shapes.insert("memory option");
    if (file.depletion != 0) shapes.insert("depletion");
    if (file.overloadSide != 0) shapes.insert("overload side");
    if (e.blackOnly != 0) shapes.insert("black only");
    if (e.colorOnly != 0) shapes.insert("colour only");
    for (const auto& plane : file.planes) {
        if (!plane) continue;
        shapes.insert(std::to_string(plane->passes) + (plane->passes == 1 ? " pass" : " passes"));
        if (plane->overlap != 0) shapes.insert("overlap");
        if (plane->sineAmplitude != 0) shapes.insert("sine");
        if (plane->staggerLength != 0) shapes.insert("stagger");
        if (plane->fullTaper != 0) shapes.insert("full taper");
        if (plane->subSweeps == 2) shapes.insert("2 sub-sweeps");
        if (plane->overloadPercent != 100) shapes.insert("overload");
        if (plane->speedCount > 1) shapes.insert("two speeds");
    }
}

struct Installed {
    const char* name;
    std::array<std::uint16_t, 6> planes;
};

TEST(AuthoredUberModes, EverySetsUpWithoutAFailedCheck) {
    DatFileSet files = DatFileSet::ForModel(OrvelEngineProfile(), kModel);
    const DatTable& table = files.PrimaryTable();
    ASSERT_TRUE(table.Present());
    // Page set-up's job: the top of the page as far below the pens as model 2's zone offset puts it.
    ASSERT_EQ(uberfix::StandardJob().vertAlign, ModelTwo().zoneOffset / 6);
    std::set<std::int32_t> uberModes;
    std::set<std::int32_t> resourceModes;
    std::set<std::string> shapes;
    // Pen set 2 (plane 2 with pens) and pen set 1 (without).
    for (const Installed& heads : {Installed{"all planes", {1, 1, 1, 0, 0, 0}}, Installed{"no plane 2", {1, 1, 0, 0, 0, 0}}}) {
        std::set<std::int32_t> seen;
        for (std::int32_t i = 1; i < table.entryCount; ++i) {
            const DbView entry = table.Entry(i);
            const std::int32_t dotmap = SlotOffset(entry, kDotmapSlot);
            if (EntryKey(entry) == 0) continue;
            if (dotmap == kNoSubTable) {
                resourceModes.insert(SlotOffset(entry, 2));
                continue;
            }
            if (!seen.insert(dotmap).second) continue;
            uberModes.insert(dotmap);
            SCOPED_TRACE(std::string(heads.name) + ", NameID " + std::to_string(EntryKey(entry)));
            files.ResourceCursor() = CursorRecord{table.Tables(), entry};
            CPrintModeConfig config("sorvalen.cfg", &files);
            config.SetPlanesInstalled(heads.planes);
            UPMD upmd("", &files);
            ASSERT_EQ(upmd.HasUberData(), 1);
            const PrintJobParams job = uberfix::StandardJob();
            const DerivedPrintParams derived;
            AssertRecorder checks;
            ASSERT_TRUE(upmd.BuildEngine(&config, &job, &derived));
            const CUberEngine* engine = upmd.Engine();
            ASSERT_NE(engine, nullptr);
            for (const std::string& message : checks.Messages()) ADD_FAILURE() << "failed check:" << message;
            EXPECT_FALSE(SomeGroupOutgrowsSram(*engine, job));
            ExpectSoundGeometry(*engine);
            // The machine the mode names is the one it runs: no group the
            // machine needs was dropped on the way.
            const int machine = upmd.GetStateMachineNumber();
            EXPECT_TRUE(machine == 1 || machine == 3 || machine == 4) << machine;
            const UberFile* file = upmd.GetUberFile();
            ASSERT_NE(file, nullptr);
            const int named = file->stateMachineKind;
            EXPECT_EQ(machine, named);
            NoteShapes(*file, *engine, shapes);
            int count = 0;
            EXPECT_NE(upmd.GetStoreInfo(count), nullptr);
            EXPECT_EQ(count, 6);
        }
    }
    files.ResourceCursor() = CursorRecord{};
    EXPECT_EQ(uberModes.size(), 39u);
    // The shapes the engine's steps branch on are all among the modes.
    for (const char* shape : {"1-bit", "2-bit", "1 pass", "2 passes", "3 passes", "4 passes", "6 passes", "8 passes",
                              "overlap", "sine", "stagger", "full taper", "2 sub-sweeps", "overload", "overload side",
                              "depletion", "nozzle replacement", "memory option", "machine 1", "machine 4",
                              "black only", "colour only", "two speeds", "300 dpi", "600 dpi", "1200 dpi"}) {
        EXPECT_TRUE(shapes.count(shape) != 0) << shape;
    }
    EXPECT_EQ(resourceModes.size(), 1u);
}

TEST(AuthoredUberModes, ModelTwoReachesDatabaseFourAlone) {
    EXPECT_EQ(ModelTwo().primaryDatabase, 4);
    EXPECT_EQ(ModelTwo().alternateDatabase, 0);
    const std::span<const std::uint8_t> four = OrvelDatabase(4);
    // Whatever key is searched, with either database flag of the job, the
    // entry found lies in database 4: databases 1, 2, 3, 5 and 6 are out of reach.
    for (int flag : {1, 2}) {
        DatFileSet files = DatFileSet::ForModel(OrvelEngineProfile(), kModel);
        files.SetAlternateDatabaseFlag(flag);
        EXPECT_FALSE(files.AlternateTable().Present());
        int found = 0;
        for (int n = 1; n <= 6; ++n) {
            const auto other = OpenDatTable(OrvelDatabase(n), DatLayout::Headed);
            ASSERT_TRUE(other) << n;
            for (std::int32_t i = 1; i < other->entryCount; ++i) {
                CursorRecord cursor;
                FindDatFileEntry(files, EntryKey(other->Entry(i)), cursor);
                if (!cursor.Found()) continue;
                ++found;
                EXPECT_GE(cursor.entry.Data(), four.data()) << "database " << n;
                EXPECT_LT(cursor.entry.Data(), four.data() + four.size()) << "database " << n;
            }
        }
        EXPECT_GT(found, 0);
    }
}

}  // namespace
