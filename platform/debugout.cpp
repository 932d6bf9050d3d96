/*
 * Collects debug messages in one process-wide list, guarded by a mutex, until Take swaps it out;
 * null text is kept as an empty message.
 */
#include "platform/debugout.h"

#include <mutex>

namespace win {

namespace {
std::mutex outputMutex;
std::vector<std::string> messages;
}  // namespace

void OutputDebugStringA(const char* text) {
    std::lock_guard<std::mutex> lock(outputMutex);
    messages.emplace_back(text ? text : "");
}

std::vector<std::string> DebugOutput::Take() {
    std::lock_guard<std::mutex> lock(outputMutex);
    std::vector<std::string> out;
    out.swap(messages);
    return out;
}

}  // namespace win
