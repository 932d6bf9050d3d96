/*
 * Wraps the database array and its size, both defined elsewhere, in a read-only span without
 * copying.
 */
#include "dalmor/db/DalmorDatabases.h"

#include <cstddef>

namespace zemvi_databases {
extern const std::uint8_t kDalmorDatabase[];
extern const std::size_t kDalmorDatabaseSize;
}  // namespace zemvi_databases

std::span<const std::uint8_t> DalmorDatabase() {
    return {zemvi_databases::kDalmorDatabase, zemvi_databases::kDalmorDatabaseSize};
}
