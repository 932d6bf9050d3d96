/*
 * Wraps two linked-in byte arrays in spans without copying them; the sizes come as separate
 * constants because an array declared without a bound has no size here.
 */
#include "kestrin/db/KestrinDatabases.h"

#include <cstddef>

namespace zemvi_databases {
extern const std::uint8_t kKestrinPrimaryDatabase[], kKestrinAlternateDatabase[];
extern const std::size_t kKestrinPrimaryDatabaseSize, kKestrinAlternateDatabaseSize;
}  // namespace zemvi_databases

std::span<const std::uint8_t> KestrinDatabase(int which) {
    using namespace zemvi_databases;
    switch (which) {
    case 1: return {kKestrinPrimaryDatabase, kKestrinPrimaryDatabaseSize};
    case 2: return {kKestrinAlternateDatabase, kKestrinAlternateDatabaseSize};
    default: return {};
    }
}
