// The render module's side of the spooler: its stand-in for OpenPrinterW,
// GetPrinterW, GetPrinterDataW and ClosePrinter, the calls it makes on a
// printer by name at job start.  (The language monitor's spooler calls have
// their own stand-in in platform/spooler.h.)  The stand-in keeps a table of
// installed printers that tests (and hosts) set up; the Windows form calls
// the spooler.
#pragma once

#include <map>
#include <vector>

#include "platform/wintypes.h"
#include "platform/windows_macros.h"

namespace winspool {

using win::BOOL;
using win::BYTE;
using win::DWORD;
using win::WCHAR;
using win::HANDLE;

inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD PRINTER_ACCESS_USE = 0x00000008;
inline constexpr DWORD READ_CONTROL = 0x00020000;

struct PRINTER_DEFAULTSW {
    WCHAR* pDatatype;
    void* pDevMode;
    DWORD DesiredAccess;
};

// The leading fields of level-2 printer information; the strings follow the
// record in the caller's buffer.
struct PRINTER_INFO_2W {
    WCHAR* pServerName;
    WCHAR* pPrinterName;
    WCHAR* pShareName;
    WCHAR* pPortName;
    WCHAR* pDriverName;
};

BOOL OpenPrinterW(const WCHAR* printerName, HANDLE* printer, const PRINTER_DEFAULTSW* defaults);
BOOL GetPrinterW(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed);
// Returns a Win32 error code (0 on success).
DWORD GetPrinterDataW(HANDLE printer, const WCHAR* valueName, DWORD* type, BYTE* data, DWORD size,
                      DWORD* needed);
BOOL ClosePrinter(HANDLE printer);

// Stand-in set-up (Linux only).
struct PrinterDataValue {
    DWORD type = REG_DWORD;
    std::vector<BYTE> bytes;
};

struct InstalledPrinter {
    win::WString name;
    win::WString port;
    std::map<win::WString, PrinterDataValue> data;
};

void InstallPrinter(const InstalledPrinter& printer);
void RemoveAllPrinters();
PrinterDataValue DwordValue(DWORD value);

}  // namespace winspool
