#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>

#include "database/DbFixtures.h"
#include "zemvi_encap/swath_mgr/swathcut/dbcheck.h"
#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/medspeed.h"
#include "zemvi_encap/swath_mgr/swathcut/quo.h"

namespace {

using dbwrite::Module;
using fixtures::Bytes;

// Every view a reader hands out must lie inside the image.
void ExpectInside(const DbView& view, const DbView& image) {
    if (view.Empty()) return;
    ASSERT_GE(view.Data(), image.Data());
    ASSERT_LE(view.Data() + view.Size(), image.Data() + image.Size());
}

// Drives every reader over one image; the sanitizer build catches any read
// outside it (the image is its own heap block of exactly its size).
void ReadEverything(Module module, const Bytes& image, std::mt19937& random) {
    const EngineProfile& profile = fixtures::ProfileOf(module);
    const auto table = OpenDatTable(image, fixtures::LayoutOf(module));
    std::vector<DatFileSet> sets;
    if (table) {
        ValidateDatabase(*table, *profile.database, false);
        sets.emplace_back(profile, table);
    }
    DatFileSet overridden(profile, std::nullopt);
    if (overridden.SetOverride(std::make_shared<const Bytes>(image))) {
        // A file that passed validation must read back whole: its Features.
        EXPECT_TRUE(CPrintModeConfig("sorvalen.cfg", &overridden).HasFeatures());
        sets.push_back(overridden);
    }
    for (DatFileSet& set : sets) {
        const DbView whole = set.OverridePresent() ? set.OverrideTable().image : set.PrimaryTable().image;
        CPrintModeConfig config("sorvalen.cfg", &set);
        const int media = static_cast<int>(random() % 10), quality = static_cast<int>(random() % 5);
        config.FindDatResource(static_cast<int>(random() % 3), media, quality, static_cast<int>(random() % 2), CPrintModeConfig::kProbePenSet);
        CResourceDescriptor reader("", &set);
        for (std::uint32_t key : {0u, 1u, 2u, 3u, static_cast<std::uint32_t>(random() & 0xFFFF)}) {
            ExpectInside(reader.Load(ResourceType::DirectoryEntry, key), whole);
            for (std::uint32_t type = 1; type <= 8; ++type) {
                for (std::uint32_t k = 0; k < 4; ++k) ExpectInside(reader.Load(static_cast<ResourceType>(type), k), whole);
            }
            for (const char* name : {"sorvalen_Features", "sorvalen_MediaSpeed", "_Quo", "_PenTemp", "sorvalen_Dotmap", "x"}) {
                ExpectInside(reader.Load(name, 1), whole);
            }
        }
        ExpectInside(reader.Load(ResourceType::DirectoryEntry, config.MakeNameId(0, media, quality, 0, 0)), whole);
        CMediaSpeedDescriptor speed("", &set);
        MediaSpeedRecord record;
        MediaDryTimeRecord dry;
        speed.GetMediaSpeedRecord(record);
        speed.GetMediaDryTimeRecord(dry);
        const auto speeds = speed.GetMediaSpeedTable();
        ExpectInside(speeds.entries, whole);
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < speeds.count; ++i) sum += speeds.entries.U32(8 * i);
        CQuoDescriptor quo("", &set);
        QuoBlock block;
        quo.GetBlock(block);
        (void)sum;
    }
}

void Mutate(Bytes& b, std::mt19937& random) {
    const int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits; ++e) {
        switch (random() % 5) {
            case 0:  // flip a byte
                if (!b.empty()) b[random() % b.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                break;
            case 1: {  // an edge value where a count or offset may be
                if (b.size() < 4) break;
                const std::uint32_t values[] = {0, 1, 0xFFFFFFFFu, 0x7FFFFFFF, 0x8000, static_cast<std::uint32_t>(b.size()),
                                                static_cast<std::uint32_t>(b.size() - 4), 0xFFFF, 28};
                const std::size_t at = (random() % (b.size() - 3)) & ~std::size_t{random() % 2 ? 3u : 0u};
                const std::uint32_t v = values[random() % std::size(values)];
                for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
                break;
            }
            case 2:  // cut
                b.resize(random() % (b.size() + 1));
                break;
            case 3:  // grow with noise
                for (int i = static_cast<int>(random() % 64); i > 0; --i) b.push_back(static_cast<std::uint8_t>(random()));
                break;
            default:  // a 16-bit header field
                if (b.size() >= 12) {
                    const std::size_t at = 2 * (random() % 6);
                    b[at] = static_cast<std::uint8_t>(random());
                    b[at + 1] = static_cast<std::uint8_t>(random() % 3 == 0 ? random() : 0);
                }
                break;
        }
    }
}

TEST(ReaderFuzz, MutatedAndRandomContainersStayInside) {
    AssertRecorder quiet;  // checks fire all the time here; they only need to be survived
    std::mt19937 random(20261217);
    int rounds = 0;
    for (Module module : {Module::Orvel, Module::Kestrin, Module::Dalmor}) {
        SCOPED_TRACE(dbwrite::ModuleName(module));
        // Each layout gets its own share of the bound, however slow the build.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        std::vector<fixtures::ModeDesc> modes;
        for (std::uint32_t id = 1; id < 200; id += 37) modes.push_back({id, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id % 3)});
        const Bytes seed = fixtures::Build(module, modes).bytes;
        ReadEverything(module, seed, random);
        for (int i = 0; i < 6000 && std::chrono::steady_clock::now() < deadline; ++i, ++rounds) {
            Bytes image = seed;
            Mutate(image, random);
            image.shrink_to_fit();
            ReadEverything(module, image, random);
            if (HasFatalFailure()) return;
        }
        for (int i = 0; i < 1000 && std::chrono::steady_clock::now() < deadline; ++i, ++rounds) {
            Bytes image(random() % 512);
            for (auto& byte : image) byte = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : 0);
            if (image.size() >= 12 && random() % 2) {
                image[0] = 'T', image[1] = 'D', image[2] = 'N', image[3] = 'G';
            }
            ReadEverything(module, image, random);
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_GT(rounds, 100);
}

}  // namespace
