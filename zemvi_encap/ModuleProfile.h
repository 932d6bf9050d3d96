// What sets one render module apart from the others.  Shared code is compiled
// once and asks the profile; each module folder under src/ defines its own.
#pragma once

#include <string_view>

struct ModuleProfile {
    std::string_view moduleName;  // "orvelmod", "kestrinmod", "dalmormod"
};
