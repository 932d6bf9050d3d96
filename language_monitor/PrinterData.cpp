#include "language_monitor/PrinterData.h"

#include "language_monitor/PortEntry.h"

namespace zemvimon {

namespace {
constexpr DWORD kErrorNotSupported = 50;
}

// Device-ID reads by value name and schema answers are not served yet; the
// entries refuse cleanly so that callers fall back as for an older monitor.
BOOL MonGetPrinterDataFromPort(HANDLE, DWORD, WCHAR*, WCHAR*, DWORD, WCHAR*, DWORD, DWORD* returned) {
    if (returned) *returned = 0;
    win::SetLastError(kErrorNotSupported);
    return win::FALSE_;
}

DWORD MonSendRecvBidiDataFromPort(HANDLE, DWORD, const WCHAR*, void*, void** response) {
    if (response) *response = nullptr;
    win::SetLastError(kErrorNotSupported);
    return kErrorNotSupported;
}

}  // namespace zemvimon
