/*
 * Imitates the spooler calls and records them, so that a test can check which were made, in what
 * order and with what arguments. Printer calls come by two routes, the functions published in the
 * module table by Reset and those in the linked namespace; both end in the same helpers and differ
 * in the linked flag of the record. A call first runs the observer hook with no lock held, then
 * takes the mutex, records itself and only then checks its arguments, so failed calls are recorded
 * too. Response blocks are tracked from allocation until they are freed. Reset must run before the
 * module table can supply these functions.
 */
#include "platform/spooler.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>

#include "platform/modules.h"

namespace win {

namespace {

struct State {
    std::mutex mutex;
    std::vector<SpoolerCall> calls;
    // Status bits by job number; a job with no entry reads as 0.
    std::map<DWORD, DWORD> jobStatus;
    std::set<HANDLE> open;
    // Handles are plain numbers, not addresses of anything. The counter is raised before use, so
    // the first handle is 0x1010, and Reset does not rewind it, so a handle from before a Reset is
    // not handed out again.
    std::uintptr_t nextHandle = 0x1000;
    bool failOpen = false;
    WString driverPath;
    std::set<void*> bidiBlocks;
    // Counts down to the allocation that is to fail; 0 means none will.
    int failBidiIn = 0;
    // Reset leaves the hook installed; an empty function removes it.
    std::function<void()> onCall;
};

State& S() {
    static State state;
    return state;
}

WString Copy(const WCHAR* text) { return text ? WString(text) : WString(); }

// Before any lock of ours: the hook may look at the caller's own locks.
void Observe() {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        // The hook is copied under the lock and run after its release. The mutex is not recursive,
        // so a hook that calls a FakeSpooler method would otherwise deadlock.
        hook = S().onCall;
    }
    if (hook) hook();
}

SpoolerCall Named(const char* function, WString name = {}) {
    SpoolerCall call;
    call.function = function;
    call.name = std::move(name);
    return call;
}

BOOL OpenPrinter(WCHAR* name, HANDLE* printer, bool linked) {
    Observe();
    std::lock_guard<std::mutex> lock(S().mutex);
    SpoolerCall call = Named("OpenPrinterW", Copy(name));
    call.linked = linked;
    if (printer == nullptr || S().failOpen) {
        // The record of a failed open has no handle filled in.
        S().calls.push_back(call);
        SetLastError(printer == nullptr ? ERROR_INVALID_PARAMETER : ERROR_FILE_NOT_FOUND);
        return FALSE_;
    }
    *printer = reinterpret_cast<HANDLE>(S().nextHandle += 0x10);
    S().open.insert(*printer);
    call.printer = *printer;
    S().calls.push_back(call);
    return TRUE_;
}

BOOL Close(HANDLE printer, bool linked) {
    Observe();
    std::lock_guard<std::mutex> lock(S().mutex);
    SpoolerCall call = Named("ClosePrinter");
    call.linked = linked;
    call.printer = printer;
    S().calls.push_back(call);
    // Closing a handle twice fails the second time, because the first close removed it from the
    // set.
    if (S().open.erase(printer) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    return TRUE_;
}

BOOL GetJobW(HANDLE printer, DWORD jobId, DWORD level, BYTE* job, DWORD size, DWORD* needed) {
    Observe();
    std::lock_guard<std::mutex> lock(S().mutex);
    SpoolerCall call = Named("GetJobW");
    call.printer = printer;
    call.jobId = jobId;
    call.level = level;
    S().calls.push_back(call);
    // These refusals come before the needed size is written, so the caller's variable keeps its
    // old value.
    if (level != 1 || S().open.count(printer) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    if (needed) *needed = sizeof(JOB_INFO_1W);
    if (job == nullptr || size < sizeof(JOB_INFO_1W)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE_;
    }
    JOB_INFO_1W info{};
    info.JobId = jobId;
    auto found = S().jobStatus.find(jobId);
    // An unknown job is not an error; it is reported with status 0.
    info.Status = found == S().jobStatus.end() ? 0 : found->second;
    // The record is built locally and copied as bytes, so the caller's buffer need not be aligned
    // for the structure.
    std::memcpy(job, &info, sizeof info);
    return TRUE_;
}

BOOL SetJob(HANDLE printer, DWORD jobId, DWORD level, DWORD command, bool linked) {
    Observe();
    std::lock_guard<std::mutex> lock(S().mutex);
    SpoolerCall call = Named("SetJobW");
    call.linked = linked;
    call.printer = printer;
    call.jobId = jobId;
    call.level = level;
    call.command = command;
    S().calls.push_back(call);
    if (S().open.count(printer) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    // The bit is added to the job's other status bits, and a later GetJobW reports it. Other
    // commands are recorded but change no status.
    if (command == JOB_CONTROL_DELETE) S().jobStatus[jobId] |= JOB_STATUS_DELETING;
    return TRUE_;
}

BOOL OpenPrinterW(WCHAR* name, HANDLE* printer, void*) { return OpenPrinter(name, printer, false); }
BOOL ClosePrinter(HANDLE printer) { return Close(printer, false); }
// The job information buffer is ignored; the level and the command are recorded.
BOOL SetJobW(HANDLE printer, DWORD jobId, DWORD level, BYTE*, DWORD command) {
    return SetJob(printer, jobId, level, command, false);
}

// Blocks the spooler allocates for the monitor's answers, tracked until freed.
void* BidiBlock(std::size_t bytes) {
    Observe();
    std::lock_guard<std::mutex> lock(S().mutex);
    // With a count of 2, the first allocation lowers it to 1 and succeeds, the second lowers it to
    // 0 and fails, and later ones succeed again.
    if (S().failBidiIn > 0 && --S().failBidiIn == 0) return nullptr;
    // The memory is zeroed, so pointers not yet filled in are null when a partly built response is
    // freed. A request for 0 bytes still gets one byte, so null always means failure.
    void* block = std::calloc(1, bytes ? bytes : 1);
    if (block) S().bidiBlocks.insert(block);
    return block;
}

void FreeBidiBlock(void* block) {
    if (block == nullptr) return;
    std::lock_guard<std::mutex> lock(S().mutex);
    // Pointers that are not in the set are left alone, so memory from elsewhere is never passed to
    // free.
    if (S().bidiBlocks.erase(block)) std::free(block);
}

BIDI_RESPONSE_CONTAINER* RouterAllocBidiResponseContainer(DWORD count) {
    // The container structure already includes one entry. A count of 3 adds room for two more; a
    // count of 0 is raised to 1 here because entries - 1 would otherwise wrap around.
    std::size_t entries = count ? count : 1;
    auto* container = static_cast<BIDI_RESPONSE_CONTAINER*>(
        BidiBlock(sizeof(BIDI_RESPONSE_CONTAINER) + (entries - 1) * sizeof(BIDI_RESPONSE_DATA)));
    // Holds the requested count, even 0, and not the raised one, so FreeBidiResponse visits just
    // the entries asked for.
    if (container) container->Count = count;
    return container;
}

void* RouterAllocBidiMem(std::size_t bytes) { return BidiBlock(bytes); }

BOOL SetPortW(WCHAR*, WCHAR* portName, DWORD level, BYTE* portInfo) {
    Observe();
    std::lock_guard<std::mutex> lock(S().mutex);
    SpoolerCall call = Named("SetPortW", Copy(portName));
    call.level = level;
    // Status details are taken at level 3 alone; other levels are recorded without them and still
    // succeed.
    if (level == 3 && portInfo) {
        PORT_INFO_3W info;
        std::memcpy(&info, portInfo, sizeof info);
        call.status = info.dwStatus;
        call.severity = info.dwSeverity;
        // Tells a null status text from an empty one, which look the same once copied.
        call.hadText = info.pszStatus != nullptr;
        call.text = Copy(info.pszStatus);
    }
    S().calls.push_back(call);
    return TRUE_;
}

}  // namespace

namespace linked {

BOOL OpenPrinterW(WCHAR* name, HANDLE* printer, void*) { return OpenPrinter(name, printer, true); }
BOOL ClosePrinter(HANDLE printer) { return Close(printer, true); }
BOOL SetJobW(HANDLE printer, DWORD jobId, DWORD level, BYTE*, DWORD command) {
    return SetJob(printer, jobId, level, command, true);
}

// Callers can ask twice, first for the size and then with a buffer. The driver path must have been
// set through SetDriverPath, or the call fails as an unknown driver.
BOOL GetPrinterDriverW(HANDLE printer, WCHAR*, DWORD level, BYTE* info, DWORD size, DWORD* needed) {
    Observe();
    std::lock_guard<std::mutex> lock(S().mutex);
    SpoolerCall call = Named("GetPrinterDriverW");
    call.linked = true;
    call.printer = printer;
    call.level = level;
    S().calls.push_back(call);
    if (level != 3 || needed == nullptr || S().open.count(printer) == 0) {
        SetLastError(level != 3 ? ERROR_INVALID_LEVEL : ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    if (S().driverPath.empty()) {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return FALSE_;
    }
    std::size_t pathBytes = (S().driverPath.size() + 1) * sizeof(WCHAR);
    *needed = static_cast<DWORD>(sizeof(DRIVER_INFO_3W) + pathBytes);
    if (info == nullptr || size < *needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE_;
    }
    DRIVER_INFO_3W record{};
    record.cVersion = 3;
    // The path sits directly behind the record in the caller's buffer, so the pointer is valid
    // only as long as that buffer.
    record.pDriverPath = reinterpret_cast<WCHAR*>(info + sizeof record);
    std::memcpy(info + sizeof record, S().driverPath.c_str(), pathBytes);
    std::memcpy(info, &record, sizeof record);
    return TRUE_;
}

}  // namespace linked

void FakeSpooler::Reset() {
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        S().calls.clear();
        S().jobStatus.clear();
        S().open.clear();
        S().failOpen = false;
        S().driverPath.clear();
        S().failBidiIn = 0;
        // Frees responses nobody returned; pointers to them are dangling after this.
        for (void* block : S().bidiBlocks) std::free(block);
        S().bidiBlocks.clear();
    }
    // Done after the lock is released, so the mutex is never held while the module table is being
    // changed. The names are bound to the versions that record linked as false.
    ModuleTable::Define(u"spoolss.dll", {
                                            {"OpenPrinterW", AsProc(&OpenPrinterW)},
                                            {"ClosePrinter", AsProc(&ClosePrinter)},
                                            {"GetJobW", AsProc(&GetJobW)},
                                            {"SetJobW", AsProc(&SetJobW)},
                                            {"SetPortW", AsProc(&SetPortW)},
                                            {"RouterAllocBidiResponseContainer",
                                             AsProc(&RouterAllocBidiResponseContainer)},
                                            {"RouterAllocBidiMem", AsProc(&RouterAllocBidiMem)},
                                        });
}

std::vector<SpoolerCall> FakeSpooler::Calls() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().calls;
}

std::vector<SpoolerCall> FakeSpooler::Calls(const std::string& function) {
    std::lock_guard<std::mutex> lock(S().mutex);
    std::vector<SpoolerCall> out;
    for (const auto& call : S().calls)
        if (call.function == function) out.push_back(call);
    return out;
}

void FakeSpooler::SetJobStatus(DWORD jobId, DWORD status) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().jobStatus[jobId] = status;
}

void FakeSpooler::FailOpenPrinter(bool fail) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().failOpen = fail;
}

void FakeSpooler::OnEveryCall(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().onCall = std::move(hook);
}

void FakeSpooler::SetDriverPath(const WString& path) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().driverPath = path;
}

