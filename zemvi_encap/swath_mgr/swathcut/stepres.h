// What one step of the state machine gives: a sweep for the caller, nothing
// until more rows arrive, or "the current node changed: step again".
#pragma once

#include <memory>
#include <utility>

#include "zemvi_encap/swath_mgr/swathcut/sweep.h"

class StepResult {
public:
    static StepResult Nothing() { return StepResult(false, nullptr); }
    static StepResult Again() { return StepResult(true, nullptr); }
    static StepResult Of(std::unique_ptr<CSweep> sweep) { return StepResult(false, std::move(sweep)); }

    bool IsAgain() const { return again_; }
    bool HasSweep() const { return sweep_ != nullptr; }
    std::unique_ptr<CSweep> TakeSweep() { return std::move(sweep_); }

private:
    StepResult(bool again, std::unique_ptr<CSweep> sweep) : again_(again), sweep_(std::move(sweep)) {}

    bool again_;
    std::unique_ptr<CSweep> sweep_;
};
