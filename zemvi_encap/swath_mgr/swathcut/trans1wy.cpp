/*
 * Steps a transition with one direction: the forward sequence runs, and its target becomes current
 * when it ends.
 */
#include "zemvi_encap/swath_mgr/swathcut/trans1wy.h"

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

StepResult COneWayTransition::Step(CMachineCutter& cutter, CRasterInputStore& store, CMachineNode*& current) {
    ZASSERT(GetDirection() == Forward, 0, "One Ways only go Forward!");
    return Run(forward_.get(), GetForwardTarget(), cutter, store, current);
}
