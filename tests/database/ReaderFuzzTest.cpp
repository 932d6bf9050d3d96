#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "database/DatabaseOracle.h"
#include "database/DbFixtures.h"
#include "support/AssertRecorder.h"

namespace {

using dbwrite::Module;
using fixtures::Bytes;

bool ValidOverride(const EngineProfile& profile, const Bytes& image) {
    DatFileSet set(profile, std::nullopt);
    return set.SetOverride(std::make_shared<const Bytes>(image));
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

// A short, seeded run of what the libFuzzer database targets do at length
// (tests/fuzz): mutated and random containers, each examined by the oracle,
// which checks what the database check promises of the files it accepts.
TEST(ReaderFuzz, MutatedAndRandomContainersKeepTheCheckPromises) {
    AssertRecorder quiet;  // checks fire all the time here; they only need to be survived
    std::mt19937 random(20261217);
    int rounds = 0, accepted = 0;
    for (Module module : {Module::Orvel, Module::Kestrin, Module::Dalmor}) {
        SCOPED_TRACE(dbwrite::ModuleName(module));
        const EngineProfile& profile = fixtures::ProfileOf(module);
        // Each layout gets its own share of the bound, however slow the build.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        std::vector<fixtures::ModeDesc> modes;
        for (std::uint32_t id = 1; id < 200; id += 37) modes.push_back({id, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id % 3)});
        const Bytes seed = fixtures::Build(module, modes).bytes;
        auto examine = [&](const Bytes& image) {
            const std::string fault = dboracle::Examine(profile, image, static_cast<std::uint32_t>(random()));
            EXPECT_EQ(fault, "") << "image of " << image.size() << " bytes";
            return fault.empty();
        };
        ASSERT_TRUE(examine(seed));
        for (int i = 0; i < 6000 && std::chrono::steady_clock::now() < deadline; ++i, ++rounds) {
            Bytes image = seed;
            Mutate(image, random);
            image.shrink_to_fit();
            if (!examine(image)) return;
            accepted += ValidOverride(profile, image);
        }
        for (int i = 0; i < 1000 && std::chrono::steady_clock::now() < deadline; ++i, ++rounds) {
            Bytes image(random() % 512);
            for (auto& byte : image) byte = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : 0);
            if (image.size() >= 12 && random() % 2) {
                image[0] = 'T', image[1] = 'D', image[2] = 'N', image[3] = 'G';
            }
            if (!examine(image)) return;
        }
    }
    EXPECT_GT(rounds, 100);
    EXPECT_GT(accepted, 0) << "no mutation kept a valid file: the promises were never tried";
}

}  // namespace
