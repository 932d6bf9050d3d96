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
    std::int32_t seen = 0;
    for (const PenGroupSpec& g : groups) {
        ZASSERT((seen & g.colourMask) == 0, 0, "Can't print same color more than once");
        if ((seen & g.colourMask) != 0) usable_ = false;
        seen |= g.colourMask;
    }
    for (int p = 1; p <= kColourPlanes; ++p) {
        const std::int32_t bit = 1 << (p - 1);
        if ((seen & bit) == 0 || config_ == nullptr || !config_->IsPlaneInstalled(p)) continue;
        std::array<std::uint32_t, FeaturesRecord::kMaxPensPerPlane> ids{};
        const int count = config_->GetPlanePens(p, ids);
        PenPrinterSetup s;
        s.plane = p;
        s.mode = setup.mode;
        s.penIds.assign(ids.begin(), ids.begin() + std::max(count, 0));
        s.carriageSpeed = setup.carriageSpeed;
        s.direction = setup.direction;
        s.returnSpeedCap = setup.returnSpeedCap;
        s.value4 = setup.value4;
        for (const PenGroupSpec& g : groups) {
            if ((g.colourMask & bit) != 0) {
                s.spec = g;
                break;
            }
        }
        auto printer = std::make_unique<CPenPrinter>(s, modIndex, config);
        if (!printer->Usable()) usable_ = false;
        printers_[static_cast<std::size_t>(p - 1)] = std::move(printer);
    }
}

const CPenPrinter* CPrintColorElement::Printer(int plane) const {
    return plane >= 1 && plane <= kColourPlanes ? printers_[static_cast<std::size_t>(plane - 1)].get() : nullptr;
}

std::unique_ptr<CSweep> CPrintColorElement::Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) {
    status = GetStatus();
    const std::int32_t speed = GetCurrentValue();
    std::vector<std::unique_ptr<CSweep>> sweeps;
    for (auto& printer : printers_) {
        CPenPrinter::Selection selection;
        if (printer == nullptr || !printer->SelectLines(store, selection, modifierFlag_)) continue;
        if (auto sweep = printer->MakeSweep(cutter, store, selection, modifierFlag_, speed)) {
            sweeps.push_back(std::move(sweep));
        }
    }
    if (sweeps.empty()) return nullptr;
    if (sweeps.size() == 1) return std::move(sweeps.front());
    SweepInfo last;
    sweeps.back()->GetInfo(last);
    const SweepMotion motion{last.carriageSpeed, last.returnSpeed, last.direction, last.position, last.penKind};
    std::vector<CSweep*> parts;
    for (auto& sweep : sweeps) parts.push_back(sweep.get());
    auto merged = CSweep::Merge(cutter, parts, motion, config_, last.flag, value4_);
    // Pens that do not fit one sweep: the first plane's sweep goes out alone.
    ZASSERT(merged != nullptr, 0, "Too many pens to merge");
    return merged != nullptr ? std::move(merged) : std::move(sweeps.front());
}
