// A model of the printer: reads a whole ZEMVI stream as the printer does
// (frames, load page, load sweep, sweep pens, sweep data one sweep late,
// eject) and fires each sweep's dots onto a bitmap per pen slot.  What the
// wire does not carry (the head's nozzle pitch and where each pen's nozzles
// sit) comes from the head description, as a real printer knows its head.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace printer {

inline constexpr int kPenSlots = 18;

struct HeadSlot {
    std::uint16_t nozzlesPerInch = 0;
    // Sub-sweeps (nozzle columns) of pens the load sweep sends no mask record for.
    std::uint8_t subSweeps = 1;
    // Where this pen's nozzle 0 is, below the sweep's vertical position, in
    // 1/4800 inch.
    std::int32_t nozzleOffset = 0;
    // Nozzles (numbered from 1, ascending) that never fire.
    std::vector<std::uint16_t> deadNozzles;
};

struct Head {
    std::array<HeadSlot, kPenSlots> slots{};
    std::int32_t pageTop = 0;  // vertical position of the page's first row, 1/4800 inch
};

// The most dots a page's pen slot may hold.  The stream states the page's
// size, so without a bound a few bytes could ask for any amount of memory;
// a Legal page at 2400 x 1200 dpi takes a third of the default.
struct Limits {
    std::uint64_t planeDots = std::uint64_t{1} << 30;
};

// One pen slot's dots on a page, at the data resolutions of its sweeps.
struct PrintedPlane {
    std::uint16_t xResolution = 0;
    std::uint16_t yResolution = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> fired;  // times each dot was fired, row by row

    std::uint8_t Fired(std::int32_t x, std::int32_t y) const {
        return fired[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

struct PrintedPage {
    std::uint8_t mediaCode = 0;
    std::uint32_t width = 0;   // 1/2400 inch
    std::uint32_t height = 0;  // 1/2400 inch
    std::uint16_t planeMask = 0;
    std::map<int, PrintedPlane> planes;  // by pen slot
    int sweeps = 0;
    std::uint64_t dotsOutsidePage = 0;
    std::uint64_t dotsOutsideData = 0;  // fired beyond the pen's announced data columns
    std::uint64_t dotsOnDeadNozzles = 0;  // asked of a dead nozzle, so never printed
    bool ejected = false;
};

// One pen of a sweep as the load-sweep and sweep-pens packets describe it.
struct AnnouncedPen {
    std::int32_t dataStart = 0;  // 1/4800 inch
    std::int32_t dataEnd = 0;
    std::uint16_t dataYResolution = 0;
    std::uint16_t nozzlePitch = 0;
    std::uint16_t dataXResolution = 0;
    std::uint16_t penXResolution = 0;
    std::uint16_t firstNozzle = 0;
    std::uint16_t lastNozzle = 0;
    bool maskRecord = false;
    std::uint8_t subSweeps = 0;
    std::uint16_t maskBlockOffset = 0;
    std::int32_t streamOffset = 0;
};

struct AnnouncedSweep {
    std::uint32_t rawBytes = 0;
    std::int32_t verticalPosition = 0;  // 1/4800 inch
    std::int32_t horizontalOrigin = 0;  // 1/4800 inch
    bool coded = false;
    std::uint8_t direction = 0;
    std::uint32_t headerSize = 0;
    std::uint8_t carriageSpeed = 0;
    std::uint32_t codedBytes = 0;
    std::uint32_t penMask = 0;
    std::map<int, AnnouncedPen> pens;  // by pen slot
    bool pensSeen = false;             // its sweep-pens packet arrived
    std::vector<std::uint8_t> data;    // header and sweep data as they arrive
    std::map<int, std::uint64_t> dots;  // dots each pen slot fired, once printed
    std::map<int, std::uint32_t> rows;  // data rows of each pen slot, once printed

    // Both sizes come from the stream: their sum may not fit 32 bits.
    std::uint64_t ExpectedData() const {
        return std::uint64_t{headerSize} + (coded ? codedBytes : rawBytes);
    }
};

class PrinterModel {
public:
    explicit PrinterModel(const Head& head, const Limits& limits = {}) : head_(head), limits_(limits) {}

    // Reads the whole stream; false, with the reason in Error(), at the first
    // thing a printer could not take.
    bool Run(std::span<const std::uint8_t> stream);

    const std::string& Error() const { return error_; }
    const std::vector<PrintedPage>& Pages() const { return pages_; }
    // Every sweep printed so far, as announced.
    const std::vector<AnnouncedSweep>& Sweeps() const { return printed_; }
    std::vector<std::string> PacketLog() const { return log_; }

private:
    bool Packet(std::uint8_t type, std::uint8_t command, std::span<const std::uint8_t> body,
                std::span<const std::uint8_t> data);
    bool LoadPage(std::span<const std::uint8_t> body);
    bool LoadSweep(std::span<const std::uint8_t> body);
    bool SweepPens(std::span<const std::uint8_t> body);
    bool SweepData(std::span<const std::uint8_t> data);
    bool Print(AnnouncedSweep& sweep);
    bool Fire(AnnouncedSweep& sweep, int slot, const AnnouncedPen& pen, std::span<const std::uint8_t> blocks,
              std::uint32_t rows, std::uint32_t blocksPerGroup, std::uint32_t groups);
    bool Fail(std::string error);

    Head head_;
    Limits limits_;
    std::string error_;
    std::vector<PrintedPage> pages_;
    bool pageOpen_ = false;
    std::deque<AnnouncedSweep> waiting_;  // announced, data not all here yet
    std::vector<AnnouncedSweep> printed_;
    std::vector<std::string> log_;
};

}  // namespace printer
