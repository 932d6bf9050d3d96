/*
 * Lays out the lines of one raster band for all planes of a format and tracks what is stored in
 * them. LayOut must run first: it fills firstLine_ and subRows_, from which MakeLines creates the
 * lines in the same order and LineIndex later finds them. The lines lie either in the band's own
 * buffer or all on one shared block of zeros. StoreLine is where the data flags and the horizontal
 * extents are updated.
 */
#include "zemvi_encap/CRasterBand.h"

#include <algorithm>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

namespace {

// Whole-number division: 1200 over 600 gives 2. Without a positive smallest value the ratio is 1.
int Ratio(int value, int smallest) { return smallest > 0 ? value / smallest : 1; }

// The zeros that every line of an empty band reads, shared by the empty bands
// of a thread and grown to the widest line asked for.
std::shared_ptr<std::uint8_t[]> SharedZeros(std::size_t bytes) {
    thread_local std::shared_ptr<std::uint8_t[]> zeros;
    thread_local std::size_t size = 0;
    if (!zeros || size < bytes) {
        // Growing replaces only this thread's reference; bands made earlier keep their smaller
        // block alive through their own. At least one byte is allocated, so the pointer is never
        // null, which StoreLine relies on to recognise an empty band.
        zeros.reset(new std::uint8_t[bytes == 0 ? 1 : bytes]());
        size = bytes;
    }
    return zeros;
}

}  // namespace

// Rounds the row up to four bytes, adds four more and multiplies by the plane's resolution ratio.
// A row of 10 bytes gives 12 + 4 = 16, and at 1200 against a smallest 600 the line gets 32.
std::size_t CRasterBand::LineCapacity(std::uint32_t rowBytes, int planeXResolution, int minXResolution) {
    const std::size_t stride = ((static_cast<std::size_t>(rowBytes) + 3) & ~std::size_t{3}) + 4;
    return stride * static_cast<std::size_t>(Ratio(planeXResolution, minXResolution));
}

CRasterBand::CRasterBand(const RasterFormat& format, std::uint32_t rowBytes) : format_(format) {
    const Layout layout = LayOut(rowBytes);
    buffer_.reset(new std::uint8_t[layout.totalBytes == 0 ? 1 : layout.totalBytes]());
    MakeLines(rowBytes, layout.lineCount, buffer_.get(), true);
}

// Its lines never hold bytes of their own, so they all read one block of
// zeros in place of a buffer.
CRasterBand::CRasterBand(const RasterFormat& format, std::uint32_t rowBytes, EmptyLines) : format_(format) {
    const Layout layout = LayOut(rowBytes);
    zeros_ = SharedZeros(layout.widestLine);
    MakeLines(rowBytes, layout.lineCount, zeros_.get(), false);
}

CRasterBand::Layout CRasterBand::LayOut(std::uint32_t rowBytes) {
    // A first line of -1 marks a plane the format does not have; MakeLines and LineIndex test for
    // it.
    firstLine_.fill(-1);
    const int minX = format_.GetMinXResolution();
    const int minY = format_.GetMinYResolution();
    Layout layout;
    for (int id = 0; id < format_.Slots(); ++id) {
        if (!format_.HasPlane(id)) continue;
        const RasterFormatPlane& plane = format_.GetPlane(id);
        subRows_[id] = Ratio(plane.verticalResolution, minY);
        // A plane's lines are contiguous. If the first plane has 1 line and the second has 2
        // sub-rows of 2 lines, they start at 0 and 1 and the count ends at 5.
        firstLine_[id] = layout.lineCount;
        const int count = subRows_[id] * plane.linesPerRow;
        const std::size_t capacity = LineCapacity(rowBytes, plane.horizontalResolution, minX);
        layout.lineCount += count;
        layout.totalBytes += static_cast<std::size_t>(count) * capacity;
        if (count > 0) layout.widestLine = std::max(layout.widestLine, capacity);
    }
    return layout;
}

