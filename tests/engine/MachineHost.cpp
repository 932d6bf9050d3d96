/*
 * Steps the state machine for the tests, logs the passes and sweep values it sets, and has the
 * factory attach shingles to each sweep before the caller gets it.
 */
#include "MachineHost.h"

int MachineHost::GetPlaneShingleField(std::uint32_t selector) {
    const ShinglerList& list = factory_.GetShinglers(static_cast<int>(selector));
    return list.empty() ? 0 : list.front()->GetPassCount();
}

void MachineHost::SetPass(std::uint32_t selector, std::uint32_t pass) {
    passes_.emplace_back(selector, pass);
    factory_.SetPass(selector, pass);
}

void MachineHost::SetSweepValue(std::int32_t value) {
    sweepValue_ = value;
    values_.push_back(value);
}

// Null stands for a machine that waits, one that has ended (current is then null) or one cut off
// at the step limit.
std::unique_ptr<CSweep> MachineHost::NextSweep(CMachineNode*& current) {
    steps_ = 0;
    while (current != nullptr && steps_ < 101) {
        ++steps_;
        StepResult result = current->Step(*this, store_, current);
        if (result.HasSweep()) {
            std::unique_ptr<CSweep> sweep = result.TakeSweep();
            factory_.AttachShingles(*sweep);
            return sweep;
        }
        if (!result.IsAgain()) return nullptr;
    }
    return nullptr;
}
