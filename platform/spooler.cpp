/*
 * Plays the print spooler in memory. Reset publishes the functions as exports of "spoolss.dll" in
 * the module table, so code that looks them up there lands here. Each call is recorded with its
 * arguments and answered from one shared state, which the FakeSpooler methods prepare and read
 * back. One mutex guards that state, and it is not re-entrant: a function that holds it must not
 * call another that takes it.
 */
#include "platform/spooler.h"

#include <cstring>
#include <mutex>
#include <set>

#include "platform/modules.h"

namespace win {

namespace {

struct State {
    std::mutex mutex;
    std::vector<SpoolerCall> calls;
    std::map<DWORD, DWORD> jobStatus;
    std::set<HANDLE> open;
    // Raised by 0x10 before each use, so the first handle is 0x1010 and the second 0x1020. Reset
    // leaves it alone, so a handle from before a Reset does not match a printer opened after it.
    std::uintptr_t nextHandle = 0x1000;
    bool failOpen = false;
};

State& S() {
    static State state;
    return state;
}

// Null becomes an empty string, since building a WString from a null pointer is undefined.
WString Copy(const WCHAR* text) { return text ? WString(text) : WString(); }

SpoolerCall Named(const char* function, WString name = {}) {
    SpoolerCall call;
    call.function = function;
    call.name = std::move(name);
    return call;
}

BOOL OpenPrinterW(WCHAR* name, HANDLE* printer, void*) {
    std::lock_guard<std::mutex> lock(S().mutex);
    SpoolerCall call = Named("OpenPrinterW", Copy(name));
    // A failed open is recorded as well, with a null printer handle, and the caller's handle is
    // left untouched.
    if (printer == nullptr || S().failOpen) {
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

BOOL ClosePrinter(HANDLE printer) {
    std::lock_guard<std::mutex> lock(S().mutex);
    SpoolerCall call = Named("ClosePrinter");
    call.printer = printer;
    S().calls.push_back(call);
    // Nothing is erased for a handle that was never opened or is already closed, so a second close
    // of the same printer fails.
    if (S().open.erase(printer) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    return TRUE_;
}

BOOL GetJobW(HANDLE printer, DWORD jobId, DWORD level, BYTE* job, DWORD size, DWORD* needed) {
    std::lock_guard<std::mutex> lock(S().mutex);
    SpoolerCall call = Named("GetJobW");
    call.printer = printer;
    call.jobId = jobId;
    call.level = level;
    // Recorded before the arguments are checked, so refused calls and calls that only ask for the
    // size show up in Calls too.
    S().calls.push_back(call);
    if (level != 1 || S().open.count(printer) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    // Set before the size check: a first call with a null buffer fails but learns how much to
    // allocate for the second.
    if (needed) *needed = sizeof(JOB_INFO_1W);
    if (job == nullptr || size < sizeof(JOB_INFO_1W)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE_;
    }
    // Zeroed first, so the string pointers stay null; only the id and the status are filled in.
    JOB_INFO_1W info{};
    info.JobId = jobId;
    auto found = S().jobStatus.find(jobId);
    info.Status = found == S().jobStatus.end() ? 0 : found->second;
    // Copied as bytes, because a BYTE buffer need not be aligned for the structure.
    std::memcpy(job, &info, sizeof info);
    return TRUE_;
}

BOOL SetJobW(HANDLE printer, DWORD jobId, DWORD level, BYTE*, DWORD command) {
    std::lock_guard<std::mutex> lock(S().mutex);
    SpoolerCall call = Named("SetJobW");
    call.printer = printer;
    call.jobId = jobId;
    call.level = level;
    call.command = command;
    S().calls.push_back(call);
    return S().open.count(printer) ? TRUE_ : FALSE_;
}

BOOL SetPortW(WCHAR*, WCHAR* portName, DWORD level, BYTE* portInfo) {
    std::lock_guard<std::mutex> lock(S().mutex);
    SpoolerCall call = Named("SetPortW", Copy(portName));
    call.level = level;
    // At other levels portInfo is not read, and the record keeps its default status, severity and
    // text.
    if (level == 3 && portInfo) {
        PORT_INFO_3W info;
        std::memcpy(&info, portInfo, sizeof info);
        call.status = info.dwStatus;
        call.severity = info.dwSeverity;
        // Tells a null text from an empty one, which look the same once copied into call.text.
        call.hadText = info.pszStatus != nullptr;
        call.text = Copy(info.pszStatus);
    }
    S().calls.push_back(call);
    return TRUE_;
}

}  // namespace

void FakeSpooler::Reset() {
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        S().calls.clear();
        S().jobStatus.clear();
        S().open.clear();
        S().failOpen = false;
    }
    // The state's lock is already released when the module table is changed.
    ModuleTable::Define(u"spoolss.dll", {
                                            {"OpenPrinterW", AsProc(&OpenPrinterW)},
                                            {"ClosePrinter", AsProc(&ClosePrinter)},
                                            {"GetJobW", AsProc(&GetJobW)},
                                            {"SetJobW", AsProc(&SetJobW)},
                                            {"SetPortW", AsProc(&SetPortW)},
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

int FakeSpooler::OpenPrinterCount() {
    std::lock_guard<std::mutex> lock(S().mutex);
    // Counts handles opened since the last Reset and not yet closed, so a printer left open shows
    // up here.
    return static_cast<int>(S().open.size());
}

}  // namespace win
