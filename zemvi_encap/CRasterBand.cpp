#include "zemvi_encap/CRasterBand.h"

namespace {

int Ratio(int value, int smallest) { return smallest > 0 ? value / smallest : 1; }

}  // namespace

std::size_t CRasterBand::LineCapacity(std::uint32_t rowBytes, int planeXResolution, int minXResolution) {
    const std::size_t stride = ((static_cast<std::size_t>(rowBytes) + 3) & ~std::size_t{3}) + 4;
    return stride * static_cast<std::size_t>(Ratio(planeXResolution, minXResolution));
}

CRasterBand::CRasterBand(const RasterFormat& format, std::uint32_t rowBytes) : format_(format) {
    firstLine_.fill(-1);
    const int minX = format_.GetMinXResolution();
    const int minY = format_.GetMinYResolution();

    std::size_t total = 0;
    int lineCount = 0;
    for (int id = 0; id < format_.Slots(); ++id) {
        if (!format_.HasPlane(id)) continue;
        const RasterFormatPlane& plane = format_.GetPlane(id);
        subRows_[id] = Ratio(plane.verticalResolution, minY);
        firstLine_[id] = lineCount;
        int count = subRows_[id] * plane.linesPerRow;
        lineCount += count;
        total += static_cast<std::size_t>(count) * LineCapacity(rowBytes, plane.horizontalResolution, minX);
    }
    buffer_.reset(new std::uint8_t[total == 0 ? 1 : total]());
    lines_.reserve(static_cast<std::size_t>(lineCount));
    std::uint8_t* at = buffer_.get();
    for (int id = 0; id < format_.Slots(); ++id) {
        if (firstLine_[id] < 0) continue;
        const RasterFormatPlane& plane = format_.GetPlane(id);
        const std::size_t capacity = LineCapacity(rowBytes, plane.horizontalResolution, minX);
        for (int i = 0; i < subRows_[id] * plane.linesPerRow; ++i) {
            lines_.emplace_back(at, static_cast<std::uint32_t>(capacity));
            at += capacity;
        }
    }
}

std::unique_ptr<CRasterBand> CRasterBand::MakeEmpty(const RasterFormat& format, std::uint32_t rowBytes) {
    int plane = format.Code() == 3 ? 1 : 0;
    if (!format.HasPlane(plane)) plane = format.SmallestPlaneId();
    auto band = std::make_unique<CRasterBand>(format, rowBytes);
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
    target->Store(bytes, length, mode);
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
    std::uint32_t start = target->DataStart() * scale / divisor;
    std::int64_t end = static_cast<std::int64_t>(target->DataEnd()) * scale / divisor;
    if (dataStart_ == 0xFFFF || start < dataStart_) dataStart_ = static_cast<std::uint16_t>(start);
    if (end > dataEnd_) dataEnd_ = static_cast<std::int32_t>(end);
    return true;
}
