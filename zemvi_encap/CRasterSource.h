// The host's raster source: up to two plane groups per page, each offering one
// band object per band with row access.
//
// Both are the host's objects, laid out by the host's compiler: each operation
// the module calls sits at its slot in the host's contract, slot 0 is one
// destroying entry (never called by the module), and the slots between are
// placeholders.
#pragma once

#include <cstdint>

// One plane group's part of the current band.
class CRasterGroupBand {
public:
    virtual void* DeletingDestructor(std::uint32_t) { return this; }  // 0
    virtual void ReservedSlot1() {}
    virtual void ReservedSlot2() {}
    virtual void ReservedSlot3() {}
    virtual std::int32_t RowCount() = 0;  // 4, in the group's own rows
    virtual void ReservedSlot5() {}
    virtual void ReservedSlot6() {}
    virtual void ReservedSlot7() {}
    virtual std::int32_t HorizontalResolution() = 0;  // 8
    virtual std::int32_t VerticalResolution() = 0;    // 9
    virtual void ReservedSlot10() {}
    virtual void ReservedSlot11() {}
    virtual void ReservedSlot12() {}
    virtual void ReservedSlot13() {}
    virtual void ReservedSlot14() {}
    virtual std::int32_t PlaneCount() = 0;  // 15
    virtual void ReservedSlot16() {}
    virtual void ReservedSlot17() {}
    virtual std::int32_t Levels(std::int32_t reserved) = 0;  // 18
    virtual void ReservedSlot19() {}
    virtual void ReservedSlot20() {}
    virtual std::int32_t LinesPerRow(std::int32_t reserved) = 0;  // 21
    virtual std::int32_t BytesPerRow(std::int32_t reserved) = 0;  // 22
    virtual void ReservedSlot23() {}
    virtual void ReservedSlot24() {}
    virtual void ReservedSlot25() {}
    virtual void ReservedSlot26() {}
    // The bytes of one line; BytesPerRow of them are readable.
    virtual const std::uint8_t* LineAddress(std::int32_t row, std::int32_t plane, std::int32_t line) = 0;  // 27

protected:
    ~CRasterGroupBand() = default;
};

class CRasterSource {
public:
    virtual void* DeletingDestructor(std::uint32_t) { return this; }  // 0
    virtual void ReservedSlot1() {}
    virtual void ReservedSlot2() {}
    virtual void ReservedSlot3() {}
    virtual void ReservedSlot4() {}
    virtual void ReservedSlot5() {}
    virtual void ReservedSlot6() {}
    virtual void ReservedSlot7() {}
    virtual void ReservedSlot8() {}
    virtual std::int32_t IsGroupPresent(std::int32_t group) = 0;        // 9
    virtual std::int32_t GroupHasData(std::int32_t group) = 0;          // 10
    virtual CRasterGroupBand* GetGroupBand(std::int32_t group) = 0;     // 11

protected:
    ~CRasterSource() = default;
};
