/*
 * Gives the base condition its limit: the stored value with the top margin subtracted.
 */
#include "zemvi_encap/swath_mgr/swathcut/cnddatap.h"

#include "zemvi_encap/swath_mgr/swathcut/ris.h"

std::int32_t CDataBeyondPositionCondition::Limit(const CRasterInputStore& store) const {
    return store.SubtractTopMargin(Value());
}
