#include "zemvi_encap/CRasterBandList.h"

#include <algorithm>
#include <cstdint>

void CRasterBandList::Append(std::unique_ptr<CRasterBand> band) {
    if (!band) return;
    List(*band);
    owned_.push_back(std::move(band));
}

void CRasterBandList::AppendView(const CRasterBand& band) { List(band); }

void CRasterBandList::List(const CRasterBand& band) {
    bands_.push_back(&band);
    if (bands_.size() == 1) {
        dataStart_ = band.GetDataStart();
        dataEnd_ = band.GetDataEnd();
    } else {
        // Starts compare as signed 16-bit values.
        if (static_cast<std::int16_t>(band.GetDataStart()) < static_cast<std::int16_t>(dataStart_)) {
            dataStart_ = band.GetDataStart();
        }
        if (band.GetDataEnd() > dataEnd_) dataEnd_ = band.GetDataEnd();
    }
    blackFlag_ = blackFlag_ || band.BlackFlag();
    colourFlag_ = colourFlag_ || band.ColourFlag();
    secondGroupFlag_ = secondGroupFlag_ || band.SecondGroupFlag();
}

std::vector<std::unique_ptr<CRasterBand>> CRasterBandList::TakeBands() {
    std::vector<std::unique_ptr<CRasterBand>> taken = std::move(owned_);
    owned_.clear();
    bands_.clear();
    blackFlag_ = colourFlag_ = secondGroupFlag_ = false;
    dataStart_ = 0;
    dataEnd_ = 0;
    return taken;
}

bool CRasterBandList::PlaneHasData(int plane) const {
    bool flag = colourFlag_;
    switch (GroupOfPlane(plane)) {
        case PlaneGroup::Black: return blackFlag_;
        case PlaneGroup::Second: flag = secondGroupFlag_; break;
        case PlaneGroup::Colour: break;
    }
    return flag && (!planeDataByExtents_ || GetPlaneDataEnd(plane) >= GetPlaneDataStart(plane));
}

namespace {

// Visits every line of the plane in every band, as GetLine indexes them.  A
// line that holds no bytes (never stored on this page, as the lines of a
// plane an earlier page left in the format are, or stored from an empty host
// line) has no extent: its start and end are both 0 and would read as data.
template <class Visit>
void ForEachPlaneLine(const std::vector<const CRasterBand*>& bands, int plane, Visit visit) {
    for (const CRasterBand* band : bands) {
        const int scale = band->GetPlaneRowScale(plane);
        const int lines = scale > 0 ? band->GetPlaneLinesPerRow(plane) : 0;
        for (int b = 0; b < scale; ++b) {
            for (int a = 0; a < lines; ++a) {
                const CRasterLine* line = band->GetLine(plane, a, b);
                if (line != nullptr && line->StoredLength() != 0) visit(*line);
            }
        }
    }
}

}  // namespace

std::uint16_t CRasterBandList::GetPlaneDataStart(int plane) const {
    std::uint16_t start = 0xFFFF;
    ForEachPlaneLine(bands_, plane, [&](const CRasterLine& line) { start = std::min(start, line.DataStart()); });
    return start;
}

std::int32_t CRasterBandList::GetPlaneDataEnd(int plane) const {
    std::int64_t end = -1;
    ForEachPlaneLine(bands_, plane, [&](const CRasterLine& line) { end = std::max<std::int64_t>(end, line.DataEnd()); });
    return static_cast<std::int32_t>(std::min<std::int64_t>(end, INT32_MAX));
}
