// Every call the module makes into the rendering host's objects.  Each goes
// through the platform's exception boundary, so that what the host throws
// reaches the module's frames in the module's own exception model.
#pragma once

#include <cstdint>

#include "platform/foreign_exceptions.h"
#include "zemvi_encap/CHostProperties.h"
#include "zemvi_encap/COutputStream.h"
#include "zemvi_encap/CRasterSource.h"

// The host's objects are laid out by the host's compiler: their tables carry
// no type information of this one, so a sanitizer's check of a call's dynamic
// type does not apply to them.
#define HOST_OBJECT_CALL __attribute__((no_sanitize("vptr")))

namespace host {

inline bool GetBool(CHostProperties& properties, std::uint32_t id, std::uint8_t* value) {
    return win::CallForeign([&]() HOST_OBJECT_CALL { return properties.GetBoolProperty(id, value, 0, 0); }) != 0;
}
inline bool GetInt(CHostProperties& properties, std::uint32_t id, std::int32_t* value) {
    return win::CallForeign([&]() HOST_OBJECT_CALL { return properties.GetIntProperty(id, value, 0, 0); }) != 0;
}
inline bool GetFloat(CHostProperties& properties, std::uint32_t id, float* value) {
    return win::CallForeign([&]() HOST_OBJECT_CALL { return properties.GetFloatProperty(id, value, 0, 0); }) != 0;
}
inline bool GetEnum(CHostProperties& properties, std::uint32_t id, std::int32_t* value) {
    return win::CallForeign([&]() HOST_OBJECT_CALL { return properties.GetEnumProperty(id, value, 0, 0); }) != 0;
}

inline void Write(COutputStream& stream, std::uint32_t length, const std::uint8_t* bytes) {
    win::CallForeign([&]() HOST_OBJECT_CALL { stream.Write(length, bytes); });
}

inline bool IsGroupPresent(CRasterSource& source, std::int32_t group) {
    return win::CallForeign([&]() HOST_OBJECT_CALL { return source.IsGroupPresent(group); }) != 0;
}
inline bool GroupHasData(CRasterSource& source, std::int32_t group) {
    return win::CallForeign([&]() HOST_OBJECT_CALL { return source.GroupHasData(group); }) != 0;
}
inline CRasterGroupBand* GetGroupBand(CRasterSource& source, std::int32_t group) {
    return win::CallForeign([&]() HOST_OBJECT_CALL { return source.GetGroupBand(group); });
}

inline std::int32_t RowCount(CRasterGroupBand& band) {
    return win::CallForeign([&]() HOST_OBJECT_CALL { return band.RowCount(); });
}
inline std::int32_t HorizontalResolution(CRasterGroupBand& band) {
    return win::CallForeign([&]() HOST_OBJECT_CALL { return band.HorizontalResolution(); });
}
inline std::int32_t VerticalResolution(CRasterGroupBand& band) {
    return win::CallForeign([&]() HOST_OBJECT_CALL { return band.VerticalResolution(); });
}
inline std::int32_t PlaneCount(CRasterGroupBand& band) {
    return win::CallForeign([&]() HOST_OBJECT_CALL { return band.PlaneCount(); });
}
inline std::int32_t Levels(CRasterGroupBand& band) {
    return win::CallForeign([&]() HOST_OBJECT_CALL { return band.Levels(0); });
}
inline std::int32_t LinesPerRow(CRasterGroupBand& band) {
    return win::CallForeign([&]() HOST_OBJECT_CALL { return band.LinesPerRow(0); });
}
inline std::int32_t BytesPerRow(CRasterGroupBand& band) {
    return win::CallForeign([&]() HOST_OBJECT_CALL { return band.BytesPerRow(0); });
}
inline const std::uint8_t* LineAddress(CRasterGroupBand& band, std::int32_t row, std::int32_t plane,
                                       std::int32_t line) {
    return win::CallForeign([&]() HOST_OBJECT_CALL { return band.LineAddress(row, plane, line); });
}

}  // namespace host

#undef HOST_OBJECT_CALL
