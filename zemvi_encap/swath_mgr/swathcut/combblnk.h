// A blank tracker that holds a row only where all its member trackers are
// blank: the raster store's "all planes" and "colour planes" trackers.
#pragma once

#include <cstdint>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/blnktrkr.h"

class CCombinedBlankTracker {
public:
    // Neither the combined tracker nor the members are owned.
    CCombinedBlankTracker(CBlankTracker& combined, std::vector<const CBlankTracker*> members)
        : combined_(combined), members_(std::move(members)) {}

    // 1 when every member is blank over the window.
    int IsBlankInMembers(const LineRange& window) const;

    // Adds the combined rows that became blank in every member now that the
    // members have received rows up to position + lo + span: walks the
    // combined tracker's rows from position + lo - rowStep.
    void Update(std::int32_t step, std::int32_t position, std::int32_t rowStep, std::int32_t lo, std::int32_t span);

    // Adds `rows` rows at pgLoc less the rows that the band of `span` page
    // locations still withholds (they come through Update later).
    void AddTrailing(std::int32_t rows, std::int32_t pgLoc, std::int32_t span);

    // Adds every combined row in [from, to] that all members hold.
    void FillRows(std::int32_t from, std::int32_t to);
    // Takes back, from the end, the combined rows in [from, to].
    void RemoveRows(std::int32_t from, std::int32_t to);

    CBlankTracker& Tracker() const { return combined_; }

private:
    LineRange RowWindow(std::int32_t pgLoc) const;

    CBlankTracker& combined_;
    std::vector<const CBlankTracker*> members_;
};
