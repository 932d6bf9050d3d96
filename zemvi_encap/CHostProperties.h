// The host's property bag: typed getters by numeric id.  Each returns non-zero
// when the property is present and only then writes the result.
//
// The host's compiler lays the table out, so every getter sits at its slot in
// the host's contract: slot 0 is one destroying entry (never called by the
// module), and the slots the module does not use are placeholders.
#pragma once

#include <cstdint>

class CHostProperties {
public:
    virtual void* DeletingDestructor(std::uint32_t) { return this; }  // 0
    virtual void ReservedSlot1() {}
    virtual void ReservedSlot2() {}
    virtual void ReservedSlot3() {}
    virtual void ReservedSlot4() {}
    virtual void ReservedSlot5() {}
    virtual void ReservedSlot6() {}
    virtual std::uint8_t GetBoolProperty(std::uint32_t id, std::uint8_t* value, std::uint32_t, std::uint32_t) = 0;  // 7
    virtual void ReservedSlot8() {}
    virtual void ReservedSlot9() {}
    virtual std::uint8_t GetIntProperty(std::uint32_t id, std::int32_t* value, std::uint32_t, std::uint32_t) = 0;  // 10
    virtual std::uint8_t GetFloatProperty(std::uint32_t id, float* value, std::uint32_t, std::uint32_t) = 0;       // 11
    virtual void ReservedSlot12() {}
    virtual std::uint8_t GetEnumProperty(std::uint32_t id, std::int32_t* value, std::uint32_t, std::uint32_t) = 0;  // 13

protected:
    ~CHostProperties() = default;
};

// Property ids the render modules read.
namespace HostProperty {
inline constexpr std::uint32_t PaperWidth = 10;
inline constexpr std::uint32_t PaperHeight = 11;
inline constexpr std::uint32_t HorizontalExtent20 = 20;
inline constexpr std::uint32_t HorizontalExtent21 = 21;
inline constexpr std::uint32_t VerticalExtent22 = 22;
inline constexpr std::uint32_t VerticalExtent23 = 23;
inline constexpr std::uint32_t EdgeFlag = 100;
inline constexpr std::uint32_t PrintQuality = 103;
inline constexpr std::uint32_t PlaneLayout = 121;
inline constexpr std::uint32_t DeviceHorizontalResolution = 1920;
inline constexpr std::uint32_t DeviceVerticalResolution = 1921;
inline constexpr std::uint32_t DevicePageWidth = 1963;
inline constexpr std::uint32_t DevicePageHeight = 1964;
inline constexpr std::uint32_t DeviceLeftEdge = 1965;
inline constexpr std::uint32_t DeviceTopEdge = 1966;
inline constexpr std::uint32_t DeviceRightEdge = 1967;
inline constexpr std::uint32_t DeviceBottomEdge = 1968;
inline constexpr std::uint32_t ColourHorizontalResolution = 1983;
inline constexpr std::uint32_t ColourVerticalResolution = 1984;
inline constexpr std::uint32_t EmptyPageHorizontalResolution = 1985;
inline constexpr std::uint32_t EmptyPageVerticalResolution = 1986;
inline constexpr std::uint32_t ColourPlaneCount = 1987;
inline constexpr std::uint32_t ColourLevels = 1988;
inline constexpr std::uint32_t EmptyPageLevels = 1989;
inline constexpr std::uint32_t Media = 2003;
}  // namespace HostProperty
