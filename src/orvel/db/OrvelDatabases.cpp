/*
 * Looks up the compiled-in databases by number, as spans over linked-in arrays that are not
 * copied; the table of spans is built on the first call.
 */
#include "orvel/db/OrvelDatabases.h"

#include <array>
#include <cstddef>

namespace zemvi_databases {
extern const std::uint8_t kOrvelDatabase1[], kOrvelDatabase2[], kOrvelDatabase3[], kOrvelDatabase4[],
    kOrvelDatabase5[], kOrvelDatabase6[];
extern const std::size_t kOrvelDatabase1Size, kOrvelDatabase2Size, kOrvelDatabase3Size, kOrvelDatabase4Size,
    kOrvelDatabase5Size, kOrvelDatabase6Size;
}  // namespace zemvi_databases

std::span<const std::uint8_t> OrvelDatabase(int number) {
    using namespace zemvi_databases;
    static const std::array<std::span<const std::uint8_t>, 6> databases = {{
        {kOrvelDatabase1, kOrvelDatabase1Size},
        {kOrvelDatabase2, kOrvelDatabase2Size},
        {kOrvelDatabase3, kOrvelDatabase3Size},
        {kOrvelDatabase4, kOrvelDatabase4Size},
        {kOrvelDatabase5, kOrvelDatabase5Size},
        {kOrvelDatabase6, kOrvelDatabase6Size},
    }};
    // Numbers start at 1, so 6 reads index 5. The model table's 0 for an alternate database ends
    // here with an empty span, before the subtraction could turn it into a huge index.
    if (number < 1 || number > static_cast<int>(databases.size())) return {};
    return databases[static_cast<std::size_t>(number - 1)];
}
