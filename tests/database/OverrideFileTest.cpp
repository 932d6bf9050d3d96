#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dalmor/DalmorOverride.h"
#include "database/DbFixtures.h"
#include "kestrin/KestrinOverride.h"
#include "platform/debugout.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "support/AssertRecorder.h"
#include "support/TrustedFolder.h"
#include "zemvi_encap/swath_mgr/swathcut/dbcheck.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/medspeed.h"

namespace {

using dbwrite::Module;
using fixtures::Bytes;

TEST(ModelDatabases, EveryModelOpensWithCoherentHeads) {
    AssertRecorder checks;
    const DatabaseProfile& db = *OrvelEngineProfile().database;
    ASSERT_EQ(db.modelTable.size(), 6u);
    for (int model = 0; model < 6; ++model) {
        SCOPED_TRACE(model);
        DatFileSet set = DatFileSet::ForModel(OrvelEngineProfile(), model);
        const ModelRecord& record = db.modelTable[static_cast<std::size_t>(model)];
        EXPECT_TRUE(set.PrimaryTable().Present());
        EXPECT_EQ(set.AlternateTable().Present(), record.alternateDatabase != 0);
        EXPECT_FALSE(set.OverridePresent());
        CPrintModeConfig config("sorvalen.cfg", &set);
        ASSERT_TRUE(config.HasFeatures());
        const int native = config.GetNativeVerticalResolution();
        EXPECT_TRUE(native == 1200 || native == 2400);
        for (int p = 0; p < 6; ++p) {
            // A plane the model offsets sideways is a plane with pens.
            if (record.planeOffsets[static_cast<std::size_t>(p)] != 0) {
                EXPECT_GT(config.GetPlanePenCount(p), 0) << p;
            }
            if (config.GetPlanePenCount(p) != 0) {
                EXPECT_EQ(native % config.GetPlaneResolution(p), 0) << p;
            }
        }
        if (record.alternateDatabase != 0) {
            set.SetAlternateDatabaseFlag(2);
            EXPECT_TRUE(CPrintModeConfig("sorvalen.cfg", &set).HasFeatures());
        }
    }
    for (const EngineProfile* profile : {&KestrinEngineProfile(), &DalmorEngineProfile()}) {
        DatFileSet set = DatFileSet::ForModel(*profile, 0);
        EXPECT_TRUE(set.PrimaryTable().Present());
        EXPECT_EQ(set.AlternateTable().Present(), profile == &KestrinEngineProfile());
        EXPECT_FALSE(set.OverridePresent());  // no file at the default path here
        EXPECT_TRUE(CPrintModeConfig("sorvalen.cfg", &set).HasFeatures());
    }
    EXPECT_TRUE(checks.Messages().empty());

    DatFileSet unknown = DatFileSet::ForModel(OrvelEngineProfile(), 6);
    EXPECT_TRUE(checks.Fired("doh! unknown printer model"));
    EXPECT_FALSE(unknown.PrimaryTable().Present());
    EXPECT_FALSE(CPrintModeConfig("sorvalen.cfg", &unknown).HasFeatures());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Points a module's override path setting at a file of the test's own, in a
// folder the files service trusts, for the test's lifetime.
class OverridePath {
public:
    OverridePath(OverrideFile& setting, const std::string& tag)
        : setting_(setting), saved_(setting.Path()), name_("zemvi-override-" + tag + ".dll") {
        setting_.SetPath(folder_.Path(name_));
    }
    ~OverridePath() { setting_.SetPath(saved_); }
    void Write(const Bytes& bytes) const { folder_.Write(name_, bytes); }

private:
    TrustedFolder folder_;
    OverrideFile& setting_;
    std::string saved_;
    std::string name_;
};

struct ModuleCase {
    Module module;
    OverrideFile& (*setting)();
    const EngineProfile& (*profile)();
    std::uint32_t nameId;  // the override's one print mode
    std::size_t countAt, sizeAt, directoryAt;
};

const ModuleCase kModules[] = {
    {Module::Kestrin, KestrinOverrideFile, KestrinEngineProfile, 8 * 3 + 72 * 2 + 1, 8, 10, 12},
    {Module::Dalmor, DalmorOverrideFile, DalmorEngineProfile, 4 * 3 + 28 * 2 + 1, 0, 2, 4},
};

void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b.at(at) = static_cast<std::uint8_t>(v);
    b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, static_cast<std::uint16_t>(v));
    Put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

TEST(OverrideFile, ValidFileReplacesTheCompiledInDatabases) {
    for (const ModuleCase& m : kModules) {
        SCOPED_TRACE(dbwrite::ModuleName(m.module));
        OverridePath path(m.setting(), "valid");
        const dbwrite::BuiltDatabase db = fixtures::Build(m.module, {{m.nameId, 9}});
        path.Write(db.bytes);
        DatFileSet set = DatFileSet::ForModel(m.profile(), 0);
        ASSERT_TRUE(set.OverridePresent());
        CPrintModeConfig config("sorvalen.cfg", &set);
        ASSERT_TRUE(config.HasFeatures());
        // The file holds one mode, and every key finds it.
        EXPECT_EQ(config.FindDatResource(0, 3, 2, 0, 0), 1);
        EXPECT_EQ(fixtures::NameIdOf(set.CurrentCursor()->entry), m.nameId);
        EXPECT_EQ(config.FindDatResource(1, 0, 0, 0, 0), 1);
        EXPECT_EQ(fixtures::NameIdOf(set.CurrentCursor()->entry), m.nameId);
    }
}

TEST(OverrideFile, InvalidFilesAreIgnoredWhole) {
    using Spoil = std::function<void(Bytes&, const dbwrite::BuiltDatabase&, const ModuleCase&)>;
    struct Case {
        const char* what;
        Spoil spoil;
    };
    auto pairAt = [](const dbwrite::BuiltDatabase& db, const char* table) { return db.tablesStart + db.SubTableOffset(table) + 4; };
    auto features = [](const dbwrite::BuiltDatabase& db) { return db.RecordOf("common", 1).offset; };
    // An aligned offset from `from` to the last eight bytes of the file.
    auto lastWord = [](const Bytes& b, std::size_t from) {
        return static_cast<std::uint32_t>((b.size() - 8 - from) & ~std::size_t{3});
    };
    const Case cases[] = {
        {"empty", [](Bytes& b, auto&, auto&) { b.clear(); }},
        {"shorter than the header", [](Bytes& b, auto&, const ModuleCase& m) { b.resize(m.sizeAt + 1); }},
        {"header only", [](Bytes& b, auto&, const ModuleCase& m) { b.resize(m.directoryAt); }},
        {"directory cut short", [](Bytes& b, auto&, const ModuleCase& m) { b.resize(m.directoryAt + 28 + 10); }},
        {"tables cut short", [](Bytes& b, const dbwrite::BuiltDatabase& db, auto&) { b.resize(db.tablesStart + 6); }},
        {"huge entry count", [](Bytes& b, auto&, const ModuleCase& m) { Put16(b, m.countAt, 0x7FFF); }},
        {"entry count all ones", [](Bytes& b, auto&, const ModuleCase& m) { Put16(b, m.countAt, 0xFFFF); }},
        {"entry count 0", [](Bytes& b, auto&, const ModuleCase& m) { Put16(b, m.countAt, 0); }},
        {"entry size 0", [](Bytes& b, auto&, const ModuleCase& m) { Put16(b, m.sizeAt, 0); }},
        {"entry size 1", [](Bytes& b, auto&, const ModuleCase& m) { Put16(b, m.sizeAt, 1); }},
        {"entry size 26", [](Bytes& b, auto&, const ModuleCase& m) { Put16(b, m.sizeAt, 26); }},
        {"entry size 30", [](Bytes& b, auto&, const ModuleCase& m) { Put16(b, m.sizeAt, 30); }},
        {"entry size 32", [](Bytes& b, auto&, const ModuleCase& m) { Put16(b, m.sizeAt, 32); }},
        {"entry size 4096", [](Bytes& b, auto&, const ModuleCase& m) { Put16(b, m.sizeAt, 4096); }},
        {"slot offset past the end", [](Bytes& b, auto&, const ModuleCase& m) { Put32(b, m.directoryAt + 28 + 4, 0x00100000); }},
        {"slot offset negative", [](Bytes& b, auto&, const ModuleCase& m) { Put32(b, m.directoryAt + 28 + 8, 0xFFFFFFF8u); }},
        {"huge element count", [](Bytes& b, const dbwrite::BuiltDatabase& db, auto&) { Put32(b, db.tablesStart, 0x10000000); }},
        {"record offset past the end",
         [&](Bytes& b, const dbwrite::BuiltDatabase& db, auto&) { Put32(b, pairAt(db, "common") + 4, 0xFFFFFF00u); }},
        {"misaligned record",
         [&](Bytes& b, const dbwrite::BuiltDatabase& db, auto&) { Put32(b, pairAt(db, "common") + 4, b[pairAt(db, "common") + 4] + 1u); }},
        {"Features record running past the end",
         [&](Bytes& b, const dbwrite::BuiltDatabase& db, auto&) {
             Put32(b, pairAt(db, "common") + 4, lastWord(b, db.tablesStart));
         }},
        {"MediaSpeed record running past the end",
         [&](Bytes& b, const dbwrite::BuiltDatabase& db, auto&) {
             const std::size_t table = db.tablesStart + db.SubTableOffset("ms9");
             Put32(b, table + 8, lastWord(b, table));
         }},
        {"no Features record", [&](Bytes& b, const dbwrite::BuiltDatabase& db, auto&) { Put32(b, pairAt(db, "common"), 2); }},
        // The print mode would read the Features bytes as its own record.
        {"MediaSpeed slot on the common sub-table", [](Bytes& b, auto&, const ModuleCase& m) { Put32(b, m.directoryAt + 28 + 4, 0); }},
        {"Quo or PenTemp slot on the common sub-table", [](Bytes& b, auto&, const ModuleCase& m) { Put32(b, m.directoryAt + 28 + 8, 0); }},
        // Both layouts keep the native resolutions at bytes 0 and 2 and the
        // first nozzles per inch at byte 4 of the Features record.
        {"native resolution 1234",
         [&](Bytes& b, const dbwrite::BuiltDatabase& db, auto&) {
             Put16(b, features(db), 1234);
             Put16(b, features(db) + 2, 1234);
         }},
        {"4800 nozzles per inch: pitch 0", [&](Bytes& b, const dbwrite::BuiltDatabase& db, auto&) { Put16(b, features(db) + 4, 4800); }},
        {"nozzles per inch that do not divide the native resolution",
         [&](Bytes& b, const dbwrite::BuiltDatabase& db, auto&) { Put16(b, features(db) + 4, 700); }},
        {"no print mode", [](Bytes& b, auto&, const ModuleCase& m) { Put32(b, m.directoryAt + 28, 0); }},
        {"first entry a print mode", [](Bytes& b, auto&, const ModuleCase& m) { Put32(b, m.directoryAt, 5); }},
        {"overlapping sub-tables",
         [&](Bytes& b, const dbwrite::BuiltDatabase& db, const ModuleCase& m) {
             // The Quo or Dotmap slot starts one pair into the MediaSpeed sub-table.
             Put32(b, m.directoryAt + 28 + 4 + 4 * 5, static_cast<std::uint32_t>(db.SubTableOffset("ms9") + 8));
         }},
        {"not the module's layout", [](Bytes& b, auto&, const ModuleCase& m) {
             if (m.module == Module::Kestrin) {
                 b[0] = 'X';
             } else {
                 b.insert(b.begin(), {'T', 'D', 'N', 'G', 0x15, 0x02, 0, 0});
             }
         }},
    };
    for (const ModuleCase& m : kModules) {
        const dbwrite::BuiltDatabase db = fixtures::Build(m.module, {{m.nameId, 9}});
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << dbwrite::ModuleName(m.module) << ": " << c.what);
            Bytes bytes = db.bytes;
            c.spoil(bytes, db, m);
            ASSERT_NE(bytes, db.bytes);
            OverridePath path(m.setting(), "bad");
            path.Write(bytes);
            DatFileSet set = DatFileSet::ForModel(m.profile(), 0);
            EXPECT_FALSE(set.OverridePresent());
            EXPECT_TRUE(set.PrimaryTable().Present());
            EXPECT_TRUE(CPrintModeConfig("sorvalen.cfg", &set).HasFeatures());  // the compiled-in heads
        }
    }
}

