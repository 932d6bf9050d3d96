// The print mask the firmware masker builds and hands out: a signed byte per
// nozzle row and column, its geometry and state bytes, and (after depletion
// with an extra black level) the dot table of that level.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "zemvi_encap/swath_mgr/swathcut/uber/maskalloc.h"

// What both modules' masks share; Size is the width of the geometry words.
template <class Size>
class PrintMaskCore {
public:
    enum Attribute : std::size_t { kExpanded = 2, kQuantized = 4, kDepleted = 5 };

    // Allocates allocRows x allocColumns bytes, uninitialised; on failure the
    // buffer stays null (Valid() is false).
    PrintMaskCore(Size rowCount, Size columnCount, Size passCount, Size levelCount, Size advanceRows, Size allocRows,
                  Size allocColumns);

    bool Valid() const { return m_pPrintMask != nullptr; }
    std::int8_t* Row(std::size_t row) { return m_pPrintMask.get() + row * allocatedColumns; }
    const std::int8_t* Row(std::size_t row) const { return m_pPrintMask.get() + row * allocatedColumns; }
    std::int8_t* Data() { return m_pPrintMask.get(); }
    const std::int8_t* Data() const { return m_pPrintMask.get(); }
    std::size_t AllocatedBytes() const { return std::size_t{allocatedRows} * allocatedColumns; }

    // Copies attribute bytes 1, 2, 3, 5 and 6 (not 4).
    void CopyAttributes(const PrintMaskCore& other);

    Size rows;
    Size columns;
    Size passes;
    Size levels;
    Size advance;
    Size allocatedRows;
    Size allocatedColumns;
    std::array<std::uint8_t, 6> attributes{};

protected:
    void ReleaseMask() { m_pPrintMask.reset(); }

private:
    std::unique_ptr<std::int8_t[]> m_pPrintMask;
};

extern template class PrintMaskCore<std::uint16_t>;
extern template class PrintMaskCore<std::uint32_t>;

class CPrintMask : public PrintMaskCore<std::uint16_t> {
public:
    using PrintMaskCore::PrintMaskCore;

    // Frees the mask bytes and the dot table; safe to call twice.
    void Release();

    // Allocates the capacity A x capacity B dot table, zero-filled; false
    // when it cannot be had.
    bool AllocateDotLUT();
    std::uint8_t* DotLUT() { return m_pDotLUT.get(); }
    const std::uint8_t* DotLUT() const { return m_pDotLUT.get(); }

    std::uint16_t levelCapacityA = 0;
    std::uint16_t levelCapacityB = 0;

private:
    std::unique_ptr<std::uint8_t[]> m_pDotLUT;
};
