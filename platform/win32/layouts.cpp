// The records the monitor shares with the spooler, a port monitor or the system
// are declared by us; here they are held to the system's own declarations.
//
// The system's headers come first here, not through platform/win32/windows_api.h:
// the port states are read from their macros before our headers undo them.
#include <windows.h>
#include <winspool.h>
#include <winsplp.h>

#include <cstddef>
#include <iterator>

namespace {

// The macros expand here, so the values outlive them. SamePortStates pairs this list with
// kOurPortStates by index, so both must keep one order.
constexpr DWORD kSystemPortStates[] = {
    PORT_STATUS_OFFLINE,   PORT_STATUS_PAPER_JAM, PORT_STATUS_PAPER_OUT,         PORT_STATUS_PAPER_PROBLEM,
    PORT_STATUS_NO_TONER,  PORT_STATUS_DOOR_OPEN, PORT_STATUS_USER_INTERVENTION, PORT_STATUS_TONER_LOW,
    PORT_STATUS_TYPE_ERROR, PORT_STATUS_TYPE_WARNING};

}  // namespace

#include "platform/bidi.h"
#include "platform/osversion.h"
#include "platform/portmonitor.h"
#include "platform/spooler.h"

// Alignment is compared as well as size, since it decides where the record lands inside another.
// Two swapped members of equal size would still pass, which is why SAME_MEMBER follows.
#define SAME_SIZE(type) static_assert(sizeof(win::type) == sizeof(::type) && alignof(win::type) == alignof(::type))
// Compares place and width, not type: a pointer to a function with another signature passes.
#define SAME_MEMBER(type, member) \
    static_assert(offsetof(win::type, member) == offsetof(::type, member) && \
                  sizeof(win::type::member) == sizeof(::type::member))

SAME_SIZE(MONITORINIT);
SAME_MEMBER(MONITORINIT, cbSize);
SAME_MEMBER(MONITORINIT, hSpooler);
SAME_MEMBER(MONITORINIT, hckRegistryRoot);
SAME_MEMBER(MONITORINIT, pMonitorReg);
SAME_MEMBER(MONITORINIT, bLocal);
SAME_MEMBER(MONITORINIT, pszServerName);

// Later systems' tables go on past the last member a monitor of ours fills.
static_assert(sizeof(win::MONITOR2) == offsetof(::MONITOR2, pfnSendRecvBidiDataFromPort) + sizeof(void*));
// Nearly all of these members are pointers of one width, so only the offset of each name shows two
// entries in the wrong order.
SAME_MEMBER(MONITOR2, cbSize);
SAME_MEMBER(MONITOR2, pfnEnumPorts);
SAME_MEMBER(MONITOR2, pfnOpenPort);
SAME_MEMBER(MONITOR2, pfnOpenPortEx);
SAME_MEMBER(MONITOR2, pfnStartDocPort);
SAME_MEMBER(MONITOR2, pfnWritePort);
SAME_MEMBER(MONITOR2, pfnReadPort);
SAME_MEMBER(MONITOR2, pfnEndDocPort);
SAME_MEMBER(MONITOR2, pfnClosePort);
SAME_MEMBER(MONITOR2, pfnAddPort);
SAME_MEMBER(MONITOR2, pfnAddPortEx);
SAME_MEMBER(MONITOR2, pfnConfigurePort);
SAME_MEMBER(MONITOR2, pfnDeletePort);
SAME_MEMBER(MONITOR2, pfnGetPrinterDataFromPort);
SAME_MEMBER(MONITOR2, pfnSetPortTimeOuts);
SAME_MEMBER(MONITOR2, pfnXcvOpenPort);
SAME_MEMBER(MONITOR2, pfnXcvDataPort);
SAME_MEMBER(MONITOR2, pfnXcvClosePort);
SAME_MEMBER(MONITOR2, pfnShutdown);
// Eighteen pointers come before this one. With 4-byte pointers it starts at 4 + 18 * 4 = 76; with
// 8-byte ones cbSize is padded to 8, giving 8 + 18 * 8 = 152.
SAME_MEMBER(MONITOR2, pfnSendRecvBidiDataFromPort);
// The table a monitor gives a system without bidirectional support ends before its last member.
static_assert(offsetof(::MONITOR2, pfnSendRecvBidiDataFromPort) == (sizeof(void*) == 8 ? 152 : 76));

SAME_SIZE(BINARY_CONTAINER);
SAME_MEMBER(BINARY_CONTAINER, cbBuf);
SAME_MEMBER(BINARY_CONTAINER, pData);

SAME_SIZE(BIDI_DATA);
SAME_MEMBER(BIDI_DATA, dwBidiType);
SAME_MEMBER(BIDI_DATA, u);
// The union's members share one offset, so here it is mainly the width of each that is tested.
SAME_MEMBER(BIDI_DATA, u.bData);
SAME_MEMBER(BIDI_DATA, u.iData);
SAME_MEMBER(BIDI_DATA, u.sData);
SAME_MEMBER(BIDI_DATA, u.fData);
SAME_MEMBER(BIDI_DATA, u.biData);