void FakeSpooler::FreeBidiResponse(BIDI_RESPONSE_CONTAINER* response) {
    if (response == nullptr) return;
    BIDI_RESPONSE_DATA* entries = response->aData;
    // The strings must go before the container, since the pointers to them are stored inside it.
    for (DWORD i = 0; i < response->Count; ++i) {
        BIDI_RESPONSE_DATA& entry = entries[i];
        FreeBidiBlock(entry.pSchema);
        // The union holds a string pointer for these three types, so sData is read for them alone.
        if (entry.data.dwBidiType == BIDI_TEXT || entry.data.dwBidiType == BIDI_STRING ||
            entry.data.dwBidiType == BIDI_ENUM)
            FreeBidiBlock(entry.data.u.sData);
    }
    FreeBidiBlock(response);
}

int FakeSpooler::BidiBlocksOutstanding() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return static_cast<int>(S().bidiBlocks.size());
}

void FakeSpooler::FailBidiAllocation(int nth) {
    std::lock_guard<std::mutex> lock(S().mutex);
    // 1 makes the next allocation fail, and 0 cancels a pending failure.
    S().failBidiIn = nth;
}

int FakeSpooler::OpenPrinterCount() {
    std::lock_guard<std::mutex> lock(S().mutex);
    // Counts handles opened by either route and not yet closed, not the number of open calls made.
    return static_cast<int>(S().open.size());
}

}  // namespace win
