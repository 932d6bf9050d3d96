// Small print-mode databases for the reader tests, written with the database
// writer from the record layouts (never from the reader code).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/zemvi-dbwrite/DatabaseWriter.h"
#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

struct PlaneDesc {
    std::uint16_t nozzles = 0, npi = 0, partitions = 0, firstNozzle = 0, resolution = 0;
    std::uint8_t planeId = 6, columns = 0, addressModes = 0, linkedModes = 0, linkedPlane = 6;
    std::vector<std::uint32_t> pens;
};

struct FeaturesDesc {
    std::uint16_t nativeH = 1200, nativeV = 1200, flags = 1;
    std::vector<PlaneDesc> planes;                          // missing planes are absent
    std::array<std::array<std::uint32_t, 6>, 4> penSets{};  // rows 0..3
};

// Three planes: 0 black (pen 0), 1 colour (pen 1), 2 colour (pens 2 and 3);
// pen-set rows: 1 needs plane 2 absent, 2 needs plane 3 absent, 3 all present.
FeaturesDesc OrvelHeads();
FeaturesDesc KestrinHeads();

void AddOrvelFeatures(dbwrite::Record& record, const FeaturesDesc& desc);
void AddKestrinFeatures(dbwrite::Record& record, const FeaturesDesc& desc);
void AddDalmorFeatures(dbwrite::Record& record);

// A print mode whose records carry `marker` in their first byte (MediaSpeed
// key 1, byte 94 = tableCount) and in the Quo block; its sub-tables are named
// after the marker.
struct ModeDesc {
    std::uint32_t nameId;
    std::uint8_t marker;
    std::uint8_t tableCount = 0;
};

// A database of the module's layout holding entry 0 with its Features record
// and the given print modes.
dbwrite::DatabaseSource ModuleSource(dbwrite::Module module, const std::vector<ModeDesc>& modes,
                                     const std::optional<FeaturesDesc>& heads = std::nullopt);
dbwrite::BuiltDatabase Build(dbwrite::Module module, const std::vector<ModeDesc>& modes,
                             const std::optional<FeaturesDesc>& heads = std::nullopt);

const EngineProfile& ProfileOf(dbwrite::Module module);
DatLayout LayoutOf(dbwrite::Module module);

// A set searching `primary` (and `alternate`); the images must outlive it.
DatFileSet SetOver(dbwrite::Module module, const Bytes& primary, const Bytes* alternate = nullptr);

// NameID of a directory entry view.
std::uint32_t NameIdOf(const DbView& entry);

}  // namespace fixtures
