/*
 * Replays a job's packet stream as the printer would and records what lands on paper. Packet sorts
 * the packets; a load sweep queues a sweep in waiting_, the sweep pens packet completes its
 * description, and sweep data fills the queue from the front. Once a sweep has all its bytes,
 * Print works out the block layout and decodes each pen's plane, and Fire adds the dots to the
 * open page. The order is strict: load page, then sweeps with their pens and data, then eject. The
 * first violation stores its message in error_ and makes the handlers return false.
 */
#include "printer/PrinterModel.h"

#include <algorithm>
#include <bit>

#include "printer/PacketFrames.h"
#include "printer/PlaneStreams.h"
#include "printer/WireReader.h"

namespace printer {
namespace {

// Floor division, for positions left of or above the page.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

// Returning false lets a handler report an error and leave in one statement.
bool PrinterModel::Fail(std::string error) {
    error_ = std::move(error);
    return false;
}

bool PrinterModel::Run(std::span<const std::uint8_t> stream) {
    const auto packet = [this](const PacketFrame& p) { return Packet(p.type, p.command, p.body, p.data); };
    if (!ReadPackets(stream, packet, error_)) return false;
    // A sweep leaves waiting_ only when it is handed to Print, so whatever is left here was
    // announced but never completed.
    if (!waiting_.empty()) return Fail("stream ends with sweeps whose data never came");
    return true;
}

bool PrinterModel::Packet(std::uint8_t type, std::uint8_t command, std::span<const std::uint8_t> body,
                          std::span<const std::uint8_t> data) {
    // Packets of other types are only logged; they change neither the page nor the queue.
    if (type != 0) {
        log_.push_back(type == 7 ? "sync" : type == 8 ? "sync complete" : "type " + std::to_string(type));
        return true;
    }
    // An empty body gives -1, which matches none of the operations tested below.
    const int operation = body.empty() ? -1 : body[0];
    switch (command) {
        case 1: log_.push_back("load page"); return LoadPage(body);
        case 2:
            log_.push_back("eject page");
            if (!pageOpen_) return Fail("eject without a page");
            // Sweeps are printed on the newest page, so a page cannot close while one of its
            // sweeps is still queued.
            if (!waiting_.empty()) return Fail("eject while sweep data is still due");
            pages_.back().ejected = true;
            pageOpen_ = false;
            return true;
        case 3: log_.push_back("load sweep"); return LoadSweep(body);
        case 4: log_.push_back("sweep data"); return SweepData(data);
        case 12:
            // Command 12 serves several operations, told apart by the first body byte; only 0x13
            // affects the sweeps.
            if (operation == 0x13) {
                log_.push_back("sweep pens");
                return SweepPens(body);
            }
            log_.push_back(operation == 9 ? "date" : operation == 14 ? "end job mode" : "command 12");
            return true;
        case 0: log_.push_back(operation == 1 ? "end job" : "job start"); return true;
        case 7: log_.push_back("comment"); return true;
        default: log_.push_back("command " + std::to_string(command)); return true;
    }
}

bool PrinterModel::LoadPage(std::span<const std::uint8_t> body) {
    if (pageOpen_) return Fail("load page before the previous page was ejected");
    WireReader r(body);
    PrintedPage page;
    page.mediaCode = static_cast<std::uint8_t>(r.U8());
    r.Skip(4);
    page.width = r.BE32();
    page.height = r.BE32();
    r.Skip(19);  // 00 00 00 FF, media and dry-time values, edge flag
    page.planeMask = static_cast<std::uint16_t>(r.BE16());
    const int planes = std::popcount(page.planeMask);
    // Each plane in the mask adds a record of 13 bytes, so a mask of 0x0025, with three bits set,
    // needs 39 more bytes. The length check below therefore ties the body to the mask.
    r.Skip(13 * static_cast<std::size_t>(planes));
    if (r.Failed() || r.Left() != 0) return Fail("load page of the wrong length for its planes");
    // The page joins pages_ only after its length has been checked, so a refused packet leaves no
    // half-read page behind.
    pages_.push_back(std::move(page));
    pageOpen_ = true;
    return true;
}

// Fields are read strictly in wire order, and skipped ones still have to be counted exactly, or
// every later field shifts. The sweep is built locally and queued only when the whole body has
// been used up.
bool PrinterModel::LoadSweep(std::span<const std::uint8_t> body) {
    if (!pageOpen_) return Fail("load sweep outside a page");
    WireReader r(body);
    AnnouncedSweep sweep;
    if (r.U8() != 1) return Fail("load sweep byte 10 is not 1");
    sweep.rawBytes = r.BE32();
    sweep.verticalPosition = r.SignedBE32();
    sweep.horizontalOrigin = r.SignedBE32();
    const std::uint32_t coding = r.U8();
    if (coding != 1 && coding != 2) return Fail("load sweep coding is neither 1 nor 2");
    sweep.coded = coding == 2;
    sweep.direction = static_cast<std::uint8_t>(r.U8());
    sweep.headerSize = r.BE32();
    r.Skip(4);
    sweep.carriageSpeed = static_cast<std::uint8_t>(r.U8());
    r.Skip(5 + 4 + 1);  // return speed .. dry time, 00 00 12 C0, first-plane flag
    const std::uint32_t groups = r.U8();
    if (groups > 2) return Fail("load sweep with more than two pen groups");
    for (std::uint32_t g = 0; g < groups; ++g) {
        const std::uint32_t mask = r.BE32();
        AnnouncedPen pen;
        pen.dataStart = r.SignedBE32();
        pen.dataEnd = r.SignedBE32();
        r.Skip(4);
        if (r.SignedBE32() != pen.dataEnd) return Fail("pen group's two data ends differ");
        pen.dataYResolution = static_cast<std::uint16_t>(r.BE16());
        pen.nozzlePitch = static_cast<std::uint16_t>(r.BE16());
        pen.dataXResolution = static_cast<std::uint16_t>(r.BE16());
        pen.penXResolution = static_cast<std::uint16_t>(r.BE16());
        pen.firstNozzle = static_cast<std::uint16_t>(r.BE16());
        pen.lastNozzle = static_cast<std::uint16_t>(r.BE16());
        r.U8();
        for (int slot = 0; slot < kPenSlots; ++slot) {
            // All slots named in a group's mask get their own copy of its values: mask 0x5
            // describes slots 0 and 2. The copies part later, when mask records and stream offsets
            // are filled in per slot.
            if ((mask >> slot & 1) == 0) continue;
            if (sweep.pens.count(slot) != 0) return Fail("pen slot in two pen groups");
            sweep.pens[slot] = pen;
        }
        if ((mask >> kPenSlots) != 0) return Fail("pen group names a slot above 17");
    }
    const std::uint32_t records = r.U8();
    int lastSlot = -1;
    for (std::uint32_t i = 0; i < records; ++i) {
        const std::uint32_t bit = r.BE32();
        const int slot = std::countr_zero(bit);
        // A record names exactly one pen by a single bit, and the records must come in rising slot
        // order. This rules out duplicates, and a zero word fails the bit count. The pen must also
        // exist already, so the lookup below never creates one.
        if (std::popcount(bit) != 1 || slot <= lastSlot || sweep.pens.count(slot) == 0) {
            return Fail("mask record for no pen, or out of order");
        }
        lastSlot = slot;
        AnnouncedPen& pen = sweep.pens[slot];
        pen.maskRecord = true;
        pen.subSweeps = static_cast<std::uint8_t>(r.U8());
        r.Skip(4);  // mask columns, sub-sweep rows
        pen.maskBlockOffset = static_cast<std::uint16_t>(r.BE16());
        r.Skip(4);  // mask words C and D
    }
    if (r.Failed() || r.Left() != 0) return Fail("load sweep of the wrong length");
    // The sweep waits here without its stream offsets; pensSeen stays unset until the sweep pens
    // packet arrives.
    waiting_.push_back(std::move(sweep));
    return true;
}

bool PrinterModel::SweepPens(std::span<const std::uint8_t> body) {
    // The packet belongs to the newest sweep, at the back of the queue, whereas data goes to the
    // front. The pensSeen test refuses a second such packet for the same sweep.
    if (waiting_.empty() || waiting_.back().pensSeen) return Fail("sweep pens without its load sweep");
    AnnouncedSweep& sweep = waiting_.back();
    WireReader r(body);
    r.U8();
    const std::uint32_t coded = r.U8();
    sweep.codedBytes = r.BE32();
    sweep.penMask = r.BE32();
    if ((coded == 1) != sweep.coded) return Fail("sweep pens and load sweep disagree on the coding");
    std::uint32_t announced = 0;
    for (const auto& [slot, pen] : sweep.pens) announced |= 1u << slot;
    // Both packets must name the same pens, because the offsets that follow carry no slot numbers
    // and are matched to the pens purely by order.
    if (announced != sweep.penMask) return Fail("sweep pens name other pens than the load sweep");
    for (auto& [slot, pen] : sweep.pens) pen.streamOffset = r.SignedBE32();
    if (r.Failed() || r.Left() != 0) return Fail("sweep pens of the wrong length");
    sweep.pensSeen = true;
    // A sweep without data would never be completed by SweepData, so it is printed at once.
    if (sweep.ExpectedData() == 0) {
        // The sweep is moved out first, since popping the queue destroys the element that the
        // reference names.
        AnnouncedSweep done = std::move(sweep);
        waiting_.pop_back();
        return Print(done);
    }
    return true;
}

// Data goes to the oldest sweep still owed data, up to the length its load
// sweep announced; a packet may finish one sweep and start the next.
bool PrinterModel::SweepData(std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        // The sweep pens packet has to come before the first data byte of its sweep.
        if (waiting_.empty() || !waiting_.front().pensSeen) return Fail("sweep data that no sweep is owed");
        AnnouncedSweep& sweep = waiting_.front();
        // If the front sweep is owed 300 bytes and the packet holds 1000, it takes 300 and the
        // next turn of the loop offers the other 700 to the sweep behind it.
        const auto take = static_cast<std::size_t>(
            std::min<std::uint64_t>(data.size(), sweep.ExpectedData() - sweep.data.size()));
        sweep.data.insert(sweep.data.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
        data = data.subspan(take);
        if (sweep.data.size() == sweep.ExpectedData()) {
            AnnouncedSweep done = std::move(sweep);
            waiting_.pop_front();
            if (!Print(done)) return false;
        }
    }
    return true;
}

// Takes a complete sweep through layout, size checks, decoding and firing, then moves it into
// printed_. On failure the sweep is not recorded there, though pens handled before the failing one
// have already marked the page.
bool PrinterModel::Print(AnnouncedSweep& sweep) {
    // The newest page is the sweep's own: a page cannot be ejected while sweeps wait, and no other
    // can be loaded before the eject.
    PrintedPage& page = pages_.back();
    ++page.sweeps;
    if (sweep.pens.empty()) {
        printed_.push_back(std::move(sweep));
        return true;
    }
    // Block shapes: words per block from the nozzles and the data rows per
    // inch, streams from the nozzle pitch per sub-sweep, blocks per group
    // from the pen's data resolution over the smallest.
    std::uint16_t smallest = 0xFFFF;
    // The pen with the coarsest columns sends one block per column group and sets the group's
    // width; a pen with twice its resolution sends two blocks for the same width.
    for (const auto& [slot, pen] : sweep.pens) smallest = std::min(smallest, pen.dataXResolution);
    std::map<int, BlockShape> shapes;
    std::uint64_t groupWords = 0;
    for (const auto& [slot, pen] : sweep.pens) {
        const HeadSlot& head = head_.slots[static_cast<std::size_t>(slot)];
        const std::uint32_t npi = head.nozzlesPerInch;
        const std::uint32_t subSweeps = pen.maskRecord ? pen.subSweeps : head.subSweeps;
        // These tests guard the arithmetic below: npi / subSweeps must not be zero, nor may
        // smallest, and a last nozzle below the first would wrap the count.
        if (npi == 0 || subSweeps == 0 || npi < subSweeps || smallest == 0 || pen.lastNozzle < pen.firstNozzle ||
            pen.dataXResolution % smallest != 0) {
            return Fail("pen slot " + std::to_string(slot) + " cannot be laid out");
        }
        BlockShape shape;
        // Nozzles 1 to 1200 at 1200 per inch with 600 data rows per inch give (1200 * 600 + 600) /
        // 1200 = 600 rows, rounded to the nearest whole row.
        shape.rows = ((pen.lastNozzle - pen.firstNozzle + 1u) * pen.dataYResolution + npi / 2) / npi;
        // Data rows coarser than the nozzles (600 dpi on a 1200 npi pen)
        // fire every other nozzle: one stream.
        shape.streams = std::max<std::uint32_t>(pen.dataYResolution / (npi / subSweeps), 1);
        shape.blocksPerGroup = pen.dataXResolution / smallest;
        // Refusing a pen without rows also keeps groupWords above zero for the divisions that
        // follow.
        if (shape.rows == 0 || shape.streams == 0) return Fail("pen slot " + std::to_string(slot) + " has no rows");
        shapes[slot] = shape;
        groupWords += static_cast<std::uint64_t>(shape.rows) * shape.blocksPerGroup;
    }
    // Coded runs make a few bytes any number of words: the decoded data may
    // hold no more dots than the page's planes.
    if (std::uint64_t{sweep.rawBytes} * 8 > limits_.planeDots * sweep.pens.size()) {
        return Fail("sweep of more dots than its page holds");
    }
    // Pens of 100 rows with one block and 50 rows with two make groups of 200 words, so 2400 raw
    // bytes are 600 words, or 3 groups.
    if (sweep.rawBytes % 4 != 0 || (sweep.rawBytes / 4) % groupWords != 0) {
        return Fail("raw data is not a whole number of column groups");
    }
    const auto groups = static_cast<std::uint32_t>(sweep.rawBytes / 4 / groupWords);
    // Stream offsets and block links count from the end of the header, not from the start of the
    // sweep's data.
    const std::span<const std::uint8_t> body = std::span<const std::uint8_t>(sweep.data).subspan(sweep.headerSize);

    std::vector<std::pair<std::size_t, std::size_t>> extents;
    std::size_t placeInGroup = 0;
    for (const auto& [slot, pen] : sweep.pens) {
        const BlockShape& shape = shapes[slot];
        const std::size_t blockBytes = static_cast<std::size_t>(shape.rows) * shape.blocksPerGroup * 4;
        std::vector<std::uint8_t> blocks;
        if (sweep.coded) {
            if (pen.streamOffset < 0) return Fail("pen with data but no stream offset");
            PlaneDecode plane = DecodePlane(body, static_cast<std::size_t>(pen.streamOffset), shape, groups);
            if (!plane.ok) return Fail("pen slot " + std::to_string(slot) + ": " + plane.error);
            // Each plane's last block has no successor, so its link must point to the end of the
            // data, even if blocks of other planes lie in between.
            if (plane.end != body.size()) return Fail("last link does not point at the end of the data");
            extents.insert(extents.end(), plane.extents.begin(), plane.extents.end());
            blocks = std::move(plane.bytes);
        } else {
            // Uncoded: each group holds every pen's blocks in slot order.
            for (std::uint32_t g = 0; g < groups; ++g) {
                // With groups of 200 words and a first pen of 100 words, the second pen's part of
                // group 2 starts at 2 * 200 * 4 + 400 = byte 2000. The pieces are joined in the
                // same layout that DecodePlane returns, so Fire reads both kinds alike.
                const std::size_t from = g * groupWords * 4 + placeInGroup;
                blocks.insert(blocks.end(), body.begin() + static_cast<std::ptrdiff_t>(from),
                              body.begin() + static_cast<std::ptrdiff_t>(from + blockBytes));
            }
            placeInGroup += blockBytes;
        }
        if (!Fire(sweep, slot, pen, blocks, shape.rows, shape.blocksPerGroup, groups)) return false;
    }
    if (sweep.coded) {
        // The planes' blocks lie mixed in the data. Sorted by start, they must follow one another
        // from byte 0 to the end without a gap or an overlap.
        std::sort(extents.begin(), extents.end());
        std::size_t at = 0;
        for (const auto& [from, to] : extents) {
            if (from != at) return Fail("coded data has bytes no block owns, or blocks that overlap");
            at = to;
        }
        if (at != body.size()) return Fail("coded data ends with bytes no block owns");
    }
    printed_.push_back(std::move(sweep));
    return true;
}

// Places one pen's decoded words on the page. All positions are in 1/4800 inch until they are
// divided by the dot steps, which is why each resolution must divide 4800.
bool PrinterModel::Fire(AnnouncedSweep& sweep, int slot, const AnnouncedPen& pen,
                        std::span<const std::uint8_t> blocks, std::uint32_t rows, std::uint32_t blocksPerGroup,
                        std::uint32_t groups) {
    PrintedPage& page = pages_.back();
    // Neither divisor can be zero: Print refuses a zero column resolution through smallest, and a
    // zero row resolution yields no rows.
    const std::int64_t xStep = 4800 / pen.dataXResolution;
    const std::int64_t yStep = 4800 / pen.dataYResolution;
    if (xStep == 0 || yStep == 0 || 4800 % pen.dataXResolution != 0 || 4800 % pen.dataYResolution != 0) {
        return Fail("data resolution does not divide 4800");
    }
    const HeadSlot& head = head_.slots[static_cast<std::size_t>(slot)];
    if (4800 % head.nozzlesPerInch != 0) return Fail("nozzle pitch does not divide 4800");
    // A slot's plane is only made once its first sweep arrives, and only as
    // large as the limit: the page size is the stream's word.
    auto found = page.planes.find(slot);
    if (found == page.planes.end()) {
        // Page sizes count 1/2400 inch, hence the doubling: a width of 20400 at 600 dpi, where
        // xStep is 8, makes 40800 / 8 = 5100 dots.
        const std::uint64_t width = std::uint64_t{page.width} * 2 / static_cast<std::uint64_t>(xStep);
        const std::uint64_t height = std::uint64_t{page.height} * 2 / static_cast<std::uint64_t>(yStep);
        // Bounding each side first keeps the product within 64 bits, so an oversized page cannot
        // wrap round to a small one.
        if (width > 0x7FFFFFFF || height > 0x7FFFFFFF || width * height > limits_.planeDots) {
            return Fail("page of " + std::to_string(width) + " x " + std::to_string(height) + " dots for pen slot " +
                        std::to_string(slot) + " is larger than the printer takes");
        }
        PrintedPlane made;
        made.xResolution = pen.dataXResolution;
        made.yResolution = pen.dataYResolution;
        made.width = static_cast<std::int32_t>(width);
        made.height = static_cast<std::int32_t>(height);
        made.fired.assign(static_cast<std::size_t>(width * height), 0);
        found = page.planes.emplace(slot, std::move(made)).first;
    }
    PrintedPlane& plane = found->second;
    // All sweeps of a slot add to the same grid of dots, so its spacing must not change during a
    // page.
    if (plane.xResolution != pen.dataXResolution || plane.yResolution != pen.dataYResolution) {
        return Fail("pen slot changes its data resolution within a page");
    }
    sweep.rows[slot] = rows;
    // Counts the dots that land on the page during this sweep; those outside it or on dead nozzles
    // are left out.
    std::uint64_t& fired = sweep.dots[slot];
    // Where the first data row lands below the page's first row, 1/4800
    // inch: the sweep's vertical position plus (first nozzle - 1) / nozzles
    // per inch, from where the head puts the slot's nozzle 1 (nozzleOffset
    // is nozzle 0's place).  The head facts come from the print mode's
    // configuration: the wire does not carry them.
    const std::int64_t top = static_cast<std::int64_t>(sweep.verticalPosition) + head.nozzleOffset +
                             static_cast<std::int64_t>(pen.firstNozzle) * (4800 / head.nozzlesPerInch) - head_.pageTop;
    const std::int64_t left = static_cast<std::int64_t>(sweep.horizontalOrigin) + pen.dataStart;
    const std::int64_t firstColumn = pen.dataStart / xStep;
    const std::int64_t lastColumn = pen.dataEnd / xStep;
    // Each column word covers 32 columns of one data row, and a group holds blocksPerGroup of them
    // side by side.
    const std::int64_t columnWords = static_cast<std::int64_t>(groups) * blocksPerGroup;

    // Rounding down matters left of the page: at -1 with a step of 8 the column is -1, where plain
    // division would give 0 and put the dot on the page.
    const std::int64_t x0 = FloorDiv(left, xStep);
    for (std::int64_t q = 0; q < columnWords; ++q) {
        // A right-to-left sweep sends its column words from the right.
        const std::int64_t word = sweep.direction == 0 ? q : columnWords - 1 - q;
        for (std::uint32_t j = 0; j < rows; ++j) {
            const std::uint8_t* bytes = blocks.data() + (static_cast<std::size_t>(q) * rows + j) * 4;
            // Bit 7 of the first byte is the word's leftmost column.
            std::uint32_t bits = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
                                 static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
            if (bits == 0) continue;
            // A dead nozzle fires nothing.
            const std::uint32_t nozzle = pen.firstNozzle + j * head.nozzlesPerInch / pen.dataYResolution;
            // The search needs the dead nozzle list in ascending order. Dots lost here are counted
            // apart and skip the row check below.
            if (std::binary_search(head.deadNozzles.begin(), head.deadNozzles.end(), nozzle)) {
                page.dotsOnDeadNozzles += static_cast<std::uint64_t>(std::popcount(bits));
                continue;
            }
            // A row that fires must land on one of the page's rows: between
            // two it prints nowhere the page asked for.
            const std::int64_t at = top + static_cast<std::int64_t>(j) * yStep;
            // At 600 rows per inch yStep is 8, so a position of 20 lies between rows 2 and 3 and
            // is refused. A position of -16 passes as row -2 and is later counted as outside the
            // page.
            if (at % yStep != 0) {
                return Fail("pen slot " + std::to_string(slot) + " fires data row " + std::to_string(j) +
                            " of the sweep at " + std::to_string(sweep.verticalPosition) + "/4800 inch between the page's rows (" +
                            std::to_string(at) + "/4800 inch below the first)");
            }
            const std::int64_t y = FloorDiv(at, yStep);
            while (bits != 0) {
                // Set bits are taken from the left and cleared one by one: 0xA0000000 in word 3
                // fires columns 96 and 98.
                const int bit = std::countl_zero(bits);
                bits &= ~(0x80000000u >> bit);
                const std::int64_t column = word * 32 + bit;
                // The announced end is inclusive. A dot beyond it is counted but still printed if
                // it falls on the page.
                if (column + firstColumn > lastColumn) ++page.dotsOutsideData;
                const std::int64_t x = x0 + column;
                // Dots off the page are counted rather than treated as an error, and must be
                // skipped because they have no place in the plane.
                if (x < 0 || y < 0 || x >= plane.width || y >= plane.height) {
                    ++page.dotsOutsidePage;
                    continue;
                }
                std::uint8_t& count = plane.fired[static_cast<std::size_t>(y) * static_cast<std::size_t>(plane.width) +
                                                  static_cast<std::size_t>(x)];
                // The count stops at 255 instead of wrapping to 0, which would look like a dot
                // that never fired; the sweep's own total still rises.
                if (count < 255) ++count;
                ++fired;
            }
        }
    }
    return true;
}

}  // namespace printer
