/*
 * Plays the spooler by keeping a record of what the monitor asks of it. The monitor's calls arrive
 * through the functions in kTable and change the one State that S() returns; the test reads it
 * through the static methods of PlayedSpooler, which hand back copies or counts. Both sides take
 * the same mutex, since the monitor's status thread may call while the test reads. Port states and
 * job commands pile up over the whole run, so readers must pick out their own.
 */
#include "wine-monitor/PlayedSpooler.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace {

struct State {
    std::mutex mutex;
    std::set<win::HANDLE> open;
    int nextPrinter = 1;
    std::vector<PlayedSpooler::PortState> ports;
    std::vector<PlayedSpooler::JobCommand> jobs;
    std::set<void*> bidiBlocks;
};

State& S() {
    static State state;
    return state;
}

void* BidiBlock(std::size_t bytes) {
    // Zeroed, so text pointers the monitor has not yet filled in are null and FreeBidiResponse can
    // walk a partly filled response.
    void* block = std::calloc(1, bytes);
    std::lock_guard<std::mutex> lock(S().mutex);
    if (block) S().bidiBlocks.insert(block);
    return block;
}

void FreeBidiBlock(void* block) {
    if (block == nullptr) return;
    // The mutex is not recursive, so this must not be called with it held; FreeBidiResponse
    // therefore takes no lock of its own.
    std::lock_guard<std::mutex> lock(S().mutex);
    S().bidiBlocks.erase(block);
    std::free(block);
}

win::BOOL OpenPrinter(win::WCHAR*, win::HANDLE* printer, void*) {
    std::lock_guard<std::mutex> lock(S().mutex);
    *printer = reinterpret_cast<win::HANDLE>(static_cast<std::uintptr_t>(S().nextPrinter++));
    // Handles are plain numbers counted up from 1, so none is null and a closed one is not given
    // out again.
    S().open.insert(*printer);
    return win::TRUE_;
}

win::BOOL ClosePrinter(win::HANDLE printer) {
    std::lock_guard<std::mutex> lock(S().mutex);
    // Closing an unknown handle, or the same one twice, erases nothing and returns FALSE.
    return S().open.erase(printer) ? win::TRUE_ : win::FALSE_;
}

// Every job is printing: status 0.
win::BOOL GetJob(win::HANDLE printer, win::DWORD jobId, win::DWORD level, win::BYTE* job, win::DWORD size,
                 win::DWORD* needed) {
    std::lock_guard<std::mutex> lock(S().mutex);
    if (level != 1 || S().open.count(printer) == 0) return win::FALSE_;
    // Set before the buffer is examined, so a first call with a null buffer learns the size
    // although it returns FALSE.
    if (needed) *needed = sizeof(win::JOB_INFO_1W);
    if (job == nullptr || size < sizeof(win::JOB_INFO_1W)) return win::FALSE_;
    win::JOB_INFO_1W info{};
    info.JobId = jobId;
    std::memcpy(job, &info, sizeof info);
    return win::TRUE_;
}

win::BOOL SetJob(win::HANDLE printer, win::DWORD jobId, win::DWORD, win::BYTE*, win::DWORD command) {
    std::lock_guard<std::mutex> lock(S().mutex);
    if (S().open.count(printer) == 0) return win::FALSE_;
    S().jobs.push_back({jobId, command});
    return win::TRUE_;
}

win::BOOL SetPort(win::WCHAR*, win::WCHAR*, win::DWORD level, win::BYTE* portInfo) {
    if (level != 3 || portInfo == nullptr) return win::FALSE_;
    win::PORT_INFO_3W info;
    std::memcpy(&info, portInfo, sizeof info);
    std::lock_guard<std::mutex> lock(S().mutex);
    S().ports.push_back({info.dwStatus, info.dwSeverity});
    return win::TRUE_;
}

win::BIDI_RESPONSE_CONTAINER* AllocResponse(win::DWORD count) {
    // The container type includes one entry, so a count of 3 adds two. Treating 0 as 1 keeps
    // entries - 1 from wrapping around.
    std::size_t entries = count ? count : 1;
    auto* container = static_cast<win::BIDI_RESPONSE_CONTAINER*>(
        BidiBlock(sizeof(win::BIDI_RESPONSE_CONTAINER) + (entries - 1) * sizeof(win::BIDI_RESPONSE_DATA)));
    if (container) container->Count = count;
    return container;
}

const PlayedSpoolerTable kTable{&OpenPrinter, &ClosePrinter, &GetJob, &SetJob, &SetPort, &AllocResponse, &BidiBlock};

}  // namespace

const PlayedSpoolerTable& PlayedSpooler::Table() { return kTable; }

std::vector<PlayedSpooler::PortState> PlayedSpooler::PortStates() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().ports;
}

std::vector<PlayedSpooler::JobCommand> PlayedSpooler::JobCommands() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().jobs;
}

int PlayedSpooler::OpenPrinters() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return static_cast<int>(S().open.size());
}

void PlayedSpooler::FreeBidiResponse(win::BIDI_RESPONSE_CONTAINER* response) {
    if (response == nullptr) return;
    for (win::DWORD i = 0; i < response->Count; ++i) {
        win::BIDI_RESPONSE_DATA& entry = response->aData[i];
        FreeBidiBlock(entry.pSchema);
        // Only these types keep a pointer in the union; for a number such as BIDI_INT, sData would
        // read the value as an address.
        if (entry.data.dwBidiType == win::BIDI_TEXT || entry.data.dwBidiType == win::BIDI_STRING ||
            entry.data.dwBidiType == win::BIDI_ENUM)
            FreeBidiBlock(entry.data.u.sData);
    }
    FreeBidiBlock(response);
}

int PlayedSpooler::BidiBlocksOutstanding() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return static_cast<int>(S().bidiBlocks.size());
}