// A dalmor image of `entries` directory entries over one run of words (word
// i is `word(i)`): entry e points all its slots `shift(e)` bytes into the
// run.  The common sub-table and its Features record come first.
Bytes LongRunImage(std::size_t entries, std::size_t runWords, const std::function<std::uint32_t(std::size_t)>& word,
                   const std::function<std::size_t(std::size_t)>& shift) {
    const std::size_t tables = 4 + 28 * entries;
    const std::size_t run = 28;  // behind the common sub-table (12 bytes + Features)
    Bytes image(tables + run + 4 * runWords);
    Put16(image, 0, static_cast<std::uint16_t>(entries));
    Put16(image, 2, 28);
    Put32(image, tables, 1);  // common: key 1, the Features record
    Put32(image, tables + 4, 1);
    Put32(image, tables + 8, 12);
    const std::uint16_t features[] = {1200, 1200, 1200, 300, 300, 2, 1, 1};
    for (std::size_t i = 0; i < 8; ++i) Put16(image, tables + 12 + 2 * i, features[i]);
    for (std::size_t i = 0; i < runWords; ++i) Put32(image, tables + run + 4 * i, word(i));
    for (std::size_t e = 1; e < entries; ++e) {
        const std::size_t at = 4 + 28 * e;
        Put32(image, at, static_cast<std::uint32_t>(e));
        for (std::size_t slot = 0; slot < 6; ++slot) Put32(image, at + 4 + 4 * slot, static_cast<std::uint32_t>(run + shift(e)));
    }
    return image;
}

