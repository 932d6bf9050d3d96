/*
 * Counts the rows of a window, giving 0 for an empty window or a step that is not positive.
 */
#include "zemvi_encap/swath_mgr/swathcut/linerng.h"

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

std::int32_t LineRange::GetCount() const {
    if (last < first) return 0;
    if (step <= 0) {
        ZASSERT(false, 0, "LineRange step must be positive");
        return 0;
    }
    // Widened to 64 bits so that the subtraction cannot overflow. Rows 0..9 with step 4 give (10 +
    // 3) / 4 = 3: rows 0, 4 and 8.
    const std::int64_t span = std::int64_t{last} - first + 1;
    return static_cast<std::int32_t>((span + step - 1) / step);
}
