/*
 * Forwards printer calls to the system's spooler, casting the platform layer's text and counter
 * types on the way. A handle from OpenPrinterW serves the two query calls until ClosePrinter.
 * GetPrinterW fills the caller's buffer in the system's own layout, so the compile-time offset
 * checks must hold for callers to read it.
 */
#include "platform/win32/windows_api.h"

#include <cstddef>

#include "platform/printers.h"

namespace winspool {

// The callers read the leading fields of the system's records.
static_assert(sizeof(PRINTER_DEFAULTSW) == sizeof(::PRINTER_DEFAULTSW));
static_assert(offsetof(PRINTER_DEFAULTSW, DesiredAccess) == offsetof(::PRINTER_DEFAULTSW, DesiredAccess));
static_assert(offsetof(PRINTER_INFO_2W, pPortName) == offsetof(::PRINTER_INFO_2W, pPortName));
static_assert(offsetof(PRINTER_INFO_2W, pDriverName) == offsetof(::PRINTER_INFO_2W, pDriverName));

namespace {
// Drops const as well as changing the character type, because the system's parameters and fields
// are declared non-const.
wchar_t* Wide(const WCHAR* text) { return reinterpret_cast<wchar_t*>(const_cast<WCHAR*>(text)); }
}  // namespace

BOOL OpenPrinterW(const WCHAR* printerName, HANDLE* printer, const PRINTER_DEFAULTSW* defaults) {
    ::PRINTER_DEFAULTSW system{};
    // Null defaults must reach the system as null, not as a zeroed record, so the copy is passed
    // on only when the caller gave one.
    if (defaults != nullptr) {
        system.pDatatype = Wide(defaults->pDatatype);
        system.pDevMode = static_cast<::DEVMODEW*>(defaults->pDevMode);
        system.DesiredAccess = defaults->DesiredAccess;
    }
    return ::OpenPrinterW(Wide(printerName), printer, defaults != nullptr ? &system : nullptr);
}

BOOL GetPrinterW(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) {
    return ::GetPrinterW(printer, level, buffer, size, reinterpret_cast<::DWORD*>(needed));
}

DWORD GetPrinterDataW(HANDLE printer, const WCHAR* valueName, DWORD* type, BYTE* data, DWORD size,
                      DWORD* needed) {
    return ::GetPrinterDataW(printer, Wide(valueName), reinterpret_cast<::DWORD*>(type), data, size,
                             reinterpret_cast<::DWORD*>(needed));
}

BOOL ClosePrinter(HANDLE printer) { return ::ClosePrinter(printer); }

}  // namespace winspool
