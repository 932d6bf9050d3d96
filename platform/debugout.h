// Text for an attached debugger.  Kept in memory here so tests can read it.
#pragma once

#include <string>
#include <vector>

namespace win {

void OutputDebugStringA(const char* text);

class DebugOutput {
public:
    // Every message since the last call, oldest first; the record starts empty again.
    static std::vector<std::string> Take();
};

}  // namespace win
