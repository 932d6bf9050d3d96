// Every call the module makes into the rendering host's objects.  Each goes
// through the platform's exception boundary, so that what the host throws
// reaches the module's frames in the module's own exception model.
#pragma once

#include <cstdint>

#include "platform/foreign_exceptions.h"
#include "zemvi_encap/CHostProperties.h"
#include "zemvi_encap/COutputStream.h"
#include "zemvi_encap/CRasterSource.h"

namespace host {

inline bool GetBool(CHostProperties& properties, std::uint32_t id, std::uint8_t* value) {
    return win::CallForeign([&] { return properties.GetBoolProperty(id, value, 0, 0); }) != 0;
}
inline bool GetInt(CHostProperties& properties, std::uint32_t id, std::int32_t* value) {
    return win::CallForeign([&] { return properties.GetIntProperty(id, value, 0, 0); }) != 0;
}
inline bool GetFloat(CHostProperties& properties, std::uint32_t id, float* value) {
    return win::CallForeign([&] { return properties.GetFloatProperty(id, value, 0, 0); }) != 0;
}
inline bool GetEnum(CHostProperties& properties, std::uint32_t id, std::int32_t* value) {
    return win::CallForeign([&] { return properties.GetEnumProperty(id, value, 0, 0); }) != 0;
}

inline void Write(COutputStream& stream, std::uint32_t length, const std::uint8_t* bytes) {
    win::CallForeign([&] { stream.Write(length, bytes); });
}

inline bool IsGroupPresent(CRasterSource& source, std::int32_t group) {
    return win::CallForeign([&] { return source.IsGroupPresent(group); }) != 0;
}
inline bool GroupHasData(CRasterSource& source, std::int32_t group) {
    return win::CallForeign([&] { return source.GroupHasData(group); }) != 0;
}
inline CRasterGroupBand* GetGroupBand(CRasterSource& source, std::int32_t group) {
    return win::CallForeign([&] { return source.GetGroupBand(group); });
}

inline std::int32_t RowCount(CRasterGroupBand& band) {
    return win::CallForeign([&] { return band.RowCount(); });
}
inline std::int32_t HorizontalResolution(CRasterGroupBand& band) {
    return win::CallForeign([&] { return band.HorizontalResolution(); });
}
inline std::int32_t VerticalResolution(CRasterGroupBand& band) {
    return win::CallForeign([&] { return band.VerticalResolution(); });
}
inline std::int32_t PlaneCount(CRasterGroupBand& band) {
    return win::CallForeign([&] { return band.PlaneCount(); });
}
inline std::int32_t Levels(CRasterGroupBand& band) {
    return win::CallForeign([&] { return band.Levels(0); });
}
inline std::int32_t LinesPerRow(CRasterGroupBand& band) {
    return win::CallForeign([&] { return band.LinesPerRow(0); });
}
inline std::int32_t BytesPerRow(CRasterGroupBand& band) {
    return win::CallForeign([&] { return band.BytesPerRow(0); });
}
inline const std::uint8_t* LineAddress(CRasterGroupBand& band, std::int32_t row, std::int32_t plane,
                                       std::int32_t line) {
    return win::CallForeign([&] { return band.LineAddress(row, plane, line); });
}

}  // namespace host
