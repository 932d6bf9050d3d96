// Runs of blank rows of one blank plane (a single input plane, or a combined
// set of planes kept by the raster store).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "zemvi_encap/swath_mgr/swathcut/trkrbase.h"

class CBlankElement : public CTrackerElement {
public:
    CBlankElement(std::int32_t pgLoc, std::int32_t rows) : CTrackerElement(pgLoc, 0, rows - 1) {}
    void Grow(std::int32_t rows) { lastIndex += rows; }
};

class CBlankTracker : public CTrackerBase {
public:
    explicit CBlankTracker(int blankId) : blankId_(blankId) {}

    void Set(std::int32_t step) { step_ = step; }
    std::int32_t GetStep() const { return step_; }
    int GetBlankId() const { return blankId_; }

    // Appends n blank rows at pgLoc; a run directly behind the tail grows it.
    // Rows must come in page order; anything else is refused.
    void AddBlank(std::int32_t pgLoc, std::int32_t rows);

    // 1 when a single run covers the whole window.
    int IsBlank(const LineRange& range) const;

    // The run before the first run that reaches pgLoc (the head itself when
    // the head reaches it); null when the list is empty or starts after pgLoc.
    const CBlankElement* FindRunBefore(std::int32_t pgLoc) const;

    std::int32_t GetDataEndBeforeBlank(std::int32_t limit, int& reachedLimit) const;

    // Smart-pass window search: shortens `window` to end before the last
    // suitable blank run within `rows` of its start.
    int FindBlankWindow(LineRange& window, std::int32_t minLength, std::int32_t minGap, std::int32_t rows,
                        int toEnd, std::int32_t limit) const;

    void ClipWindow(const LineRange& in, LineRange& out) const;

    // First data row at or after pgLoc that directly follows a blank run of
    // at least minLength page locations (starting after `after` when given)
    // and at which `hasLineAt` sees a data run begin; -9999 when none.
    std::int32_t FindBlankAfter(std::int32_t pgLoc, std::int32_t minLength, std::optional<std::int32_t> after,
                                const std::function<int(std::int32_t)>& hasLineAt, int& found) const;

    // Takes back the last n rows, which must be exactly pgLoc.. of the tail.
    void RemoveTail(std::int32_t pgLoc, std::int32_t rows);

    // Frees the runs before FindRunBefore(pgLoc).
    void DropBefore(std::int32_t pgLoc);

    const CBlankElement* Head() const { return runs_.Head(); }
    const CBlankElement* Tail() const { return runs_.Tail(); }
    std::uint16_t GetRunCount() const { return runs_.Count(); }
    static const CBlankElement* Next(const CBlankElement* run) { return RunList<CBlankElement>::Next(run); }

private:
    std::int32_t LastRow(const CBlankElement* run) const { return run->GetLastPgLoc(step_); }

    RunList<CBlankElement> runs_;
    int blankId_;
    std::int32_t step_ = 0;
};