void CRasterBand::MakeLines(std::uint32_t rowBytes, int lineCount, std::uint8_t* bytes, bool ownLines) {
    const int minX = format_.GetMinXResolution();
    lines_.reserve(static_cast<std::size_t>(lineCount));
    for (int id = 0; id < format_.Slots(); ++id) {
        if (firstLine_[id] < 0) continue;
        const RasterFormatPlane& plane = format_.GetPlane(id);
        const std::size_t capacity = LineCapacity(rowBytes, plane.horizontalResolution, minX);
        for (int i = 0; i < subRows_[id] * plane.linesPerRow; ++i) {
            lines_.emplace_back(bytes, static_cast<std::uint32_t>(capacity));
            // Lines of an empty band all stay on the same address, so the block only has to fit
            // the widest one.
            if (ownLines) bytes += capacity;
        }
    }
}

std::unique_ptr<CRasterBand> CRasterBand::MakeEmpty(const RasterFormat& format, std::uint32_t rowBytes) {
    int plane = format.Code() == 3 ? 1 : 0;
    if (!format.HasPlane(plane)) plane = format.SmallestPlaneId();
    std::unique_ptr<CRasterBand> band(new CRasterBand(format, rowBytes, EmptyLines{}));
    // Storing one empty line gives the band its extents, which would otherwise stay at their
    // initial values.
    band->StoreLine(plane, 0, 0, nullptr, rowBytes, CRasterLine::kEmpty);
    return band;
}

int CRasterBand::LineIndex(int plane, int line, int subRow) const {
    if (plane < 0 || plane >= format_.Slots() || firstLine_[plane] < 0) return -1;
    const int linesPerRow = format_.GetPlane(plane).linesPerRow;
    if (line < 0 || line >= linesPerRow || subRow < 0 || subRow >= subRows_[plane]) return -1;
    return firstLine_[plane] + subRow * linesPerRow + line;
}

CRasterLine* CRasterBand::GetLine(int plane, int line, int subRow) {
    int index = LineIndex(plane, line, subRow);
    return index < 0 ? nullptr : &lines_[static_cast<std::size_t>(index)];
}

const CRasterLine* CRasterBand::GetLine(int plane, int line, int subRow) const {
    int index = LineIndex(plane, line, subRow);
    return index < 0 ? nullptr : &lines_[static_cast<std::size_t>(index)];
}

bool CRasterBand::PlaneHasData(int plane) const {
    return plane >= 0 && plane < kMaxPlaneSlots && planeFlags_[plane];
}

bool CRasterBand::StoreLine(int plane, int line, int subRow, const std::uint8_t* bytes, std::uint32_t length,
                            CRasterLine::Mode mode) {
    CRasterLine* target = GetLine(plane, line, subRow);
    if (target == nullptr) return false;
    // The zeros are shared with other bands, so a copy into them would put print into every one of
    // those.
    if (zeros_ && mode == CRasterLine::kCopy && bytes != nullptr) {
        ZASSERT(false, 0, "bytes stored into a band of empty lines");
        return false;
    }
    target->Store(bytes, length, mode);
    // The flags are only ever set here; storing an empty line over data does not clear them.
    if (target->HasData()) {
        planeFlags_[plane] = true;
        switch (GroupOfPlane(plane)) {
            case PlaneGroup::Black: blackFlag_ = true; break;
            case PlaneGroup::Second: secondGroupFlag_ = true; break;
            case PlaneGroup::Colour: colourFlag_ = true; break;
        }
    }
    // Extents in units of the smallest horizontal resolution; empty lines count too.
    const int minX = format_.GetMinXResolution();
    const int planeX = format_.GetPlaneXResolution(plane);
    const std::uint32_t scale = static_cast<std::uint32_t>(minX);
    const std::uint32_t divisor = planeX > 0 ? static_cast<std::uint32_t>(planeX) : 1;
    // Scales from the plane's resolution to the smallest, rounding down: a start of 41 at 1200
    // becomes 20 at 600.
    std::uint32_t start = target->DataStart() * scale / divisor;
    std::int64_t end = static_cast<std::int64_t>(target->DataEnd()) * scale / divisor;
    // 0xFFFF means that no start has been recorded yet, so the first stored line always sets it.
    if (dataStart_ == 0xFFFF || start < dataStart_) dataStart_ = static_cast<std::uint16_t>(start);
    if (end > dataEnd_) dataEnd_ = static_cast<std::int32_t>(end);
    return true;
}

bool CRasterBand::FiredWhole() const {
    // One line that is not fired whole makes the answer false; a band without lines gives true.
    return std::all_of(lines_.begin(), lines_.end(), [](const CRasterLine& line) { return line.FiredWhole(); });
}
