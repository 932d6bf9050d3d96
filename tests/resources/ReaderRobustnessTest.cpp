// Our reader takes any bytes: a cut or damaged library or template gives an
// error and never a read outside the bytes (the sanitizer build checks this).

#include <algorithm>

#include <gtest/gtest.h>

#include "ZeltuiModule.h"

using namespace zeltui_test;

namespace {

TEST(Reader, RefusesEveryCutOfTheLibrary) {
    const std::vector<std::uint8_t>& whole = ModuleBytes();
    ASSERT_FALSE(whole.empty());
    for (std::size_t size = 0; size < whole.size(); size += 1 + size / 4) {
        std::string error;
        EXPECT_FALSE(PeImage::Parse(std::span(whole.data(), size), error)) << size;
        EXPECT_FALSE(error.empty()) << size;
    }
}

TEST(Reader, RefusesEveryCutOfADialogTemplate) {
    for (const std::uint32_t id : {101u, 104u, 174u, 210u}) {
        const std::span<const std::uint8_t> whole = Resource(kRtDialog, id).data;
        std::string wholeError;
        ASSERT_TRUE(ParseDialogTemplate(whole, wholeError)) << wholeError;
        for (std::size_t size = 0; size < whole.size(); ++size) {
            std::string error;
            const auto parsed = ParseDialogTemplate(std::span(whole.data(), size), error);
            // Up to three bytes of padding after the last item may go.
            if (parsed) {
                EXPECT_GE(size + 3, whole.size()) << id << " cut at " << size;
            } else {
                EXPECT_FALSE(error.empty());
            }
        }
    }
}

// Every byte of the headers and the resource directory, set to values that
// make offsets and counts point anywhere.
TEST(Reader, SurvivesDamagedHeadersAndResourceTree) {
    std::vector<std::uint8_t> bytes = ModuleBytes();
    const std::size_t headerBytes = 0x300;
    std::size_t treeStart = 0;
    {
        // The resource tree starts the section named ".rsrc"; its raw data
        // offset is 20 bytes into the section header.
        const std::string name = ".rsrc";
        const auto at = std::search(bytes.begin(), bytes.begin() + headerBytes, name.begin(), name.end());
        ASSERT_NE(at, bytes.begin() + headerBytes);
        treeStart = static_cast<std::size_t>(at - bytes.begin());
        const std::size_t raw = static_cast<std::size_t>(bytes[treeStart + 20]) | bytes[treeStart + 21] << 8 |
                                bytes[treeStart + 22] << 16 | static_cast<std::size_t>(bytes[treeStart + 23]) << 24;
        treeStart = raw;
    }
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < headerBytes; ++i) positions.push_back(i);
    for (std::size_t i = 0; i < 0x400; ++i) positions.push_back(treeStart + i);
    for (const std::size_t at : positions) {
        const std::uint8_t original = bytes[at];
        for (const std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
            bytes[at] = value;
            std::string error;
            const auto image = PeImage::Parse(bytes, error);
            if (!image) continue;
            for (const PeResource& r : image->Resources()) {
                EXPECT_TRUE(r.data.empty() || (r.data.data() >= bytes.data() &&
                                               r.data.data() + r.data.size() <= bytes.data() + bytes.size()));
            }
        }
        bytes[at] = original;
    }
}

}  // namespace
