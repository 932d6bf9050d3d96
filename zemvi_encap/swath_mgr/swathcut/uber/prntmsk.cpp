/*
 * Manages the storage behind the print masks: the constructor takes the geometry and tries to get
 * the mask bytes, and Release gives back both buffers.
 */
#include "zemvi_encap/swath_mgr/swathcut/uber/prntmsk.h"

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

template <class Size>
PrintMaskCore<Size>::PrintMaskCore(Size rowCount, Size columnCount, Size passCount, Size levelCount,
                                   Size advanceRows, Size allocRows, Size allocColumns)
    : rows(rowCount),
      columns(columnCount),
      passes(passCount),
      levels(levelCount),
      advance(advanceRows),
      allocatedRows(allocRows),
      allocatedColumns(allocColumns),
      m_pPrintMask(TryAllocate<std::int8_t>(std::size_t{allocRows} * allocColumns)) {
    ZASSERT(m_pPrintMask != nullptr, 0, "failed to allocate m_pPrintMask");
}

template <class Size>
void PrintMaskCore<Size>::CopyAttributes(const PrintMaskCore& other) {
    for (std::size_t i : {0u, 1u, 2u, 4u, 5u}) attributes[i] = other.attributes[i];
}

// These two instantiations match the header's extern template declarations; without them, users of
// either width would not link.
template class PrintMaskCore<std::uint16_t>;
template class PrintMaskCore<std::uint32_t>;

void CPrintMask::Release() {
    ReleaseMask();
    m_pDotLUT.reset();
}

bool CPrintMask::AllocateDotLUT() {
    // Both capacities must be set first. A failed call also drops the previous table.
    m_pDotLUT = TryAllocateZeroed<std::uint8_t>(std::size_t{levelCapacityA} * levelCapacityB);
    return m_pDotLUT != nullptr;
}