// The whole-file check reads each sub-table byte at most once, whatever the
// directory points at: its work is bounded by the size of the tables region.
TEST(OverrideFile, TheCheckReadsEachSubTableByteOnce) {
    // One sub-table of a million pairs (keys past the fixed-size records,
    // all on one record behind them).
    constexpr std::uint32_t kPairs = 1000000;
    auto sharedTable = [](std::size_t i) -> std::uint32_t {
        if (i == 0) return kPairs;
        if (i > 2 * kPairs) return 0;
        return i % 2 == 1 ? static_cast<std::uint32_t>(i / 2 + 3) : 4 + 8 * kPairs;
    };
    // A run of one repeated word W: read from any word of it, a sub-table
    // holds W pairs {W, W} (a record W bytes on) that fit in the run, so every
    // start inside the first half looks like a whole sub-table.  Sub-tables
    // that start there overlap, and walking each of them reads the run again.
    constexpr std::uint32_t kWord = 50000;
    auto repeated = [](std::size_t) { return kWord; };
    struct Case {
        const char* what;
        std::size_t entries, runWords;
        std::function<std::uint32_t(std::size_t)> word;
        std::function<std::size_t(std::size_t)> shift;
        bool valid;
    };
    const Case cases[] = {
        {"entries sharing one sub-table", 60000, 2 * kPairs + 2, sharedTable, [](std::size_t) { return std::size_t{0}; }, true},
        {"sub-tables one word apart in one run", 2000, 4 * kWord, repeated, [](std::size_t e) { return 4 * (e - 1); }, false},
        {"sub-tables one pair apart in one run", 2000, 4 * kWord, repeated, [](std::size_t e) { return 8 * (e - 1); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto image = std::make_shared<const Bytes>(LongRunImage(c.entries, c.runWords, c.word, c.shift));
        const auto table = OpenDatTable(*image, DatLayout::Bare);
        ASSERT_TRUE(table);
        const DatabaseCheck check = CheckDatabase(*table, *DalmorEngineProfile().database, true);
        EXPECT_EQ(check.ok, c.valid) << check.problem;
        EXPECT_LE(check.subTableBytesRead, table->Tables().Size());
        DatFileSet set(DalmorEngineProfile(), std::nullopt);
        EXPECT_EQ(set.SetOverride(image), c.valid);
    }
}

// A FIFO at the override path would block an ordinary open until a writer
// comes; a device or a folder is no database either.
TEST(OverrideFile, OnlyARegularFileIsRead) {
    OverridePath path(KestrinOverrideFile(), "special");
    const std::string fifo = KestrinOverrideFile().Path();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto pending = std::async(std::launch::async, [] { return DatFileSet::ForModel(KestrinEngineProfile(), 0).OverridePresent(); });
    if (pending.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Let the blocked open go on so that the test ends.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        FAIL() << "reading the override path waited on a FIFO";
    }
    EXPECT_FALSE(pending.get());
    std::remove(fifo.c_str());

    for (const char* special : {"/dev/zero", "/dev/null", "/"}) {
        SCOPED_TRACE(special);
        KestrinOverrideFile().SetPath(special);
        EXPECT_EQ(LoadKestrinOverride(), nullptr);
        EXPECT_FALSE(DatFileSet::ForModel(KestrinEngineProfile(), 0).OverridePresent());
    }
}

TEST(OverrideFile, DroppingTheOverrideForgetsTheModeChosenFromIt) {
    const Bytes primary = fixtures::Build(Module::Kestrin, {{33, 1}}).bytes;
    DatFileSet set = fixtures::SetOver(Module::Kestrin, primary);
    ASSERT_TRUE(set.SetOverride(std::make_shared<const Bytes>(fixtures::Build(Module::Kestrin, {{169, 9}}).bytes)));
    CPrintModeConfig config("sorvalen.cfg", &set);
    ASSERT_EQ(config.FindDatResource(0, 3, 2, 0, 0), 1);
    set.ClearOverride();  // the file's bytes are freed here
    EXPECT_FALSE(config.HasPrintMode());
    AssertRecorder checks;
    EXPECT_FALSE(CMediaSpeedDescriptor("", &set).HasMediaSpeedRecord());
    EXPECT_EQ(config.FindDatResource(0, 4, 0, 0, 0), 1);  // NameID 33 of the compiled-in database
}

TEST(OverrideFile, MissingFileMeansNoOverride) {
    OverridePath path(KestrinOverrideFile(), "missing");
    EXPECT_EQ(LoadKestrinOverride(), nullptr);
    KestrinOverrideFile().SetPath("");
    EXPECT_EQ(LoadKestrinOverride(), nullptr);
    EXPECT_FALSE(DatFileSet::ForModel(KestrinEngineProfile(), 0).OverridePresent());
}

// Only a file that no ordinary account can have put there, or changed, is
// read: the file and its folder owned by the trusted owner (root outside the
// tests, this test's user here), neither writable by group or others, neither
// a link.  A file that is not there is no refusal.
TEST(ProtectedFile, OnlyTheTrustedOwnersUnwritableFilesAreRead) {
    namespace fs = std::filesystem;
    const Bytes content = {'Z', 0, '\r', '\n', 7};
    struct Case {
        const char* what;
        // Readies the folder (a private folder, mode 0700, holding "good",
        // mode 0644, with `content`); returns the path to read.
        std::function<std::string(const TrustedFolder&)> setUp;
        const char* refusal;  // nullptr: read; "": not there, nothing said
    };
    auto mode = [](const std::string& path, unsigned bits) { fs::permissions(path, fs::perms(bits)); };
    const Case cases[] = {
        {"the owner's own file", [](const TrustedFolder& f) { return f.Path("good"); }, nullptr},
        {"the folder readable and searchable by all",
         [&](const TrustedFolder& f) {
             mode(f.Folder(), 0755);
             return f.Path("good");
         },
         nullptr},
        {"no file", [](const TrustedFolder& f) { return f.Path("missing"); }, ""},
        {"no folder", [](const TrustedFolder& f) { return f.Path("missing/good"); }, ""},
        {"another owner",
         [](const TrustedFolder& f) {
             win::SetTrustedFileOwner(static_cast<std::uint32_t>(::getuid()) + 1);
             return f.Path("good");
         },
         "the folder is not owned by the trusted owner"},
        {"a folder the group may write",
         [&](const TrustedFolder& f) {
             mode(f.Folder(), 0770);
             return f.Path("good");
         },
         "the folder may be written by group or others"},
        // Where anyone may make a folder or a file, as at the root of a drive.
        {"a folder anyone may write, sticky or not",
         [&](const TrustedFolder& f) {
             mode(f.Folder(), 01777);
             return f.Path("good");
         },
         "the folder may be written by group or others"},
        {"a file the group may write",
         [&](const TrustedFolder& f) {
             mode(f.Path("good"), 0664);
             return f.Path("good");
         },
         "the file may be written by group or others"},
        {"a file anyone may write",
         [&](const TrustedFolder& f) {
             mode(f.Path("good"), 0646);
             return f.Path("good");
         },
         "the file may be written by group or others"},
        {"a link to the good file",
         [](const TrustedFolder& f) {
             fs::create_symlink(f.Path("good"), f.Path("link"));
             return f.Path("link");
         },
         "the file is a link"},
        {"a folder that is a link to the good folder",
         [](const TrustedFolder& f) {
             fs::create_directory_symlink(f.Folder(), f.Folder() + "-link");
             return f.Folder() + "-link/good";
         },
         "the folder is a link or no folder"},
        {"a folder", [](const TrustedFolder& f) {
             fs::create_directory(f.Path("sub"));
             return f.Path("sub");
         },
         "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TrustedFolder folder;
        folder.Write("good", content);
        const std::string path = c.setUp(folder);
        const win::ProtectedFile read = win::ReadProtectedFile(path, 1024);
        if (c.refusal == nullptr) {
            ASSERT_NE(read.bytes, nullptr) << read.refusal;
            EXPECT_EQ(*read.bytes, content);
            EXPECT_EQ(read.refusal, "");
        } else {
            EXPECT_EQ(read.bytes, nullptr);
            EXPECT_EQ(read.refusal, c.refusal);
        }
        fs::remove(folder.Folder() + "-link");
    }
}

// An override that is not the system's alone is ignored as if there were
// none, and the debug output says which file and why.
TEST(OverrideFile, AFileOrdinaryAccountsCouldHaveWrittenIsIgnoredAndSaidSo) {
    for (const ModuleCase& m : kModules) {
        SCOPED_TRACE(dbwrite::ModuleName(m.module));
        OverridePath path(m.setting(), "open");
        path.Write(fixtures::Build(m.module, {{m.nameId, 9}}).bytes);
        ASSERT_TRUE(DatFileSet::ForModel(m.profile(), 0).OverridePresent());
        std::filesystem::permissions(std::filesystem::path(m.setting().Path()).parent_path(), std::filesystem::perms(0777));
        win::DebugOutput::Take();
        DatFileSet set = DatFileSet::ForModel(m.profile(), 0);
        EXPECT_FALSE(set.OverridePresent());
        EXPECT_TRUE(set.PrimaryTable().Present());
        CPrintModeConfig config("sorvalen.cfg", &set);
        EXPECT_TRUE(config.HasFeatures());  // the compiled-in heads
        const std::vector<std::string> said = win::DebugOutput::Take();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0], "override database " + m.setting().Path() +
                               " ignored: the folder may be written by group or others\n");
    }
}

TEST(OverrideFile, DefaultPathsAreTheModulesFixedPaths) {
    EXPECT_EQ(KestrinOverrideFile().Path(), "c:\\fennix\\firmware.dll");
    EXPECT_EQ(DalmorOverrideFile().Path(), "c:\\dalmor\\firmware.dll");
    // A drive path never names a file of that odd name in the working directory.
    const std::string local = (std::filesystem::current_path() / KestrinOverrideFile().Path()).string();
    WriteFile(local, fixtures::Build(Module::Kestrin, {{9, 1}}).bytes);
    EXPECT_EQ(LoadKestrinOverride(), nullptr);
    EXPECT_FALSE(DatFileSet::ForModel(KestrinEngineProfile(), 0).OverridePresent());
    std::remove(local.c_str());
}

TEST(OverrideFile, FixedPathsAreFoundUnderTheDriveRoot) {
    const TrustedFolder drive;
    const std::filesystem::path root = drive.Path("drive");
    const std::string previousRoot = win::DriveRoot();
    win::SetDriveRoot(root.string());
    EXPECT_EQ(win::LocalPath("C:\\fennix\\firmware.dll"), (root / "c/fennix/firmware.dll").string());
    for (const ModuleCase& m : kModules) {
        SCOPED_TRACE(dbwrite::ModuleName(m.module));
        const std::filesystem::path file = win::LocalPath(m.setting().Path());
        std::filesystem::create_directories(file.parent_path());
        std::filesystem::permissions(file.parent_path(), std::filesystem::perms(0755));
        EXPECT_FALSE(DatFileSet::ForModel(m.profile(), 0).OverridePresent());
        WriteFile(file.string(), fixtures::Build(m.module, {{m.nameId, 9}}).bytes);
        std::filesystem::permissions(file, std::filesystem::perms(0644));
        EXPECT_TRUE(DatFileSet::ForModel(m.profile(), 0).OverridePresent());
    }
    win::SetDriveRoot(previousRoot);
}

}  // namespace
