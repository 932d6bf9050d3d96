// The three-pen module's print-mode records written from readable
// descriptions: its 36-byte PMSpec, Transition records whose print elements
// carry five trailer words, Shingler records with one mask record per plane
// of a pen (or a redirect to another), pen-temperature limits and tables,
// and dot-map items.  Each Add... call appends records to a sub-table; what
// the module's readers would refuse is refused here with the reason.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/zemvi-dbwrite/DatabaseWriter.h"
#include "tools/zemvi-dbwrite/PrintModeRecords.h"

namespace dbwrite {

inline constexpr std::uint8_t kDalmorPlaneEnd = 3;

// Keys 1 (36 bytes: a word the loader fills, the plane map, machine, store
// info count, map length, spec value) and 3 (store info); planes 0 black,
// 1 colour, 2 photo, the map ending in 3; no division-order table.
void AddDalmorPmSpec(SubTable& table, const PmSpecDesc& spec);

// Element type of a name: AdvanceUntil .. AdvanceSmartPassMod (0..4), PrintK,
// PrintKMod, PrintColor, PrintPhoto, PrintKColor, PrintKPhoto,
// PrintColorPhoto, PrintKColorPhoto (5..12), SetModIndex, AdvanceModIndex,
// Unknown, Empty (13..16).
std::optional<std::uint32_t> DalmorElementTypeByName(std::string_view name);

// The print types 5..12 take the five trailer words (black, colour and photo
// selectors, 10 = none; speed; direction); the reader's limits and the pen
// printers' checks are applied to every element.
void AddDalmorTransition(SubTable& table, const TransitionDesc& transition);
// The same checks on a transition as far as it is written (the text form
// checks each line as it comes).
void CheckDalmorTransition(const TransitionDesc& transition);

enum class DalmorShinglerType : std::uint32_t { Stored = 1, Dotmap = 4, DotmapToo = 5, Empty = 6 };

struct DalmorMaskDesc {
    std::uint8_t planeId = 0;          // the pen colour the mask serves (0..6)
    std::uint32_t maskValue = 0;       // dot-map types: the dot-map item
    std::uint32_t kind = 1;            // 1..3 stored masks
    std::uint16_t planeValue = 0;
    std::optional<std::uint16_t> redirect;  // shares the masks of this mask record
    std::uint16_t rows = 0;            // the masks of every pass
    std::uint16_t columns = 0;
    MaskPattern pattern = MaskPattern::Full;
    // Not 0: the rows in blocks of this many take turns with the columns,
    // every pass firing (row / splitRows + column / 2) mod 2 = 0, so that two
    // nozzles a block apart print complementary halves of a row whatever
    // pass each is on.  Columns go in pairs: the sweep buffers widen a mask
    // of the data's own resolution from its even columns, so each pair is
    // one column of data.
    std::uint16_t splitRows = 0;
};

struct DalmorShinglerDesc {
    std::uint32_t selector = 1;  // 1..8, the key
    DalmorShinglerType type = DalmorShinglerType::Stored;
    std::uint16_t selectorValue = 0;
    std::uint16_t passes = 1;
    std::uint16_t maskResolution = 600;
    std::uint16_t secondMaskResolution = 600;
    std::vector<DalmorMaskDesc> masks;
};

void AddDalmorShingler(SubTable& table, const DalmorShinglerDesc& shingler);

// Pen-temperature records: limits (key 1, 24 bytes: a {low, mid, high}
// triple for plane 0 black, 1..3 colour, 4..6 photo, and a zero one) and the
// table (key 2, 176 bytes: four header words, then six {temperature, value}
// pairs for each of the seven planes).
struct PenTempDesc {
    std::array<std::array<std::uint8_t, 3>, 7> limits{};
    std::array<std::uint16_t, 4> header{};
    std::array<std::array<std::uint16_t, 12>, 7> table{};
};

void AddPenTemp(SubTable& table, const PenTempDesc& temperatures);

// A dot-map item (keys 0..16): values at 0, 4, 6, bits per dot at 2, the data
// at 12 (its offset at 8) and the second-half flag at 10; two halves need
// data past the first 1024 bytes.  Data byte i is `fill`, or i mod 256.
struct DotmapItemDesc {
    std::uint32_t key = 0;
    std::uint16_t bitsPerDot = 2;
    std::uint16_t value0 = 0;
    std::uint16_t value4 = 0;
    std::uint16_t value6 = 0;
    bool twoHalves = false;
    std::uint32_t dataSize = 0;
    std::optional<std::uint8_t> fill;
};

void AddDotmapItem(SubTable& table, const DotmapItemDesc& item);

// Every print mode whose shinglers take dot maps (constructor types 4 and
// 5) has them: its Dotmap slot names a sub-table (the common one holds
// none) with the item each mask names.  Throws SourceError at the entry.
void CheckDalmorDotmaps(const DatabaseSource& source);

}  // namespace dbwrite
