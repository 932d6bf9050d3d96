// The test's spoolss.dll: loaded by the test program before the monitor, it is
// the library the monitor finds under that name.  Every export forwards to the
// program that plays the spooler; until it is installed, each one fails.
#include "wine-monitor/PlayedSpoolerTable.h"

namespace {

const PlayedSpoolerTable* played = nullptr;

}  // namespace

extern "C" {

void InstallPlayedSpooler(const PlayedSpoolerTable* table) { played = table; }

win::BOOL OpenPrinterW(win::WCHAR* name, win::HANDLE* printer, void* defaults) {
    return played ? played->openPrinter(name, printer, defaults) : win::FALSE_;
}

win::BOOL ClosePrinter(win::HANDLE printer) { return played ? played->closePrinter(printer) : win::FALSE_; }

win::BOOL GetJobW(win::HANDLE printer, win::DWORD jobId, win::DWORD level, win::BYTE* job, win::DWORD size,
                  win::DWORD* needed) {
    return played ? played->getJob(printer, jobId, level, job, size, needed) : win::FALSE_;
}

win::BOOL SetJobW(win::HANDLE printer, win::DWORD jobId, win::DWORD level, win::BYTE* job, win::DWORD command) {
    return played ? played->setJob(printer, jobId, level, job, command) : win::FALSE_;
}

win::BOOL SetPortW(win::WCHAR* server, win::WCHAR* portName, win::DWORD level, win::BYTE* portInfo) {
    return played ? played->setPort(server, portName, level, portInfo) : win::FALSE_;
}

win::BIDI_RESPONSE_CONTAINER* RouterAllocBidiResponseContainer(win::DWORD count) {
    return played ? played->allocResponse(count) : nullptr;
}

void* RouterAllocBidiMem(std::size_t bytes) { return played ? played->allocMem(bytes) : nullptr; }

}  // extern "C"
