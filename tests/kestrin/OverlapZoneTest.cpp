// Kestrin's normal mode: two sweeps that advance the paper 26 rows each, the
// rows where two swaths meet passed over by a third sweep, with each pixel of
// such a row given by the masks to one of the two sweeps that print it; where
// that zone starts varies from column to column (a shifted boundary).
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "KestrinPagePrint.h"
#include "kestrin/CompiledModeShinglers.h"
#include "kestrin/KestrinMasker.h"
#include "kestrin/KestrinMaskerParameters.h"
#include "kestrin/KestrinShingleSelectorDescriptor.h"
#include "printer/ModuleHead.h"
#include "printer/PagePrint.h"

namespace {

constexpr int kNormalQualityCode = 0;
constexpr std::uint32_t kNormalPlain = 5400 + 72 * 2 + 1;  // media 0
constexpr int kAdvanceRows = 26;
constexpr int kShiftRows = 4;  // the most a column's boundary moves down
constexpr int kZoneRows = 8;

// Every page row the pen prints lies under mask rows r, r + spacing and, in
// the shifted boundary and the zone below it, r + 2 x spacing; exactly one of
// them fires.  There both the first and the last of them fire some pixels.
TEST(KestrinOverlapZone, NormalMasksShareTheZoneRowsBetweenTwoSweeps) {
    for (int which : {1, 2}) {
        SCOPED_TRACE(which);
        const CompiledModeShinglers mode(which, kNormalPlain);
        ASSERT_TRUE(mode.Built());
        // Black: nozzle rows at 1200 an inch, the odd ones printing; colour: 600.
        for (const auto& [selector, penId, perRow] : {std::tuple{1, 0u, 2u}, {2, 4u, 1u}}) {
            SCOPED_TRACE(selector);
            const CFirmwareShingler* shingler = mode.Of(selector, penId);
            ASSERT_NE(shingler, nullptr);
            ASSERT_EQ(shingler->GetPassCount(), 2);
            const MaskDescriptor* mask = shingler->GetCurrentProvider()->GetMask();
            ASSERT_NE(mask, nullptr);
            ASSERT_NE(mask->maskData, nullptr);
            const std::uint32_t rows = mask->maskData[0] | mask->maskData[1] << 8;
            const std::uint32_t rowBytes = mask->maskData[4] | mask->maskData[5] << 8;
            const std::uint32_t spacing = kAdvanceRows * perRow;
            const std::uint32_t zone = (kZoneRows + kShiftRows) * perRow;
            ASSERT_EQ(rows, 2 * spacing + zone);
            const std::uint8_t* set = mask->maskData + 16;
            auto fires = [&](std::uint32_t row, std::uint32_t column) {
                return (set[row * rowBytes + column / 8] & (0x80 >> (column % 8))) != 0;
            };
            int early = 0, late = 0;
            for (std::uint32_t r = 0; r < spacing; r += perRow) {
                for (std::uint32_t column = 0; column < rowBytes * 8; ++column) {
                    int fired = 0;
                    for (std::uint32_t at = r; at < rows; at += spacing) fired += fires(at, column) ? 1 : 0;
                    ASSERT_EQ(fired, 1) << "row " << r << " column " << column;
                    if (r < zone) {
                        late += fires(r, column) ? 1 : 0;
                        early += fires(r + 2 * spacing, column) ? 1 : 0;
                    }
                }
            }
            EXPECT_GT(early, 0);
            EXPECT_GT(late, 0);
        }
    }
}

// The colour pens' boundary between their two bands moves down by 0 to 4
// rows, column by column: the masker's base mask for the mode leaves a
// column's top rows empty (their pixels moved below the second band).
TEST(KestrinOverlapZone, NormalColourMasksShiftTheBoundaryByColumn) {
    const CompiledModeShinglers mode(1, kNormalPlain);
    ASSERT_TRUE(mode.Built());
    const KestrinShingleSelectorDescriptor selectors("", mode.Files());
    const DbView record = selectors.GetCheckedShingler(2);
    // Six 20-byte entries behind the header; the first's level record holds
    // its masker record's offset at 8.
    const auto parameters = KestrinMaskerParameters::Read(record.From(record.U32(24 + 6 * 20 + 8)));
    ASSERT_TRUE(parameters);
    KestrinMasker masker;
    ASSERT_TRUE(masker.ReconstructParms(*parameters, {}));
    std::unique_ptr<CKestrinPrintMask> mask;
    ASSERT_TRUE(masker.AdjustInputsGetMaskStruct(mask));
    ASSERT_TRUE(masker.DoPlainFill(*mask));
    ASSERT_TRUE(masker.ShiftedBoundary(*mask));
    std::set<int> shifts;
    for (std::uint32_t c = 0; c < mask->columns; ++c) {
        int top = 0;
        while (mask->Row(static_cast<std::size_t>(top))[c] == KestrinMasker::kUnfilled) ++top;
        EXPECT_LE(top, kShiftRows) << "column " << c;
        shifts.insert(top);
    }
    EXPECT_GE(shifts.size(), 3u);
}

// The sweeps a row of a pen lies under, by page row.
std::vector<int> SweepsOver(const printer::PrinterModel& model, int slot, int height) {
    const printer::Head& head = printer::KestrinHead();
    const printer::HeadSlot& h = head.slots[static_cast<std::size_t>(slot)];
    constexpr std::int64_t kRow = 4800 / 600;
    const std::int64_t pitch = 4800 / h.nozzlesPerInch;
    std::vector<int> under(static_cast<std::size_t>(height));
    for (const printer::AnnouncedSweep& sweep : model.Sweeps()) {
        const auto pen = sweep.pens.find(slot);
        if (pen == sweep.pens.end()) continue;
        const std::int64_t top =
            sweep.verticalPosition + h.nozzleOffset + std::int64_t{pen->second.firstNozzle} * pitch - head.pageTop;
        const std::int64_t rows = (pen->second.lastNozzle - pen->second.firstNozzle) * pitch / kRow + 1;
        for (std::int64_t j = top / kRow; j < top / kRow + rows; ++j) {
            if (j >= 0 && j < height) ++under[static_cast<std::size_t>(j)];
        }
    }
    return under;
}

// A page at normal quality prints every dot once; its rows pass under two
// sweeps, and those where two swaths meet, 12 rows every 26, under three.
TEST(KestrinOverlapZone, ZoneRowsOfAPagePassUnderThreeSweeps) {
    constexpr int kWidth = 96, kHeight = 300;
    const pageprint::Image black = pageprint::Draw(pageprint::Picture::Solid, kWidth, kHeight, 1);
    const pageprint::Image colour = pageprint::Draw(pageprint::Picture::Checkerboard, kWidth, kHeight, 2);
    const pageprint::Planes planes{{0, &black}, {1, &colour}, {2, &colour}, {3, &colour}};
    for (std::uint32_t jobMode : {0u, 16u}) {
        SCOPED_TRACE(jobMode);
        const printer::PrinterModel model = kestrinprint::PrintPage(jobMode, 0, kNormalQualityCode, 4, 600, planes);
        ASSERT_EQ(model.Pages().size(), 1u);
        const printer::PrintedPage& page = model.Pages()[0];
        EXPECT_EQ(page.dotsOutsidePage, 0u);
        for (const auto& [slot, image] : planes) {
            SCOPED_TRACE(slot);
            pageprint::ExpectPrinted(page, slot, *image, 1);
            const std::vector<int> under = SweepsOver(model, slot, kHeight);
            std::vector<int> starts;
            int run = 0;
            for (int y = 0; y < kHeight; ++y) {
                const int n = under[static_cast<std::size_t>(y)];
                if (!image->RowBlank(y)) {
                    ASSERT_TRUE(n == 2 || n == 3) << "row " << y << " under " << n;
                }
                if (n == 3) {
                    if (run++ == 0) starts.push_back(y);
                } else if (run != 0) {
                    EXPECT_EQ(run, kZoneRows + kShiftRows) << "zone from row " << starts.back();
                    run = 0;
                }
            }
            ASSERT_GE(starts.size(), 8u);
            for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 1], kAdvanceRows);
        }
    }
}

}  // namespace
