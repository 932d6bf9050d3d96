// How the printer's device ID is asked for on a port.
#pragma once

#include "language_monitor/MonitorEntry.h"

namespace zemvimon {

inline constexpr DWORD kQueryDeviceIdParallel = 0x16000C;
inline constexpr DWORD kQueryDeviceIdUsb9x = 0x182000;
inline constexpr DWORD kQueryDeviceId9x = 17;

DWORD GetDeviceIdControlCode(int osKind, const WCHAR* portName);

}  // namespace zemvimon
