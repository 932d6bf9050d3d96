// The language monitor's side of the print spooler: the printer, job and port
// functions as the spooler's own library exports them, and a stand-in spooler
// behind them that records every call.  The stand-in defines the "spoolss.dll"
// entry of the module table.  (The render modules' printer calls, OpenPrinterW
// among them, stand in platform/printers.h.)
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace win {

inline constexpr DWORD JOB_STATUS_PAUSED = 0x1;
inline constexpr DWORD JOB_STATUS_ERROR = 0x2;
inline constexpr DWORD JOB_STATUS_DELETING = 0x4;
inline constexpr DWORD JOB_CONTROL_DELETE = 5;
inline constexpr DWORD JOB_CONTROL_LAST_PAGE_EJECTED = 7;

struct SYSTEMTIME {
    WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

struct JOB_INFO_1W {
    DWORD JobId;
    WCHAR* pPrinterName;
    WCHAR* pMachineName;
    WCHAR* pUserName;
    WCHAR* pDocument;
    WCHAR* pDatatype;
    WCHAR* pStatus;
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD TotalPages;
    DWORD PagesPrinted;
    SYSTEMTIME Submitted;
};

struct PORT_INFO_3W {
    DWORD dwStatus;
    WCHAR* pszStatus;
    DWORD dwSeverity;
};

struct DOC_INFO_1W {
    WCHAR* pDocName;
    WCHAR* pOutputFile;
    WCHAR* pDatatype;
};

using OpenPrinterWFn = BOOL (*)(WCHAR* name, HANDLE* printer, void* defaults);
using ClosePrinterFn = BOOL (*)(HANDLE printer);
using GetJobWFn = BOOL (*)(HANDLE printer, DWORD jobId, DWORD level, BYTE* job, DWORD size, DWORD* needed);
using SetJobWFn = BOOL (*)(HANDLE printer, DWORD jobId, DWORD level, BYTE* job, DWORD command);
using SetPortWFn = BOOL (*)(WCHAR* server, WCHAR* portName, DWORD level, BYTE* portInfo);

// One recorded call of the stand-in spooler.
struct SpoolerCall {
    std::string function;  // "OpenPrinterW", "ClosePrinter", "GetJobW", "SetJobW", "SetPortW"
    WString name;          // printer name (OpenPrinterW) or port name (SetPortW)
    HANDLE printer = nullptr;
    DWORD jobId = 0;
    DWORD level = 0;
    DWORD command = 0;     // SetJobW
    DWORD status = 0;      // SetPortW
    WString text;          // SetPortW
    DWORD severity = 0;    // SetPortW
    bool hadText = false;  // SetPortW
};

// The test side.  Printers open for any name unless told otherwise; jobs have
// the status a test gives them (0 by default).
class FakeSpooler {
public:
    static void Reset();  // clears state and (re)defines "spoolss.dll" with every export
    static std::vector<SpoolerCall> Calls();
    static std::vector<SpoolerCall> Calls(const std::string& function);
    static void SetJobStatus(DWORD jobId, DWORD status);
    static void FailOpenPrinter(bool fail);
    static int OpenPrinterCount();  // printers open now
};

}  // namespace win
