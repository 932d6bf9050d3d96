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

    // The members have just received `step` page locations at their own
    // offset + position, the lowest offset being lo and the highest lo + span:
    // every member now holds the rows [position + lo, position + lo + step)
    // that it lacked before, and each combined row there is added when all
    // members are blank over it.  Rows from position + lo + span on came in
    // this call in every member; when the call was blank in all of them they
    // are added at once without asking the members.
    void Update(std::int32_t position, std::int32_t lo, std::int32_t span, std::int32_t step, bool blankInAll);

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
