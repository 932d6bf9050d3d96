/*
 * Installs a hook that stores each failure's message, a null one as empty text, and restores the
 * previous hook at the end, so nested recorders must end in reverse order.
 */
#include "support/AssertRecorder.h"

#include <algorithm>

AssertRecorder::AssertRecorder() {
    previous_ = SetAssertHook([this](const AssertFailure& failure) {
        messages_.emplace_back(failure.message != nullptr ? failure.message : "");
    });
}

AssertRecorder::~AssertRecorder() { SetAssertHook(std::move(previous_)); }

bool AssertRecorder::Fired(const std::string& message) const {
    return std::find(messages_.begin(), messages_.end(), message) != messages_.end();
}
