// Unit conversions of the uber engine.  Products are formed in 32 bits before
// they are divided, so page-sized lengths do not wrap.
#include <algorithm>

#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/ubereng.h"

namespace {
constexpr const char* kZeroDivisor = "\nuber, cuz that'd be bad";
constexpr std::int32_t kCommon = uber::kCommonUnits;
}  // namespace

std::int32_t CUberEngine::NativeRowsToUnits(std::int32_t rows) {
    if (!Check(nativeResY != 0, kZeroDivisor)) return 0;
    return rows * kCommon / nativeResY;
}

// At 600 data rows per inch the pitch is 4 units, so 10 becomes 8. The division truncates towards
// zero, so -10 becomes -8.
std::int32_t CUberEngine::FloorToDataPitch(std::int32_t u) {
    if (!Check(colorDataResY != 0, kZeroDivisor)) return 0;
    const std::int32_t pitch = kCommon / colorDataResY;
    // A resolution above 2400 makes the pitch 0, which would be the next divisor.
    if (!Check(pitch != 0, kZeroDivisor)) return 0;
    return u / pitch * pitch;
}

std::int32_t CUberEngine::FloorToFinestPitch(std::int32_t u) {
    if (!Check(finestNpi != 0, kZeroDivisor)) return 0;
    const std::int32_t pitch = kCommon / finestNpi;
    if (!Check(pitch != 0, kZeroDivisor)) return 0;
    return u / pitch * pitch;
}

// The finest pitch is applied last, so the result is a multiple of it: with a data pitch of 2 and
// a finest pitch of 4, 11 becomes 10 and then 8.
std::int32_t CUberEngine::FloorToNozzlePitch(std::int32_t u) { return FloorToFinestPitch(FloorToDataPitch(u)); }

std::int32_t CUberEngine::UnitsToNativeRows(std::int32_t u) {
    if (!Check(nativeResY != 0, kZeroDivisor)) return 0;
    const std::int32_t pitch = kCommon / nativeResY;
    // Only reports: a length between two rows is still converted, truncated. At 600 rows per inch,
    // 10 units give 2 rows.
    Check(pitch != 0 && u % pitch == 0, "\nuber, seems like this should be true");
    return nativeResY * u / kCommon;
}

std::int32_t CUberEngine::DataRowsToUnits(std::int32_t rows) {
    if (!Check(colorDataResY != 0, kZeroDivisor)) return 0;
    return rows * kCommon / colorDataResY;
}

// The divisor is a constant, so no check is needed; an unset resolution gives 0.
std::int32_t CUberEngine::UnitsToDataRows(std::int32_t u) { return colorDataResY * u / kCommon; }

std::int32_t CUberEngine::ToBlockedLength(std::int32_t u) {
    // Without this, the extra block added below would give an empty swath a length.
    if (u == 0) return 0;
    if (!Check(unitsPerDataRow != 0 && blockSize != 0 && colorDataResY != 0, kZeroDivisor)) return 0;
    // The swath is taken with the worst alignment at both ends, in 16 bits.
    std::int32_t v = static_cast<std::uint16_t>(2 * worstVertAlign + u);
    v = (v + unitsPerDataRow - 1) / unitsPerDataRow * unitsPerDataRow;
    const std::int32_t rows = v * colorDataResY / kCommon;
    // With 25 rows and blocks of 8, rounding up gives 4 blocks and the added one makes 5, so 40
    // rows.
    const std::int32_t blocked = ((rows + blockSize - 1) / blockSize + 1) * blockSize;
    return blocked * kCommon / colorDataResY;
}

std::int32_t CUberEngine::CeilToNozzlePitch(std::int32_t u) {
    if (!Check(finestNpi != 0, kZeroDivisor)) return 0;
    const std::int32_t pitch = kCommon / finestNpi;
    if (!Check(pitch != 0, kZeroDivisor)) return 0;
    return (u + pitch - 1) / pitch * pitch;
}

std::int32_t CUberEngine::CeilToDataPitch(std::int32_t u) {
    if (!Check(colorDataResY != 0, kZeroDivisor)) return 0;
    const std::int32_t pitch = kCommon / colorDataResY;
    if (!Check(pitch != 0, kZeroDivisor)) return 0;
    return (u + pitch - 1) / pitch * pitch;
}

std::int32_t CUberEngine::FileToUnits(std::int32_t v) {
    if (!Check(units != 0, kZeroDivisor)) return 0;
    // Head figures up to 16 bits times 2400 pass 32 bits.
    const std::int64_t u = std::int64_t{v} * kCommon / units;
    // The 64-bit quotient is clamped to half the 32-bit range, so the narrowing keeps its value.
    return FloorToFinestPitch(static_cast<std::int32_t>(std::clamp<std::int64_t>(u, INT32_MIN / 2, INT32_MAX / 2)));
}

std::int32_t CUberEngine::ToSlotRows(int slot, std::int32_t u, bool plain) {
    if (slot < 0 || slot >= uber::kSlots) return 0;
    const int p = slotPlane[static_cast<std::size_t>(slot)];
    if (!Check(p < uber::kPlanes, "\nuber, that plane isn't declared")) return 0;
    const std::int32_t n = Plane(p).unitsPerNozzle;
    if (!Check(n != 0, "\nuber, can't use this function until planes are scaled")) return 0;
    const std::int32_t v16 = static_cast<std::int16_t>(u);
    if (plain) return v16 / n;
    // The result counts from 1. With 4 units per nozzle and an offset of 8, u = 13 leaves 5 and
    // gives 2, while u = 8 is raised to 1 and gives 1.
    const std::int32_t v = std::max<std::int32_t>(v16 - Plane(p).firstNozzleOffset, 1);
    return (v + n - 1) / n;
}
