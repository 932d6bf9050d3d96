/*
 * Runs the black element and then the colour element on the same store, and joins their sweeps
 * when both print. Both are built from one setup, which is why their speed and direction must
 * agree at the merge.
 */
#include "kestrin/CKestrinPrintKColorElement.h"

#include <algorithm>
#include <array>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/mchcuttr.h"

CKestrinPrintKColorElement::CKestrinPrintKColorElement(const KestrinPrintSetup& setup, const PenGroupSpec& black,
                                                       std::span<const PenGroupSpec> colourGroups,
                                                       const CPrintModeConfig* config)
    : black_(setup, black, config), colour_(setup, colourGroups, config), config_(config) {}

std::unique_ptr<CSweep> CKestrinPrintKColorElement::Execute(CMachineCutter& cutter, CRasterInputStore& store,
                                                            int& status) {
    // The inner statuses are dropped; the caller gets this element's own.
    int ignored = 0;
    std::unique_ptr<CSweep> black = black_.Execute(cutter, store, ignored);
    std::unique_ptr<CSweep> colour = colour_.Execute(cutter, store, ignored);
    status = GetStatus();
    // With one sweep there is nothing to merge and it goes out unchanged; with none the result is
    // null.
    if (black == nullptr || colour == nullptr) return black != nullptr ? std::move(black) : std::move(colour);
    SweepInfo k;
    SweepInfo c;
    black->GetInfo(k);
    colour->GetInfo(c);
    ZASSERT(k.carriageSpeed == c.carriageSpeed && k.direction == c.direction, 0, "Should be equal!");
    ZASSERT(k.penCount == 1, 0, "Should be 1");
    ZASSERT(c.penCount <= 10, 0, "Should be");
    const std::array<CSweep*, 2> parts{colour.get(), black.get()};
    // Speeds, direction and flag are black's, while the position is the smaller of the two: 4800
    // and 4700 give 4700.
    auto merged = CSweep::Merge(cutter, parts,
                                {k.carriageSpeed, k.returnSpeed, k.direction, std::min(k.position, c.position), 0},
                                config_, k.flag, 0);
    ZASSERT(merged != nullptr, 0, "Doh!");
    return merged;
}
