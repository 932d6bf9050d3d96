// The print mode's Quo block (black merging, fortification, depletion and
// drop-volume settings of the colour pipeline).
#pragma once

#include <span>

#include "zemvi_encap/swath_mgr/swathcut/descrptr.h"
#include "zemvi_encap/swath_mgr/swathcut/recimage.h"

// The fields of the Quo block, in record order.
std::span<const FieldDescription> QuoFieldTable();

// 52 bytes; a default-constructed block holds every field's default.
class QuoBlock : public RecordImage<52> {
public:
    QuoBlock();
};

class CQuoDescriptor : public CResourceDescriptor {
public:
    CQuoDescriptor(const char* name, DatFileSet* datFiles);
    ~CQuoDescriptor() = default;

    bool HasBlock() const { return !block_.Empty(); }
    // Copies the stored block over `out`; false, with `out` unchanged, when
    // the print mode has none.
    bool GetBlock(QuoBlock& out) const;

private:
    DbView block_;
};
