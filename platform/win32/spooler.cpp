// The calls the monitor links from the spooler's client library.  The ones it
// looks up by name come from spoolss.dll through platform/modules.h.
#include "platform/spooler.h"

#include "platform/win32/windows_api.h"

namespace win {
namespace linked {

BOOL OpenPrinterW(WCHAR* name, HANDLE* printer, void* defaults) {
    return ::OpenPrinterW(reinterpret_cast<wchar_t*>(name), printer, static_cast<PRINTER_DEFAULTSW*>(defaults));
}

BOOL ClosePrinter(HANDLE printer) { return ::ClosePrinter(printer); }

BOOL SetJobW(HANDLE printer, DWORD jobId, DWORD level, BYTE* job, DWORD command) {
    return ::SetJobW(printer, jobId, level, job, command);
}

BOOL GetPrinterDriverW(HANDLE printer, WCHAR* environment, DWORD level, BYTE* info, DWORD size, DWORD* needed) {
    ::DWORD got = 0;
    BOOL result = ::GetPrinterDriverW(printer, reinterpret_cast<wchar_t*>(environment), level, info, size, &got);
    if (needed != nullptr) *needed = got;
    return result;
}

}  // namespace linked
}  // namespace win
