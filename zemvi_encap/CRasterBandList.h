// The bands of consecutive page rows handed on together.  A band the list
// was given with Append is the list's own until TakeBands hands it on; a band
// appended as a view belongs to someone else and must outlive the list.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zemvi_encap/CRasterBand.h"

class CRasterBandList {
public:
    CRasterBandList() = default;
    virtual ~CRasterBandList() = default;
    CRasterBandList(const CRasterBandList&) = delete;
    CRasterBandList& operator=(const CRasterBandList&) = delete;

    void Append(std::unique_ptr<CRasterBand> band);
    void AppendView(const CRasterBand& band);
    // Hands the list's own bands to the caller, in order; the list is empty
    // afterwards, so it never lists a band it no longer holds.
    std::vector<std::unique_ptr<CRasterBand>> TakeBands();

    std::size_t Count() const { return bands_.size(); }
    const CRasterBand* GetAt(std::size_t i) const { return bands_[i]; }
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
    void List(const CRasterBand& band);

    std::vector<const CRasterBand*> bands_;
    std::vector<std::unique_ptr<CRasterBand>> owned_;
    bool blackFlag_ = false;
    bool colourFlag_ = false;
    bool secondGroupFlag_ = false;
    std::uint16_t dataStart_ = 0;
    std::int32_t dataEnd_ = 0;
    bool planeDataByExtents_ = false;
};
