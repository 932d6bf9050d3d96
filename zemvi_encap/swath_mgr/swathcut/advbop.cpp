/*
 * Aims the inherited position advance at the store's last usable row.
 */
#include "zemvi_encap/swath_mgr/swathcut/advbop.h"

#include "zemvi_encap/swath_mgr/swathcut/ris.h"

std::int32_t CAdvanceBopElement::Target(const CRasterInputStore& store) const { return store.GetLastUsablePgLoc(); }
