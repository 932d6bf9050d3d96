// Runs a tool as its own process, with standard input from a file, standard
// output and error captured (or standard output sent to a path), and its
// address space limited where the build lets a limit mean something.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct ToolCall {
    std::vector<std::string> args = {};           // args[0]: the tool's path
    std::string input = "/dev/null";              // standard input
    std::optional<std::string> output = {};       // standard output to this path, else captured
    bool limitMemory = false;                     // address space at most kToolAddressSpace
    long fileSizeLimit = -1;                      // bytes a file may grow to; -1 no limit
};

struct ToolRun {
    int status = -1;  // exit status; -1 when the tool did not exit (killed by a signal)
    std::string out, err;
};

// Far below what the tools took when they held whole images or streams (a
// 40 MB stream, twenty Letter pages at 600 dpi, the 1200 dpi sample page),
// three times what they need for one band or one packet.
inline constexpr unsigned long kToolAddressSpace = 96ul << 20;

// Sanitizers reserve terabytes of address space: no limit fits them.
bool MemoryLimitApplies();

ToolRun RunTool(const ToolCall& call);
