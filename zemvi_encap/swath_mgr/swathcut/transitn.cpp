/*
 * Builds the element sequences of a transition and steps through them. BuildInto fills the slot of
 * one direction from the abstraction's records; Run later executes that sequence and, by what it
 * assigns to current, keeps the machine on this transition or moves it to the target state.
 */
#include "zemvi_encap/swath_mgr/swathcut/transitn.h"

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/elemfact.h"
#include "zemvi_encap/swath_mgr/swathcut/pmabs.h"
#include "zemvi_encap/swath_mgr/swathcut/state.h"

bool CStateTransition::BuildSequence(const TransitionBuildParams& params, CTransitionSequence& sequence) {
    if (params.abstraction == nullptr) return false;
    for (;;) {
        ElementParams record;
        ElementTrailer trailer{};
        int status = -1;
        const int type = params.abstraction->GetNextTransitionElement(record, status, trailer, params.id);
        if (type == kReadFault || status < ElementContinue || status > Finished) return false;
        ElementBuild built = BuildElement(type, record, trailer, params);
        if (!built.ok) return false;
        // A record may build no element, yet its status still counts: a closing record ends the
        // loop without adding anything.
        if (built.element != nullptr) {
            built.element->SetStatus(status);
            if (!sequence.Append(std::move(built.element))) return false;
        }
        if (status == Finished) return true;
    }
}

bool CStateTransition::BuildInto(std::unique_ptr<CTransitionSequence>& slot, const TransitionBuildParams& params) {
    ZASSERT(slot == nullptr, 0, "Trying to double build!");
    if (slot != nullptr) return false;
    // Filled aside and moved in only when complete, so a failed build leaves the slot null.
    auto sequence = std::make_unique<CTransitionSequence>();
    if (!BuildSequence(params, *sequence)) return false;
    slot = std::move(sequence);
    return true;
}

StepResult CStateTransition::Run(CTransitionSequence* sequence, CState* target, CMachineCutter& cutter,
                                 CRasterInputStore& store, CMachineNode*& current) {
    if (sequence == nullptr) {
        current = target;
        return StepResult::Again();
    }
    int finished = 0;
    std::unique_ptr<CSweep> sweep = sequence->Execute(cutter, store, finished);
    if (finished == 0) {
        // Staying current lets the next step resume at the sequence's cursor.
        current = this;
        return StepResult::Of(std::move(sweep));
    }
    current = target;
    return sweep != nullptr ? StepResult::Of(std::move(sweep)) : StepResult::Again();
}
