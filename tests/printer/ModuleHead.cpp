#include "printer/ModuleHead.h"

#include <algorithm>
#include <array>

#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

namespace printer {

// Nozzles count from 1 at the pen's position, so the model's nozzle 0 is a
// pitch above it; the page's top is 1/8 inch below the vertical origin.
Head OrvelHead(int model) { return OrvelHead(DatFileSet::ForModel(OrvelEngineProfile(), model)); }

Head OrvelHead(const DatFileSet& set) {
    DatFileSet files = set;
    CPrintModeConfig config("sorvalen.cfg", &files);
    Head head;
    const std::int32_t toPrinter = 4800 / std::max<int>(config.GetNativeVerticalResolution(), 1);
    for (int plane = 0; plane < 6; ++plane) {
        std::array<std::uint32_t, 6> pens{};
        const int count = config.GetPlanePens(plane, pens);
        for (int i = 0; i < count; ++i) {
            const std::uint32_t pen = pens[static_cast<std::size_t>(i)];
            if (pen >= static_cast<std::uint32_t>(kPenSlots)) continue;
            HeadSlot& slot = head.slots[pen];
            slot.nozzlesPerInch = config.GetPlaneNpi(plane);
            slot.nozzleOffset = (config.GetPlaneNozzleOffset(plane) - config.GetPlaneNozzleOffset(0)) * toPrinter -
                                4800 / std::max<int>(slot.nozzlesPerInch, 1);
        }
    }
    head.pageTop = 600;
    return head;
}

}  // namespace printer
