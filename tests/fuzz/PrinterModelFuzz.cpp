// The printer model reads any stream zemvi-print and zemvi-dump are given,
// with the head of one module's printer (ZEMVI_FUZZ_MODULE: 0 orvel model 2,
// 1 kestrin, 2 dalmor).  A stream it accepts yields pages inside their
// stated size: each plane is the page's extent at its resolutions, holds no
// more dots than its sweeps fired there, and no page is left open but the last.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "printer/DalmorPrinterModel.h"
#include "printer/ModuleHead.h"
#include "printer/PrinterModel.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

// Pages of a few megabytes, so that each run stays quick.
constexpr printer::Limits kLimits{std::uint64_t{1} << 22};

const printer::Head& TheHead() {
    static const printer::Head head = ZEMVI_FUZZ_MODULE == 0   ? printer::OrvelHead(2)
                                      : ZEMVI_FUZZ_MODULE == 1 ? printer::KestrinHead()
                                                               : printer::DalmorHead();
    return head;
}

void CheckPages(const std::vector<printer::PrintedPage>& pages, const std::vector<printer::AnnouncedSweep>& sweeps,
                std::uint64_t (*units)(std::uint32_t size, std::uint16_t resolution)) {
    std::uint64_t fired = 0;
    for (const printer::AnnouncedSweep& sweep : sweeps) {
        for (const auto& [slot, dots] : sweep.dots) fired += dots;
    }
    std::uint64_t marked = 0;
    int sweepCount = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const printer::PrintedPage& page = pages[p];
        Require(page.ejected || p + 1 == pages.size());
        sweepCount += page.sweeps;
        for (const auto& [slot, plane] : page.planes) {
            Require(slot >= 0 && slot < printer::kPenSlots);
            Require(plane.xResolution != 0 && plane.yResolution != 0);
            Require(static_cast<std::uint64_t>(plane.width) == units(page.width, plane.xResolution));
            Require(static_cast<std::uint64_t>(plane.height) == units(page.height, plane.yResolution));
            Require(plane.fired.size() == static_cast<std::size_t>(plane.width) * static_cast<std::size_t>(plane.height));
            Require(plane.fired.size() <= kLimits.planeDots);
            for (const std::uint8_t f : plane.fired) marked += f != 0;
        }
    }
    Require(sweepCount == static_cast<int>(sweeps.size()));
    Require(marked <= fired);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> stream(data, size);
    if (ZEMVI_FUZZ_MODULE == 2) {
        printer::DalmorPrinterModel model(TheHead(), 600, kLimits);
        if (model.Run(stream)) {
            CheckPages(model.Pages(), model.Sweeps(), [](std::uint32_t extent, std::uint16_t resolution) {
                return std::uint64_t{extent} * resolution / 2400;
            });
        } else {
            Require(!model.Error().empty());
        }
    } else {
        printer::PrinterModel model(TheHead(), kLimits);
        if (model.Run(stream)) {
            CheckPages(model.Pages(), model.Sweeps(), [](std::uint32_t extent, std::uint16_t resolution) {
                return std::uint64_t{extent} * 2 / (4800 / resolution);
            });
        } else {
            Require(!model.Error().empty());
        }
    }
    return 0;
}
