#include "kestrin/CKestrinPrintColorElement.h"

#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/mchcuttr.h"

CKestrinPrintColorElement::CKestrinPrintColorElement(const KestrinPrintSetup& setup,
                                                     std::span<const PenGroupSpec> groups,
                                                     const CPrintModeConfig* config)
    : config_(config) {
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
        KestrinPenPrinterSetup s;
        s.plane = p;
        s.mode = setup.mode;
        s.penIds.assign(ids.begin(), ids.begin() + std::max(count, 0));
        s.carriageSpeed = setup.carriageSpeed;
        s.direction = setup.direction;
        s.returnSpeedCap = setup.returnSpeedCap;
        for (const PenGroupSpec& g : groups) {
            if ((g.colourMask & bit) != 0) {
                s.spec = g;
                break;
            }
        }
        auto printer = std::make_unique<CKestrinPenPrinter>(s, config);
        usable_ = usable_ && printer->Usable();
        printers_[static_cast<std::size_t>(p - 1)] = std::move(printer);
    }
}

const CKestrinPenPrinter* CKestrinPrintColorElement::Printer(int plane) const {
    return plane >= 1 && plane <= kColourPlanes ? printers_[static_cast<std::size_t>(plane - 1)].get() : nullptr;
}

std::unique_ptr<CSweep> CKestrinPrintColorElement::Execute(CMachineCutter& cutter, CRasterInputStore& store,
                                                           int& status) {
    status = GetStatus();
    std::vector<std::unique_ptr<CSweep>> sweeps;
    for (auto& printer : printers_) {
        CKestrinPenPrinter::Selection selection;
        if (printer == nullptr || !printer->SelectLines(store, selection)) continue;
        if (auto sweep = printer->MakeSweep(cutter, store, selection)) sweeps.push_back(std::move(sweep));
    }
    if (sweeps.size() <= 1) return sweeps.empty() ? nullptr : std::move(sweeps.front());
    // The merged sweep moves as the last plane's.
    SweepInfo last;
    sweeps.back()->GetInfo(last);
    std::vector<CSweep*> parts;
    for (auto& sweep : sweeps) parts.push_back(sweep.get());
    auto merged = CSweep::Merge(cutter, parts, {last.carriageSpeed, last.returnSpeed, last.direction, last.position, 0},
                                config_, last.flag, 0);
    ZASSERT(merged != nullptr, 0, "Too many pens to merge");
    return merged != nullptr ? std::move(merged) : std::move(sweeps.front());
}
