#include "language_monitor/DeviceStatus.h"

#include <string_view>

namespace zemvimon {

DWORD GetDeviceIdControlCode(int osKind, const WCHAR* portName) {
    if (osKind == 1) {
        std::u16string_view name = portName ? portName : u"";
        return name.find(u"USB") != std::u16string_view::npos ? kQueryDeviceIdUsb9x : kQueryDeviceId9x;
    }
    if (osKind >= 3 && osKind <= 7) return kQueryDeviceIdParallel;
    return 0;
}

}  // namespace zemvimon
