/*
 * Replays a printer stream and answers false, with the reason in error_, when a packet breaks the
 * rules kept here. Run hands each frame to Packet, which sends it on by command. A load sweep
 * joins the back of the waiting_ queue, sweep data fills the sweep at the front, and PrintReady
 * fires each complete one through Print and files it in printed_. pageOpen_ holds from load page
 * to eject, and sweeps print on pages_.back().
 */
#include "printer/DalmorPrinterModel.h"

#include <algorithm>
#include <climits>
#include <bit>

#include "printer/PacketFrames.h"
#include "printer/WireReader.h"

namespace printer {
namespace {

// Four 32-bit positions, six 16-bit values and one byte: 16 + 12 + 1.
constexpr std::size_t kPenRecord = 29;
constexpr std::size_t kPageHead = 23;    // bytes 10-32 of the load page
constexpr std::size_t kPlaneRecord = 13;
constexpr std::size_t kSweepHead = 26;   // bytes 10-35 of the 1/2400 load sweep
constexpr std::size_t kFineExtra = 4;    // the 1/4800 form's 00 00 12 C0
constexpr int kSlots = 7;

// Rounds down for negative a too, where plain division rounds toward zero: FloorDiv(-4, 8) is -1,
// not 0. b must be positive.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

// A control word holds the kind of run in its top four bits and the word count less one in the low
// twelve, so 0x1003 gives four zero words, eight bytes. Output is appended to what `out` already
// holds, and a failure leaves the part decoded so far in it.
bool DecodeWordRuns(std::span<const std::uint8_t> coded, std::size_t rawLength, std::vector<std::uint8_t>& out) {
    WireReader r(coded);
    const std::size_t start = out.size();
    while (r.Left() != 0) {
        const std::uint32_t control = r.BE16();
        const std::uint32_t n = (control & 0x0FFF) + 1;
        switch (control >> 12) {
            case 1: out.insert(out.end(), 2 * n, 0x00); break;
            case 2: out.insert(out.end(), 2 * n, 0xFF); break;
            case 3: {
                const std::size_t at = r.At();
                r.Skip(2);
                // Tested before the copy, since a cut-off word would put the iterators past the
                // end of `coded`.
                if (r.Failed()) return false;
                for (std::uint32_t i = 0; i < n; ++i) out.insert(out.end(), coded.begin() + at, coded.begin() + at + 2);
                break;
            }
            case 4: {
                const std::size_t at = r.At();
                r.Skip(2 * n);
                if (r.Failed()) return false;
                out.insert(out.end(), coded.begin() + at, coded.begin() + at + 2 * n);
                break;
            }
            default: return false;
        }
        // Tested after each run, so malformed input overshoots rawLength by one run at most, 8192
        // bytes.
        if (r.Failed() || out.size() - start > rawLength) return false;
    }
    return out.size() - start == rawLength;
}

bool DalmorPrinterModel::Fail(std::string error) {
    error_ = std::move(error);
    return false;
}

bool DalmorPrinterModel::Run(std::span<const std::uint8_t> stream) {
    const auto packet = [this](const PacketFrame& p) { return Packet(p.type, p.command, p.body, p.data); };
    if (!ReadPackets(stream, packet, error_)) return false;
    if (!waiting_.empty()) return Fail("stream ends with sweeps whose data never came");
    return true;
}

bool DalmorPrinterModel::Packet(std::uint8_t type, std::uint8_t command, std::span<const std::uint8_t> body,
                                std::span<const std::uint8_t> data) {
    // Packets of other types, like unknown commands below, are passed over without an error.
    if (type != 0) return true;
    switch (command) {
        case 1: return LoadPage(body);
        case 2:
            if (!pageOpen_) return Fail("eject without a page");
            // Print draws on the last page, so a sweep still waiting now would land on the next
            // one.
            if (!waiting_.empty()) return Fail("eject while sweep data is still due");
            pages_.back().ejected = true;
            pageOpen_ = false;
            return true;
        case 3: return LoadSweep(body);
        case 4: return SweepData(body, data);
        default: return true;
    }
}

bool DalmorPrinterModel::LoadPage(std::span<const std::uint8_t> body) {
    if (pageOpen_) return Fail("load page before the previous page was ejected");
    WireReader r(body);
    PrintedPage page;
    page.mediaCode = static_cast<std::uint8_t>(r.U8());
    r.Skip(4);
    page.width = r.BE32();
    page.height = r.BE32();
    if (r.BE32() != 7) return Fail("load page bytes 23-26 are not 7");
    r.Skip(4);
    page.planeMask = static_cast<std::uint16_t>(r.BE16());
    // The plane records are only counted, not read: two mask bits need 23 + 2 * 13 = 49 bytes.
    if (r.Failed() || body.size() != kPageHead + kPlaneRecord * static_cast<std::size_t>(std::popcount(page.planeMask))) {
        return Fail("load page of the wrong length for its planes");
    }
    pages_.push_back(std::move(page));
    pageOpen_ = true;
    return true;
}

bool DalmorPrinterModel::LoadSweep(std::span<const std::uint8_t> body) {
    if (!pageOpen_) return Fail("load sweep outside a page");
    // The two forms differ by four bytes, so the length tells them apart.
    const bool fine = body.size() >= kSweepHead + kFineExtra &&
                      (body.size() - kSweepHead - kFineExtra) % kPenRecord == 0;
    // The lengths are 26 + 29n and 30 + 29n bytes, which never coincide: 55 bytes is one pen in
    // the 1/2400 form, 59 one pen in the 1/4800 form.
    if (!fine && (body.size() < kSweepHead || (body.size() - kSweepHead) % kPenRecord != 0)) {
        return Fail("load sweep of a length no form has");
    }
    const std::int32_t scale = fine ? 1 : 2;  // to 1/4800 inch
    WireReader r(body);
    // A 1/2400 position may not fit 32 bits in 1/4800.
    bool farOff = false;
    // Each call consumes the next four bytes, so the calls must follow the wire's order. A value
    // out of range only sets farOff; its truncated result never prints, because the test after the
    // pen loop drops the whole sweep.
    const auto position = [&] {
        const std::int64_t at = std::int64_t{r.SignedBE32()} * scale;
        farOff = farOff || at < INT32_MIN || at > INT32_MAX;
        return static_cast<std::int32_t>(at);
    };
    AnnouncedSweep sweep;
    sweep.rawBytes = r.BE32();
    sweep.verticalPosition = position();
    sweep.horizontalOrigin = position();
    r.U8();
    sweep.direction = static_cast<std::uint8_t>(r.U8());
    if (r.BE32() != (fine ? 0x7Fu : 0x3Fu)) return Fail("load sweep bytes 24-27 wrong for its form");
    sweep.carriageSpeed = static_cast<std::uint8_t>(r.U8());
    r.Skip(5);
    if (fine && r.BE32() != 0x12C0) return Fail("load sweep bytes 34-37 are not 12C0");
    sweep.penMask = r.BE16();
    const std::size_t pens = fine ? (body.size() - kSweepHead - kFineExtra) / kPenRecord
                                  : (body.size() - kSweepHead) / kPenRecord;
    // Together with the length test above, this makes the loop read exactly the records that are
    // there, so it needs no Failed() test of its own. It also keeps slots within 0 to 6.
    if (static_cast<std::size_t>(std::popcount(sweep.penMask)) != pens || sweep.penMask >> kSlots != 0) {
        return Fail("load sweep plane bits do not match its plane records");
    }
    for (int slot = 0; slot < kSlots; ++slot) {
        if ((sweep.penMask >> slot & 1) == 0) continue;
        AnnouncedPen pen;
        pen.dataStart = position();
        pen.dataEnd = position();
        if (position() != pen.dataStart || position() != pen.dataEnd) {
            return Fail("plane record positions are not repeated");
        }
        pen.dataYResolution = static_cast<std::uint16_t>(r.BE16());
        pen.nozzlePitch = static_cast<std::uint16_t>(r.BE16());
        pen.dataXResolution = static_cast<std::uint16_t>(r.BE16());
        pen.penXResolution = static_cast<std::uint16_t>(r.BE16());
        pen.firstNozzle = static_cast<std::uint16_t>(r.BE16());
        pen.lastNozzle = static_cast<std::uint16_t>(r.BE16());
        r.U8();
        // Print divides by dataYResolution, takes an xResolution of 0 to mean a bitmap not yet
        // made, and subtracts the nozzle numbers into an unsigned row count, so such values must
        // stop here.
        if (pen.dataYResolution == 0 || pen.nozzlePitch == 0 || pen.dataXResolution == 0 ||
            pen.lastNozzle < pen.firstNozzle) {
            return Fail("plane record the head cannot print");
        }
        pen.maskRecord = false;
        sweep.pens[slot] = pen;
    }
    if (farOff) return Fail("load sweep position beyond what the printer reaches");
    sweep.pensSeen = true;
    waiting_.push_back(std::move(sweep));
    // A sweep with no raw bytes gets no data to set it off, so it prints from here unless an
    // earlier sweep is still waiting.
    return PrintReady();
}

bool DalmorPrinterModel::SweepData(std::span<const std::uint8_t> body, std::span<const std::uint8_t> data) {
    WireReader r(body);
    const std::uint32_t raw = r.BE16();
    if (r.Failed()) return Fail("sweep data header too short");
    ++dataPackets_;
    std::vector<std::uint8_t> bytes;
    // Nothing but the length tells coded data from plain: shorter than `raw` is coded, equal is
    // plain.
    if (data.size() < raw) {
        ++codedPackets_;
        if (!DecodeWordRuns(data, raw, bytes)) return Fail("coded sweep data that does not decode to its length");
    } else if (data.size() == raw) {
        bytes.assign(data.begin(), data.end());
    } else {
        return Fail("sweep data longer than its raw length");
    }
    std::span<const std::uint8_t> left(bytes);
    while (!left.empty()) {
        if (waiting_.empty()) return Fail("sweep data that no sweep is owed");
        // Fetched anew each round, because PrintReady may pop the front sweep and leave the old
        // reference dangling.
        AnnouncedSweep& sweep = waiting_.front();
        // One packet may end a sweep and begin the next: with 100 bytes owed and 250 here, 100
        // finish the front sweep and 150 go to its successor.
        const std::size_t take = std::min(left.size(), sweep.rawBytes - sweep.data.size());
        if (take == 0) return Fail("sweep data for a sweep that has all of its data");
        sweep.data.insert(sweep.data.end(), left.begin(), left.begin() + static_cast<std::ptrdiff_t>(take));
        left = left.subspan(take);
        if (!PrintReady()) return false;
    }
    return true;
}

// Sweeps print in order as soon as all their data is here.
bool DalmorPrinterModel::PrintReady() {
    while (!waiting_.empty() && waiting_.front().data.size() == waiting_.front().rawBytes) {
        // Print fills in the sweep's dots and rows, so it must run before the sweep is moved away.
        if (!Print(waiting_.front())) return false;
        printed_.push_back(std::move(waiting_.front()));
        waiting_.pop_front();
    }
    return true;
}

bool DalmorPrinterModel::Print(AnnouncedSweep& sweep) {
    PrintedPage& page = pages_.back();
    ++page.sweeps;
    std::vector<std::pair<int, std::uint32_t>> slots;  // slot, rows
    std::uint32_t t = 0;
    for (const auto& [slot, pen] : sweep.pens) {
        const std::uint32_t npi = head_.slots[static_cast<std::size_t>(slot)].nozzlesPerInch;
        if (npi == 0) return Fail("slot " + std::to_string(slot) + " is not on the head");
        // Rounded to the nearest row: 101 nozzles at 600 per inch with 300 dpi data give (30300 +
        // 300) / 600 = 51 rows.
        const std::uint32_t rows = ((pen.lastNozzle - pen.firstNozzle + 1u) * pen.dataYResolution + npi / 2u) / npi;
        slots.emplace_back(slot, rows);
        t += rows;
    }
    // Happens with an empty pen mask or when every pen's rows round to none; leaving here also
    // keeps t from being a zero divisor below.
    if (t == 0) return sweep.rawBytes == 0 ? true : Fail("sweep data for a sweep without rows");
    // A column is one 16-bit word per row of every slot: with t = 50 it takes 100 bytes, so 1200
    // bytes make 12 columns, 192 dots across.
    if (sweep.rawBytes % (2 * t) != 0) return Fail("sweep data not a whole number of columns");
    const std::uint32_t columns = sweep.rawBytes / (2 * t);
    const std::int64_t yStep = 4800 / rowsPerInch_;
    std::uint32_t before = 0;
    for (const auto& [slot, rows] : slots) {
        const AnnouncedPen& pen = sweep.pens.at(slot);
        const HeadSlot& h = head_.slots[static_cast<std::size_t>(slot)];
        PrintedPlane& plane = page.planes[slot];
        // The slot's first sweep on the page sizes its bitmap. Page sizes count 1/2400 inch: a
        // width of 20400 at 600 dpi is 5100 dots.
        if (plane.xResolution == 0) {
            // The page size is the stream's word: bounded before it sizes memory.
            const std::uint64_t width = std::uint64_t{page.width} * pen.dataXResolution / 2400;
            const std::uint64_t height = std::uint64_t{page.height} * rowsPerInch_ / 2400;
            // The sides are tested first so that their product cannot overflow 64 bits.
            if (width > 0x7FFFFFFF || height > 0x7FFFFFFF || width * height > limits_.planeDots) {
                page.planes.erase(slot);
                return Fail("page of " + std::to_string(width) + " x " + std::to_string(height) +
                            " dots for slot " + std::to_string(slot) + " is larger than the printer takes");
            }
            plane.xResolution = pen.dataXResolution;
            plane.yResolution = rowsPerInch_;
            plane.width = static_cast<std::int32_t>(width);
            plane.height = static_cast<std::int32_t>(height);
            plane.fired.assign(static_cast<std::size_t>(width * height), 0);
        }
        if (plane.xResolution != pen.dataXResolution) {
            return Fail("slot " + std::to_string(slot) + " changes its data resolution within the page");
        }
        // Rounding down keeps a start just left of the page at a negative column instead of
        // pulling it into column 0.
        const std::int64_t x0 = FloorDiv(std::int64_t{pen.dataStart} * pen.dataXResolution, 4800);
        std::uint64_t dots = 0;
        for (std::uint32_t j = 0; j < rows; ++j) {
            // Coarser data skips nozzles: at 600 nozzles per inch and 300 dpi, row 3 fires the
            // sixth nozzle after the first.
            const std::int64_t nozzle = pen.firstNozzle + std::int64_t{j} * h.nozzlesPerInch / pen.dataYResolution;
            const std::int64_t at = std::int64_t{sweep.verticalPosition} + h.nozzleOffset + nozzle * 4800 / h.nozzlesPerInch - head_.pageTop;
            // With 600 rows per inch yStep is 8, so a nozzle at 20/4800 inch, two and a half rows
            // down, fails.
            if (at % yStep != 0) return Fail("slot " + std::to_string(slot) + " fires a row between the page's rows");
            const std::int64_t y = FloorDiv(at, yStep);
            for (std::uint32_t c = 0; c < columns; ++c) {
                // With t = 50 and 20 rows in earlier slots, row 3 of column 2 is word 123, at byte
                // 246.
                const std::size_t word = (std::size_t{c} * t + before + j) * 2;
                // Columns come in crossing order, so in the other direction the first of 12 lands
                // at k = 11. The bits within a word are not reversed.
                const std::uint32_t k = sweep.direction == 0 ? c : columns - 1 - c;
                for (int bit = 0; bit < 16; ++bit) {
                    if ((sweep.data[word + static_cast<std::size_t>(bit / 8)] >> (7 - bit % 8) & 1) == 0) continue;
                    ++dots;
                    const std::int64_t x = x0 + 16 * std::int64_t{k} + bit;
                    if (x < 0 || y < 0 || x >= plane.width || y >= plane.height) {
                        // Dots off the page are counted for the caller to judge, and they stay in
                        // the sweep's own dot count.
                        ++page.dotsOutsidePage;
                        continue;
                    }
                    std::uint8_t& fired =
                        plane.fired[static_cast<std::size_t>(y) * static_cast<std::size_t>(plane.width) + static_cast<std::size_t>(x)];
                    // Held at 255, since wrapping to 0 would make the dot look unfired.
                    fired = static_cast<std::uint8_t>(std::min(fired + 1, 255));
                }
            }
        }
        sweep.dots[slot] = dots;
        sweep.rows[slot] = rows;
        before += rows;
    }
    return true;
}

}  // namespace printer
