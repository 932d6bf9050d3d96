#include "platform/debugout.h"

#include <deque>
#include <mutex>

namespace win {

namespace {
// No debugger reads them here: only the newest are kept, so a long-running
// process does not grow with them.
constexpr std::size_t kKeptMessages = 4096;
std::mutex outputMutex;
std::deque<std::string> messages;
}  // namespace

void OutputDebugStringA(const char* text) {
    std::lock_guard<std::mutex> lock(outputMutex);
    if (messages.size() == kKeptMessages) messages.pop_front();
    messages.emplace_back(text ? text : "");
}

std::vector<std::string> DebugOutput::Take() {
    std::lock_guard<std::mutex> lock(outputMutex);
    std::vector<std::string> out(messages.begin(), messages.end());
    messages.clear();
    return out;
}

}  // namespace win
