// Black fortification in kestrin's best modes: the black pen's masks carry a
// second drop level on part of the pixels they fire, sent to the printer as
// the sweep's mask block, while the sweep data fires each dot of the page
// exactly once.  The colour pens stay at one drop.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "KestrinPagePrint.h"
#include "kestrin/CompiledModeShinglers.h"
#include "printer/ModuleHead.h"
#include "printer/PagePrint.h"
#include "zemvi_encap/swath_mgr/swathcut/penmask.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskconv.h"

namespace {

constexpr int kBestQualityCode = 1;
constexpr std::uint32_t kBestPlain = 5400 + 72 * 1 + 1;  // media 0
constexpr std::uint32_t kBestPhoto = 5400 + 72 * 1 + 4 * 8 + 1;

// The drop level of every pixel of a shingler's mask, row by row.
std::vector<std::uint8_t> Levels(const CFirmwareShingler& shingler, std::uint16_t type, std::uint32_t& rows,
                                 std::uint32_t& columns) {
    const MaskDescriptor* mask = shingler.GetCurrentProvider()->GetMask();
    if (mask == nullptr || mask->packedMask == nullptr) return {};
    rows = mask->rows;
    columns = mask->columns;
    const MaskShape shape{rows, columns};
    const PackFormat format{.type = type, .subSweeps = 1};
    std::unique_ptr<std::uint8_t[]> buffer;
    const std::size_t size = GetPackedMaskSize(shape, format);
    if (UnpackMask({mask->packedMask, size}, shape, format, buffer) != std::size_t{rows} * columns) return {};
    return {buffer.get(), buffer.get() + std::size_t{rows} * columns};
}

// Each black pixel the mode prints fires in one band of four at one drop or,
// on about half of them, two; colour pixels fire in one band at one drop.
TEST(KestrinFortifiedBlack, BestModesGiveBlackASecondDropOnHalfItsPixels) {
    for (int which : {1, 2}) {
        for (std::uint32_t nameId : {kBestPlain, kBestPhoto}) {
            SCOPED_TRACE(std::to_string(which) + ": " + std::to_string(nameId));
            const CompiledModeShinglers mode(which, nameId);
            ASSERT_TRUE(mode.Built());
            for (const auto& [selector, penId, type, window, most] :
                 {std::tuple{1, 0u, std::uint16_t{4}, 128u, 2}, {2, 4u, std::uint16_t{2}, 64u, 1}}) {
                SCOPED_TRACE(selector);
                const CFirmwareShingler* shingler = mode.Of(selector, penId);
                ASSERT_NE(shingler, nullptr);
                std::uint32_t rows = 0, columns = 0;
                const std::vector<std::uint8_t> levels = Levels(*shingler, type, rows, columns);
                ASSERT_EQ(rows, 4 * window);
                std::vector<int> count(4, 0);
                for (std::uint32_t r = 0; r < window; ++r) {
                    for (std::uint32_t c = 0; c < columns; ++c) {
                        int bands = 0;
                        for (std::uint32_t band = 0; band < 4; ++band) {
                            const std::uint8_t v = levels[(band * window + r) * columns + c];
                            ASSERT_LE(v, most) << "row " << r << " column " << c;
                            bands += v != 0 ? 1 : 0;
                            ++count[v];
                        }
                        ASSERT_EQ(bands, 1) << "row " << r << " column " << c;
                    }
                }
                const int fired = count[1] + count[2];
                if (most == 2) {
                    EXPECT_GT(count[2] * 100, fired * 35);
                    EXPECT_LT(count[2] * 100, fired * 65);
                }
            }
        }
    }
}

// A page at best quality prints every dot of every plane once, under all
// four passes, and each black sweep sends its pen's fortified mask block
// with it.
TEST(KestrinFortifiedBlack, BlackSweepsSendTheFortifiedMaskBlock) {
    constexpr int kWidth = 192, kHeight = 320;
    std::vector<pageprint::Image> images;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        images.push_back(pageprint::Draw(seed == 1 ? pageprint::Picture::Solid : pageprint::Picture::SparseText,
                                         kWidth, kHeight, seed));
    }
    pageprint::Planes planes;
    for (int slot = 0; slot < 4; ++slot) planes.emplace_back(slot, &images[static_cast<std::size_t>(slot)]);
    const printer::PrinterModel model = kestrinprint::PrintPage(0, 0, kBestQualityCode, 4, 600, planes);
    ASSERT_EQ(model.Pages().size(), 1u);
    const printer::PrintedPage& page = model.Pages()[0];
    EXPECT_EQ(page.dotsOutsidePage, 0u);
    for (const auto& [slot, image] : planes) {
        pageprint::ExpectPrinted(page, slot, *image, 1);
        pageprint::ExpectPasses(model, printer::KestrinHead(), slot, *image, 4);
    }

    const CompiledModeShinglers mode(1, kBestPlain);
    ASSERT_TRUE(mode.Built());
    const CFirmwareShingler* black = mode.Of(1, 0);
    ASSERT_NE(black, nullptr);
    const std::unique_ptr<PenMaskRecord> record = black->MakeCurrentPenMask();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->bitsPerDot, 2);
    // The block holds the pen's rows at two bits a pixel.
    const std::size_t blockBytes = std::size_t{record->maskRows} * record->maskColumns * 2 / 8;
    int blackSweeps = 0;
    for (const printer::AnnouncedSweep& sweep : model.Sweeps()) {
        for (const auto& [slot, pen] : sweep.pens) {
            if (slot != 0) continue;
            ++blackSweeps;
            ASSERT_TRUE(pen.maskRecord);
            ASSERT_GE(sweep.data.size(), pen.maskBlockOffset + blockBytes);
            const std::uint8_t* sent = sweep.data.data() + pen.maskBlockOffset;
            const std::uint8_t* half = sweep.direction == 0 ? record->firstHalf[0] : record->secondHalf[0];
            ASSERT_NE(half, nullptr);
            EXPECT_TRUE(std::equal(sent, sent + blockBytes, half)) << "direction " << int{sweep.direction};
        }
    }
    EXPECT_GT(blackSweeps, 0);
}

}  // namespace
