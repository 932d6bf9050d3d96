#include "printer/ModuleHead.h"

#include <algorithm>
#include <array>

#include "dalmor/DalmorJobSetup.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

namespace printer {
namespace {

// Nozzles count from 1 at the pen's position, so the model's nozzle 0 is a
// pitch above it.  A plane's first-nozzle offset places its pens below those
// of the plane that `base` names (none: below the vertical position itself).
// `pageTop` is the vertical position of the page's first row, 1/4800 inch.
// A pen whose load sweep sends no mask record has its data in one stream per
// nozzle column of its plane, as the printer knows its head.  A pen that
// several planes list sits on the plane the configuration gives it (the
// first that lists it), not on the last.
Head HeadOf(const DatFileSet& set, int base, std::int32_t pageTop) {
    DatFileSet files = set;
    CPrintModeConfig config("sorvalen.cfg", &files);
    Head head;
    const std::int32_t toPrinter = 4800 / std::max<int>(config.GetNativeVerticalResolution(), 1);
    std::array<bool, kPenSlots> placed{};
    for (int listing = 0; listing < 6; ++listing) {
        std::array<std::uint32_t, 6> pens{};
        const int count = config.GetPlanePens(listing, pens);
        for (int i = 0; i < count; ++i) {
            const std::uint32_t pen = pens[static_cast<std::size_t>(i)];
            if (pen >= static_cast<std::uint32_t>(kPenSlots) || placed[pen]) continue;
            placed[pen] = true;
            const int plane = config.GetPlaneOfPen(pen);
            HeadSlot& slot = head.slots[pen];
            slot.nozzlesPerInch = config.GetPlaneNpi(plane);
            slot.subSweeps = std::max<std::uint8_t>(config.GetPlaneColumnCount(plane), 1);
            const int from = base < 0 ? 0 : config.GetPlaneNozzleOffset(base);
            slot.nozzleOffset = (config.GetPlaneNozzleOffset(plane) - from) * toPrinter -
                                4800 / std::max<int>(slot.nozzlesPerInch, 1);
        }
    }
    head.pageTop = pageTop;
    return head;
}

}  // namespace

Head OrvelHead(int model) { return OrvelHead(DatFileSet::ForModel(OrvelEngineProfile(), model)); }

// Pens sit below plane 0's; the page's top is 1/8 inch down.
Head OrvelHead(const DatFileSet& files) { return HeadOf(files, 0, 600); }

// The sweep's vertical position is its nozzle row 0 (each plane's pens start
// their first-nozzle offset below it); the page's top is 168/2400 inch down.
Head KestrinHead() { return HeadOf(DatFileSet::ForModel(KestrinEngineProfile(), 0), -1, 336); }

// The sweep's vertical position is black nozzle 1 (the cutter's position is
// the black pen's); colour and photo nozzle 1 sit where the page set-up
// places them below it.  The page's top is the vertical origin, 0.
Head DalmorHead(const DatFileSet& set) {
    DatFileSet files = set;
    const CPrintModeConfig config("sorvalen.cfg", &files);
    const std::int32_t toPrinter = 4800 / std::max<int>(config.GetNativeVerticalResolution(), 1);
    Head head;
    const std::array<int, 7> group = {0, 1, 1, 1, 2, 2, 2};
    for (std::size_t pen = 0; pen < group.size(); ++pen) {
        const auto g = static_cast<std::size_t>(group[pen]);
        HeadSlot& slot = head.slots[pen];
        slot.nozzlesPerInch = config.GetPlaneNpi(group[pen]);
        slot.nozzleOffset = (dalmor::kNozzlePlaces[g] - dalmor::kNozzlePlaces[0]) * toPrinter -
                            4800 / std::max<int>(slot.nozzlesPerInch, 1);
    }
    return head;
}

Head DalmorHead() { return DalmorHead(DatFileSet::ForModel(DalmorEngineProfile(), 0)); }

}  // namespace printer
