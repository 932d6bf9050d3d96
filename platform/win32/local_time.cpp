#include "platform/win32/windows_api.h"

#include "platform/shared/system.h"

namespace win::system {

// The fields the callers read; the system gives no daylight flag here.
bool LocalTime(std::tm* out) {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    *out = std::tm{};
    out->tm_year = now.wYear - 1900;
    out->tm_mon = now.wMonth - 1;
    out->tm_mday = now.wDay;
    out->tm_hour = now.wHour;
    out->tm_min = now.wMinute;
    out->tm_sec = now.wSecond;
    out->tm_wday = now.wDayOfWeek;
    out->tm_isdst = -1;
    return true;
}

}  // namespace win::system
