// The print monitor interface: the table a monitor hands the spooler, and the
// same table of the port monitor that a language monitor sits on.
#pragma once

#include <cstddef>

#include "platform/bidi.h"
#include "platform/registry.h"
#include "platform/wintypes.h"
#include "platform/windows_macros.h"

namespace win {

// What a monitor is given when it is initialised. pMonitorReg is untyped here, so code that uses
// it must cast it to the system's table of registry functions, which take hckRegistryRoot as their
// key.
struct MONITORINIT {
    DWORD cbSize;
    HANDLE hSpooler;
    HKEY hckRegistryRoot;
    void* pMonitorReg;
    BOOL bLocal;
    const WCHAR* pszServerName;
};

// Declared ahead because OpenPortExFn takes a MONITOR2 pointer, while the struct itself needs that
// function type for one of its members.
struct MONITOR2;

using OpenPortFn = BOOL (*)(HANDLE monitor, WCHAR* portName, HANDLE* port);
using OpenPortExFn = BOOL (*)(HANDLE monitor, HANDLE monitorPort, WCHAR* portName, WCHAR* printerName,
                              HANDLE* port, MONITOR2* portMonitor);
using StartDocPortFn = BOOL (*)(HANDLE port, WCHAR* printerName, DWORD jobId, DWORD level, BYTE* docInfo);
using WritePortFn = BOOL (*)(HANDLE port, BYTE* buffer, DWORD size, DWORD* written);
using ReadPortFn = BOOL (*)(HANDLE port, BYTE* buffer, DWORD size, DWORD* read);
using EndDocPortFn = BOOL (*)(HANDLE port);
using ClosePortFn = BOOL (*)(HANDLE port);
using GetPrinterDataFromPortFn = BOOL (*)(HANDLE port, DWORD controlId, WCHAR* valueName, WCHAR* inBuffer,
                                          DWORD inSize, WCHAR* outBuffer, DWORD outSize, DWORD* returned);
using ShutdownFn = void (*)(HANDLE monitor);
using SendRecvBidiDataFromPortFn = DWORD (*)(HANDLE port, DWORD access, const WCHAR* action,
                                             BIDI_REQUEST_CONTAINER* request, BIDI_RESPONSE_CONTAINER** response);
using UnusedMonitorFn = void (*)();

// Member order is the system's; the sizes below pin the layout the spooler
// and port monitors expect on 64-bit builds.
struct MONITOR2 {
    DWORD cbSize;
    // Slots of type UnusedMonitorFn only hold their place in the table; their type carries no
    // arguments, so a call through one would first need a cast to the real signature.
    UnusedMonitorFn pfnEnumPorts;
    OpenPortFn pfnOpenPort;
    OpenPortExFn pfnOpenPortEx;
    StartDocPortFn pfnStartDocPort;
    WritePortFn pfnWritePort;
    ReadPortFn pfnReadPort;
    EndDocPortFn pfnEndDocPort;
    ClosePortFn pfnClosePort;
    UnusedMonitorFn pfnAddPort;
    UnusedMonitorFn pfnAddPortEx;
    UnusedMonitorFn pfnConfigurePort;
    UnusedMonitorFn pfnDeletePort;
    GetPrinterDataFromPortFn pfnGetPrinterDataFromPort;
    UnusedMonitorFn pfnSetPortTimeOuts;
    UnusedMonitorFn pfnXcvOpenPort;
    UnusedMonitorFn pfnXcvDataPort;
    UnusedMonitorFn pfnXcvClosePort;
    ShutdownFn pfnShutdown;
    // Unlike the BOOL slots, this one returns its status directly as a DWORD.
    SendRecvBidiDataFromPortFn pfnSendRecvBidiDataFromPort;
};
// On 64-bit, cbSize takes 4 bytes plus 4 of padding and the 19 pointers take 152, which makes 160.
// Two pointers that trade places leave the size unchanged, so the order has to be kept by hand.
static_assert(sizeof(void*) != 8 || sizeof(MONITOR2) == 160);

inline constexpr DWORD ERROR_WRITE_FAULT = 29;
inline constexpr DWORD ERROR_OPERATION_ABORTED = 995;
inline constexpr DWORD ERROR_TIMEOUT = 1460;

}  // namespace win
