/*
 * Keeps one process-wide printer name behind a mutex and returns copies, so a later change cannot
 * touch a name already handed out.
 */
#include "zemvi_encap/JobStartSettings.h"

#include <mutex>

namespace {
std::mutex settingMutex;
win::WString& Name() {
    static win::WString name = kDefaultJobStartPrinter;
    return name;
}
}  // namespace

win::WString JobStartPrinterName() {
    std::lock_guard<std::mutex> lock(settingMutex);
    return Name();
}

void SetJobStartPrinterName(const win::WString& name) {
    std::lock_guard<std::mutex> lock(settingMutex);
    Name() = name.empty() ? win::WString(kDefaultJobStartPrinter) : name;
}
