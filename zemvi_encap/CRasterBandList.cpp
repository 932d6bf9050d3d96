#include "zemvi_encap/CRasterBandList.h"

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
    switch (GroupOfPlane(plane)) {
        case PlaneGroup::Black: return blackFlag_;
        case PlaneGroup::Second: return secondGroupFlag_;
        case PlaneGroup::Colour: break;
    }
    return colourFlag_;
}
