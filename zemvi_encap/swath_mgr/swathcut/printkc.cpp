/*
 * Runs a black element and a colour element over the same store for one pass and joins their
 * sweeps; when only one of them has something to print, its sweep is handed on unmerged.
 */
#include "zemvi_encap/swath_mgr/swathcut/printkc.h"

#include <algorithm>
#include <array>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/mchcuttr.h"

CPrintKColorElement::CPrintKColorElement(const PrintElementSetup& setup, const PenGroupSpec& black,
                                         std::span<const PenGroupSpec> colourGroups, CModIndex* modIndex,
                                         std::span<const std::int32_t> speedTable, const CPrintModeConfig* config)
    : CTableTransitionElement(modIndex, speedTable),
      black_(setup, black, modIndex, speedTable, config),
      colour_(setup, colourGroups, modIndex, speedTable, config),
      config_(config) {}

std::unique_ptr<CSweep> CPrintKColorElement::Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) {
    // The status of each part is dropped: the caller gets this element's own, read once both have
    // run.
    int ignored = 0;
    std::unique_ptr<CSweep> black = black_.Execute(cutter, store, ignored);
    std::unique_ptr<CSweep> colour = colour_.Execute(cutter, store, ignored);
    status = GetStatus();
    if (black == nullptr) return colour;
    if (colour == nullptr) return black;
    SweepInfo k;
    SweepInfo c;
    black->GetInfo(k);
    colour->GetInfo(c);
    ZASSERT(k.carriageSpeed == c.carriageSpeed && k.direction == c.direction, 0, "Should be equal!");
    ZASSERT(k.penCount == 1, 0, "Should be 1");
    ZASSERT(c.penCount <= 10, 0, "Should be");
    // Speeds, direction and pen kind come from the black sweep, which is why both must agree on
    // speed and direction. The position is the smaller of the two: black at 120 and colour at 80
    // give 80.
    const SweepMotion motion{k.carriageSpeed, k.returnSpeed, k.direction, std::min(k.position, c.position), k.penKind};
    const std::array<CSweep*, 2> parts{colour.get(), black.get()};
    auto merged = CSweep::Merge(cutter, parts, motion, config_, k.flag, c.values[3]);
    ZASSERT(merged != nullptr, 0, "Doh!");
    return merged;
}
