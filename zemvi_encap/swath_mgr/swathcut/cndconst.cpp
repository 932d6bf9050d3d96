/*
 * Decides from its fixed value alone, without looking at rows or the page end, so it never waits.
 */
#include "zemvi_encap/swath_mgr/swathcut/cndconst.h"

StepResult CConstantCondition::Evaluate(CMachineCutter& cutter, CRasterInputStore& store, int& status,
                                        CMachineNode*& next) {
    if (value_ == 1) return Fire(cutter, store, status, next, false);
    return Skip(status, next);
}