SAME_SIZE(BIDI_REQUEST_DATA);
SAME_MEMBER(BIDI_REQUEST_DATA, dwReqNumber);
SAME_MEMBER(BIDI_REQUEST_DATA, pSchema);
SAME_MEMBER(BIDI_REQUEST_DATA, data);

SAME_SIZE(BIDI_REQUEST_CONTAINER);
SAME_MEMBER(BIDI_REQUEST_CONTAINER, Version);
SAME_MEMBER(BIDI_REQUEST_CONTAINER, Flags);
SAME_MEMBER(BIDI_REQUEST_CONTAINER, Count);
// Declared with one element, though Count may say more; the later ones follow at the stride that
// SAME_SIZE(BIDI_REQUEST_DATA) holds.
SAME_MEMBER(BIDI_REQUEST_CONTAINER, aData);

SAME_SIZE(BIDI_RESPONSE_DATA);
SAME_MEMBER(BIDI_RESPONSE_DATA, dwResult);
SAME_MEMBER(BIDI_RESPONSE_DATA, dwReqNumber);
// At offset 8 for either pointer width, as two 4-byte values precede it.
SAME_MEMBER(BIDI_RESPONSE_DATA, pSchema);
SAME_MEMBER(BIDI_RESPONSE_DATA, data);

SAME_SIZE(BIDI_RESPONSE_CONTAINER);
SAME_MEMBER(BIDI_RESPONSE_CONTAINER, Version);
SAME_MEMBER(BIDI_RESPONSE_CONTAINER, Flags);
SAME_MEMBER(BIDI_RESPONSE_CONTAINER, Count);
SAME_MEMBER(BIDI_RESPONSE_CONTAINER, aData);

// These values tell which union member is in use, so a renumbered one would misread data whose
// layout still matches.
static_assert(win::BIDI_NULL == ::BIDI_NULL && win::BIDI_INT == ::BIDI_INT && win::BIDI_FLOAT == ::BIDI_FLOAT &&
              win::BIDI_BOOL == ::BIDI_BOOL && win::BIDI_STRING == ::BIDI_STRING && win::BIDI_TEXT == ::BIDI_TEXT &&
              win::BIDI_ENUM == ::BIDI_ENUM && win::BIDI_BLOB == ::BIDI_BLOB);

// What the monitor hands the spooler's functions or reads back from them.
SAME_SIZE(PORT_INFO_3W);
SAME_MEMBER(PORT_INFO_3W, dwStatus);
SAME_MEMBER(PORT_INFO_3W, pszStatus);
SAME_MEMBER(PORT_INFO_3W, dwSeverity);

// JOB_INFO_1W holds one by value, so a difference here would change that record too.
SAME_SIZE(SYSTEMTIME);
SAME_SIZE(JOB_INFO_1W);
SAME_MEMBER(JOB_INFO_1W, JobId);
SAME_MEMBER(JOB_INFO_1W, pDocument);
SAME_MEMBER(JOB_INFO_1W, Status);
SAME_MEMBER(JOB_INFO_1W, TotalPages);
SAME_MEMBER(JOB_INFO_1W, PagesPrinted);
SAME_MEMBER(JOB_INFO_1W, Submitted);

SAME_SIZE(DRIVER_INFO_3W);
// An offset depends on everything ahead of it, so a few named members also catch one missing or
// widened before them.
SAME_MEMBER(DRIVER_INFO_3W, pDriverPath);
SAME_MEMBER(DRIVER_INFO_3W, pDefaultDataType);

SAME_SIZE(DOC_INFO_1W);
SAME_MEMBER(DOC_INFO_1W, pDocName);
SAME_MEMBER(DOC_INFO_1W, pDatatype);

SAME_SIZE(OSVERSIONINFOW);
SAME_MEMBER(OSVERSIONINFOW, dwPlatformId);
// The width check covers the array's length and its character size together.
SAME_MEMBER(OSVERSIONINFOW, szCSDVersion);

namespace {

// Compiles only once the system's macros are gone: otherwise each name after win:: would be
// replaced by a number.
constexpr win::DWORD kOurPortStates[] = {
    win::PORT_STATUS_OFFLINE,        win::PORT_STATUS_PAPER_JAM,    win::PORT_STATUS_PAPER_OUT,
    win::PORT_STATUS_PAPER_PROBLEM,  win::PORT_STATUS_NO_TONER,     win::PORT_STATUS_DOOR_OPEN,
    win::PORT_STATUS_USER_INTERVENTION, win::PORT_STATUS_TONER_LOW, win::PORT_STATUS_TYPE_ERROR,
    win::PORT_STATUS_TYPE_WARNING};

// Evaluated by the compiler, where reading past the end of a shorter system list is itself an
// error.
constexpr bool SamePortStates() {
    for (std::size_t i = 0; i < std::size(kOurPortStates); ++i)
        if (kOurPortStates[i] != kSystemPortStates[i]) return false;
    // Catches a system list with extra entries, which the loop never reaches.
    return std::size(kOurPortStates) == std::size(kSystemPortStates);
}
static_assert(SamePortStates());

}  // namespace
