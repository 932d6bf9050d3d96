/*
 * Loads the two pen temperature records of the print mode and hands out copies. The constructor
 * replaces a record that is too short with an empty view, so the copy methods have only one
 * missing state to deal with.
 */
#include "zemvi_encap/swath_mgr/swathcut/pentemp.h"


#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/resname.h"

PenTempMediaRecord::PenTempMediaRecord() {
    Set8(0, 20);
    Set8(1, 4);
    Set8(2, 4);
    Set8(3, 1);
}

CPenTempDescriptor::CPenTempDescriptor(const char* name, DatFileSet* datFiles) : CResourceDescriptor(name, datFiles) {
    // Must come before MakeResourceName, which builds the name from the base name set here.
    SetBaseName("sorvalen");
    MakeResourceName(resource_, BaseName(), "_PenTemp");
    limits_ = Load(resource_, 1);
    if (!limits_.Has(0, PenTempLimits::kSize)) limits_ = {};
    ZASSERT(!limits_.Empty(), 0, "Couldn't load Selected Resource");
    table_ = Load(resource_, 2);
    if (!table_.Has(0, PenTempTable::kSize)) table_ = {};
    ZASSERT(!table_.Empty(), 0, "Couldn't load Selected Resource");
}

bool CPenTempDescriptor::CopyLimits(PenTempLimits& out) const {
    ZASSERT(!limits_.Empty(), 0, "Doh!");
    return out.CopyFrom(limits_, PenTempLimits::kSize);
}

bool CPenTempDescriptor::CopyTable(PenTempTable& out) const {
    ZASSERT(!table_.Empty(), 0, "Doh!");
    return out.CopyFrom(table_, PenTempTable::kSize);
}
