/*
 * Searches separately for the advance that black and colour need, with -1 standing for no result,
 * and merges the two into one move. The merged value is then held back by the kept nozzle, if
 * there is one, and raised to 0 before the store moves.
 */
#include "zemvi_encap/swath_mgr/swathcut/advuntil.h"

#include <algorithm>

#include "zemvi_encap/swath_mgr/swathcut/advsrch.h"
#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/ris.h"

CAdvanceUntilElement::CAdvanceUntilElement(const std::array<std::int32_t, 7>& p, std::int32_t keepNozzle)
    : p_(p), keepNozzle_(keepNozzle) {
    ZASSERT(p_[0] != 0 || p_[3] != 0, 0, "Need K or C pen specified");
}

std::unique_ptr<CSweep> CAdvanceUntilElement::Execute(CMachineCutter&, CRasterInputStore& store, int& status) {
    status = GetStatus();
    // A side takes part only when its flag is exactly 1.
    const bool black = p_[0] == 1;
    const bool colour = p_[3] == 1;
    ZASSERT(black || colour, 0, "Need K or CMY Specified for AdvanceUntil");
    auto side = [&](int plane, int first, int last, bool other, const char* message) {
        int found = 0;
        const std::int32_t t = store.GetFirstDataPgLoc(plane, found);
        // A plane without data is acceptable only while the other side is also being advanced for,
        // as that side can still supply the move.
        if (found == 0) {
            ZASSERT(other, 0, message);
            return std::int32_t{-1};
        }
        return AdvanceWindowSearch(store, t, first, last, p_[6]).value_or(-1);
    };
    const std::int32_t k = black ? side(0, p_[1], p_[2], colour, "Better also be advancing for the color planes!") : -1;
    const std::int32_t c = colour ? side(store.AllColourPlanes(), p_[4], p_[5], black,
                                         "Better also be advancing for the Black planes!")
                                  : -1;
    // A side that is off or has no result leaves the choice to the other. When both have one, the
    // smaller wins, so 40 for black and 24 for colour move the paper by 24.
    std::int32_t advance = !black ? c : !colour ? k : k < 0 ? c : c < 0 ? k : std::min(k, c);
    // At the page end a missing result is normal, and 0 keeps the check below from firing.
    if (advance < 0 && store.IsEndOfPage() != 0) advance = 0;
    // No row can be brought under the window: the pens stay rather than move
    // back up the page.
    if (keepNozzle_ == 0) {
        ZASSERT(advance >= 0, 0, "Invalid resulting advance amount");
    } else {
        // Nor when the kept nozzle has already passed the page's last row.
        advance = std::min(advance, store.GetLastUsablePgLoc() - store.GetNozzlePgLoc(keepNozzle_, 0));
    }
    // Turns a remaining -1, or a negative distance from the kept nozzle, into no move.
    store.Advance(std::max(advance, 0));
    return nullptr;
}
