// The language monitor's side of the print spooler: the printer, job and port
// functions as the spooler's own library exports them, and a stand-in spooler
// behind them that records every call.  The stand-in defines the "spoolss.dll"
// entry of the module table.  (The render modules' printer calls, OpenPrinterW
// among them, stand in platform/printers.h.)
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/bidi.h"
#include "platform/wintypes.h"
#include "platform/windows_macros.h"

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

// Port states and their severities, as PORT_INFO_3 carries them.
inline constexpr DWORD PORT_STATUS_OFFLINE = 1;
inline constexpr DWORD PORT_STATUS_PAPER_JAM = 2;
inline constexpr DWORD PORT_STATUS_PAPER_OUT = 3;
inline constexpr DWORD PORT_STATUS_PAPER_PROBLEM = 5;
inline constexpr DWORD PORT_STATUS_NO_TONER = 6;
inline constexpr DWORD PORT_STATUS_DOOR_OPEN = 7;
inline constexpr DWORD PORT_STATUS_USER_INTERVENTION = 8;
inline constexpr DWORD PORT_STATUS_TONER_LOW = 10;
inline constexpr DWORD PORT_STATUS_TYPE_ERROR = 1;
inline constexpr DWORD PORT_STATUS_TYPE_WARNING = 2;

struct PORT_INFO_3W {
    DWORD dwStatus;
    WCHAR* pszStatus;
    DWORD dwSeverity;
};

struct DRIVER_INFO_3W {
    DWORD cVersion;
    WCHAR* pName;
    WCHAR* pEnvironment;
    WCHAR* pDriverPath;
    WCHAR* pDataFile;
    WCHAR* pConfigFile;
    WCHAR* pHelpFile;
    WCHAR* pDependentFiles;
    WCHAR* pMonitorName;
    WCHAR* pDefaultDataType;
};

inline constexpr DWORD ERROR_UNKNOWN_PRINTER_DRIVER = 1797;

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

// The few calls the monitor links from the spooler's client library instead
// of looking them up: deleting a job the printer cancelled, and finding the
// driver's directory.  They reach the same stand-in, recorded as linked.
namespace linked {
BOOL OpenPrinterW(WCHAR* name, HANDLE* printer, void* defaults);
BOOL ClosePrinter(HANDLE printer);
BOOL SetJobW(HANDLE printer, DWORD jobId, DWORD level, BYTE* job, DWORD command);
// Level 3 only; the strings follow the record in the caller's buffer.
BOOL GetPrinterDriverW(HANDLE printer, WCHAR* environment, DWORD level, BYTE* info, DWORD size, DWORD* needed);
}  // namespace linked

// One recorded call of the stand-in spooler.
struct SpoolerCall {
    std::string function;  // "OpenPrinterW", "ClosePrinter", "GetJobW", "SetJobW", "SetPortW", "GetPrinterDriverW"
    bool linked = false;   // through the client library rather than looked up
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
// the status a test gives them (0 by default); deleting a job marks it
// JOB_STATUS_DELETING.  Bidirectional responses are the spooler's to free.
class FakeSpooler {
public:
    static void Reset();  // clears state and (re)defines "spoolss.dll" with every export
    static std::vector<SpoolerCall> Calls();
    static std::vector<SpoolerCall> Calls(const std::string& function);
    static void SetJobStatus(DWORD jobId, DWORD status);
    static void FailOpenPrinter(bool fail);
    static int OpenPrinterCount();  // printers open now
    // The driver file every printer reports; empty: no driver.
    static void SetDriverPath(const WString& path);
    // Frees a response and every text in it, as the spooler does after the call.
    static void FreeBidiResponse(BIDI_RESPONSE_CONTAINER* response);
    static int BidiBlocksOutstanding();
    // Called at the start of every spooler call, on the caller's thread.
    static void OnEveryCall(std::function<void()> hook);
    // The next n-th bidirectional allocation from now fails (1 = the next); 0 never.
    static void FailBidiAllocation(int nth);
};

}  // namespace win
