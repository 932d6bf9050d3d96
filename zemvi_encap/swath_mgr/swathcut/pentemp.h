// The print mode's pen temperatures: the limits per plane and the table the
// page set-up copies out (the records that sit in the Quo slot of the other
// modules' databases).
#pragma once

#include "zemvi_encap/swath_mgr/swathcut/descrptr.h"
#include "zemvi_encap/swath_mgr/swathcut/recimage.h"

// Eight byte triples, one per plane (black, three colour, three photo) and a
// last that is zero.  A default-constructed record is all zero, as the page
// set-up's own record of this layout starts.
class PenTempLimits : public RecordImage<24> {};

// Four u16 header values, then seven planes of six {u16, u16} entries.
class PenTempTable : public RecordImage<176> {};

// The page set-up's 16-byte media record: 20, 4, 4, 1, then zeros.
class PenTempMediaRecord : public RecordImage<16> {
public:
    PenTempMediaRecord();
};

class CPenTempDescriptor : public CResourceDescriptor {
public:
    static constexpr int kResourceNameLength = 32;

    // Whatever it is called, the records are read as the print mode's own.
    CPenTempDescriptor(const char* name, DatFileSet* datFiles);
    ~CPenTempDescriptor() = default;

    // Copy the stored record over `out`; false, with `out` unchanged, when
    // the print mode has none.
    bool CopyLimits(PenTempLimits& out) const;
    bool CopyTable(PenTempTable& out) const;
    const char* ResourceName() const { return resource_; }

private:
    DbView limits_;
    DbView table_;
    char resource_[kResourceNameLength] = {};
};
