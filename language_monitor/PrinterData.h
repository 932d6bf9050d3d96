// Printer data and bidirectional queries on a port: the device ID by value
// name, other requests passed to the port monitor, and three schema values
// from a fresh device-ID read.
#pragma once

#include "language_monitor/MonitorEntry.h"
#include "platform/bidi.h"

namespace zemvimon {

struct PortEntry;

BOOL MonGetPrinterDataFromPort(HANDLE port, DWORD controlId, WCHAR* valueName, WCHAR* inBuffer, DWORD inSize,
                               WCHAR* outBuffer, DWORD outSize, DWORD* returned);
DWORD MonSendRecvBidiDataFromPort(HANDLE port, DWORD access, const WCHAR* action, win::BIDI_REQUEST_CONTAINER* request,
                                  win::BIDI_RESPONSE_CONTAINER** response);

// From a device-ID read of their own: 0 and -1 when the read fails, 7 and -1
// when the reply has no status field.
int GetPenStatusCode(PortEntry* port);
int GetDuplexUnitValue(PortEntry* port);

}  // namespace zemvimon
