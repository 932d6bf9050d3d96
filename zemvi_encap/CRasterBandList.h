// The bands of consecutive page rows handed to the job writer together.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zemvi_encap/CRasterBand.h"

class CRasterBandList {
public:
    // An owning list deletes its bands unless they were taken with TakeBands.
    explicit CRasterBandList(bool ownsBands = false) : ownsBands_(ownsBands) {}
    virtual ~CRasterBandList();
    CRasterBandList(const CRasterBandList&) = delete;
    CRasterBandList& operator=(const CRasterBandList&) = delete;

    void Append(CRasterBand* band);
    // Passes ownership of the bands to the caller; the list still lists them.
    std::vector<std::unique_ptr<CRasterBand>> TakeBands();

    std::size_t Count() const { return bands_.size(); }
    CRasterBand* GetAt(std::size_t i) const { return bands_[i]; }
    bool PlaneHasData(int plane) const;
    bool BlackFlag() const { return blackFlag_; }
    bool ColourFlag() const { return colourFlag_; }
    bool SecondGroupFlag() const { return secondGroupFlag_; }
    std::uint16_t GetDataStart() const { return dataStart_; }
    std::int32_t GetDataEnd() const { return dataEnd_; }
    std::uint16_t GetPlaneXResolution(std::size_t i, int plane) const { return bands_[i]->GetPlaneXResolution(plane); }
    std::uint16_t GetPlaneYResolution(std::size_t i, int plane) const { return bands_[i]->GetPlaneYResolution(plane); }

    // A colour or third-group plane has data only when its data extents over
    // the whole list are not empty (the modules that find blank rows by content).
    void SetPlaneDataByExtents(bool on) { planeDataByExtents_ = on; }
    // Smallest data start and largest data end over every line of the plane in
    // every band, in the lines' own byte units; 0xFFFF and -1 when no line of
    // the plane holds any bytes.
    std::uint16_t GetPlaneDataStart(int plane) const;
    std::int32_t GetPlaneDataEnd(int plane) const;

private:
    std::vector<CRasterBand*> bands_;
    bool ownsBands_;
    bool blackFlag_ = false;
    bool colourFlag_ = false;
    bool secondGroupFlag_ = false;
    std::uint16_t dataStart_ = 0;
    std::int32_t dataEnd_ = 0;
    bool planeDataByExtents_ = false;
};
