/*
 * Works out which colour planes a print element prints and with which pens, and joins the sweeps
 * made for one pass into one.
 */
#include "zemvi_encap/swath_mgr/swathcut/pengroup.h"

#include <algorithm>
#include <array>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/sweep.h"

std::vector<ColourPlaneGroup> ColourPlaneGroups(std::span<const PenGroupSpec> groups, int planes,
                                                const CPrintModeConfig* config, bool& distinct) {
    std::int32_t seen = 0;
    for (const PenGroupSpec& g : groups) {
        ZASSERT((seen & g.colourMask) == 0, 0, "Can't print same color more than once");
        // The flag is only ever cleared here, so the caller must set it to true beforehand.
        if ((seen & g.colourMask) != 0) distinct = false;
        seen |= g.colourMask;
    }
    std::vector<ColourPlaneGroup> out;
    for (int p = 1; p <= planes; ++p) {
        // Plane 1 is bit 0, so plane 3 tests mask value 4.
        const std::int32_t bit = 1 << (p - 1);
        if ((seen & bit) == 0 || config == nullptr || !config->IsPlaneInstalled(p)) continue;
        ColourPlaneGroup plane;
        plane.plane = p;
        std::array<std::uint32_t, FeaturesRecord::kMaxPensPerPlane> ids{};
        const int count = config->GetPlanePens(p, ids);
        plane.penIds.assign(ids.begin(), ids.begin() + std::max(count, 0));
        // The search cannot come up empty, because seen holds this bit only if some group has it;
        // when several do, the first wins.
        plane.spec = *std::find_if(groups.begin(), groups.end(),
                                   [bit](const PenGroupSpec& g) { return (g.colourMask & bit) != 0; });
        out.push_back(std::move(plane));
    }
    return out;
}

std::unique_ptr<CSweep> MergePlaneSweeps(CSweepSource& cutter, std::vector<std::unique_ptr<CSweep>>& sweeps,
                                         const CPrintModeConfig* config, std::int32_t value4) {
    // A lone sweep is handed over as it is, leaving a null slot in the vector; no sweeps give
    // null.
    if (sweeps.size() <= 1) return sweeps.empty() ? nullptr : std::move(sweeps.front());
    SweepInfo last;
    sweeps.back()->GetInfo(last);
    const SweepMotion motion{last.carriageSpeed, last.returnSpeed, last.direction, last.position, last.penKind};
    std::vector<CSweep*> parts;
    // These pointers are borrowed; the vector still owns the sweeps during the merge.
    for (auto& sweep : sweeps) parts.push_back(sweep.get());
    auto merged = CSweep::Merge(cutter, parts, motion, config, last.flag, value4);
    ZASSERT(merged != nullptr, 0, "Too many pens to merge");
    return merged;
}
