// Records the engine checks that fail while it is alive (on this thread).
#pragma once

#include <string>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

class AssertRecorder {
public:
    AssertRecorder();
    ~AssertRecorder();
    AssertRecorder(const AssertRecorder&) = delete;
    AssertRecorder& operator=(const AssertRecorder&) = delete;

    const std::vector<std::string>& Messages() const { return messages_; }
    bool Fired(const std::string& message) const;

private:
    std::vector<std::string> messages_;
    AssertHook previous_;
};
