// Makes transition elements and state-sequence conditions from their records:
// the construction switches of the sequence builders, with every value an
// element divides or indexes by checked first.
#pragma once

#include <memory>

#include "zemvi_encap/swath_mgr/swathcut/pmodemd.h"
#include "zemvi_encap/swath_mgr/swathcut/seqelem.h"
#include "zemvi_encap/swath_mgr/swathcut/transelm.h"

struct TransitionBuildParams;
class CModIndex;
class CPrintModeAbstraction;

struct ElementBuild {
    bool ok = false;                              // false: the record is refused
    std::unique_ptr<CTransitionElement> element;  // null for records that make none
};

ElementBuild BuildElement(int type, const ElementParams& params, const ElementTrailer& trailer,
                          const TransitionBuildParams& build);

// Null when the record is refused.
std::unique_ptr<CStateSequenceElement> BuildCondition(int type, const ElementParams& params,
                                                      const ConditionBinding& binding,
                                                      CPrintModeAbstraction& abstraction, CModIndex* modIndex);
