// The host's values that lead to one of the compiled-in database's print
// modes (the parts of its NameID), and the database's directory.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "dalmor/db/DalmorDatabases.h"
#include "zemvi_encap/swath_mgr/swathcut/dbdir.h"

// Variant (the new-page flag's place), media, quality and job kind (the pass
// variant).
struct Key {
    int variant, media, quality, kind;
};

inline std::uint32_t NameIdOf(const Key& k) {
    return static_cast<std::uint32_t>(k.variant + 4 * k.media + 28 * k.quality + 140 * k.kind + 1);
}

inline Key KeyOf(std::uint32_t nameId) {
    const int n = static_cast<int>(nameId) - 1;
    return {n % 4, n / 4 % 7, n / 28 % 5, n / 140};
}

inline DatTable CompiledInDirectory() {
    const auto table = OpenDatTable(DalmorDatabase(), DatLayout::Bare);
    if (!table) throw std::logic_error("the compiled-in database has no directory");
    return *table;
}
