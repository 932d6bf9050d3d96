/*
 * Chooses sequence and target by the direction set beforehand. While that is still DirectionUnset,
 * neither runs and current stays as it was.
 */
#include "zemvi_encap/swath_mgr/swathcut/trans2wy.h"

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

StepResult CTwoWayTransition::Step(CMachineCutter& cutter, CRasterInputStore& store, CMachineNode*& current) {
    if (GetDirection() == Forward) return Run(forward_.get(), GetForwardTarget(), cutter, store, current);
    if (GetDirection() == Backward) return Run(backward_.get(), GetBackwardTarget(), cutter, store, current);
    ZASSERT(false, 0, "Bogus Transition Type!");
    return StepResult::Nothing();
}
