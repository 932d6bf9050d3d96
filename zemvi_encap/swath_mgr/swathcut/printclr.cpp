/*
 * Prints the colour planes through one pen printer each and joins their sweeps into one result.
 * The constructor sorts the pen groups by plane and sets up the printers; Execute lets each select
 * its lines and make a sweep, then merges them.
 */
#include "zemvi_encap/swath_mgr/swathcut/printclr.h"

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/mchcuttr.h"

CPrintColorElement::CPrintColorElement(const PrintElementSetup& setup, std::span<const PenGroupSpec> groups,
                                       CModIndex* modIndex, std::span<const std::int32_t> speedTable,
                                       const CPrintModeConfig* config)
    : CTableTransitionElement(modIndex, speedTable),
      config_(config),
      modifierFlag_(setup.modifierFlag),
      value4_(setup.value4) {
    for (const ColourPlaneGroup& plane : ColourPlaneGroups(groups, kColourPlanes, config_, usable_)) {
        PenPrinterSetup s;
        s.plane = plane.plane;
        s.mode = setup.mode;
        s.penIds = plane.penIds;
        s.carriageSpeed = setup.carriageSpeed;
        s.direction = setup.direction;
        s.returnSpeedCap = setup.returnSpeedCap;
        s.value4 = setup.value4;
        s.spec = plane.spec;
        auto printer = std::make_unique<CPenPrinter>(s, modIndex, config);
        // One unusable printer makes the whole element unusable, though the remaining planes are
        // still set up.
        if (!printer->Usable()) usable_ = false;
        // Planes count from 1 and the array from 0; a plane without a pen group leaves a null that
        // Execute skips.
        printers_[static_cast<std::size_t>(plane.plane - 1)] = std::move(printer);
    }
}

const CPenPrinter* CPrintColorElement::Printer(int plane) const {
    return plane >= 1 && plane <= kColourPlanes ? printers_[static_cast<std::size_t>(plane - 1)].get() : nullptr;
}

std::unique_ptr<CSweep> CPrintColorElement::Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) {
    status = GetStatus();
    // Read once before the loop, so that all planes of this step get the same speed.
    const std::int32_t speed = GetCurrentValue();
    std::vector<std::unique_ptr<CSweep>> sweeps;
    for (auto& printer : printers_) {
        CPenPrinter::Selection selection;
        if (printer == nullptr || !printer->SelectLines(store, selection, modifierFlag_)) continue;
        if (auto sweep = printer->MakeSweep(cutter, store, selection, modifierFlag_, speed)) {
            sweeps.push_back(std::move(sweep));
        }
    }
    // Pens that do not fit one sweep: the first plane's sweep goes out alone.
    return MergePlaneSweeps(cutter, sweeps, config_, value4_);
}
