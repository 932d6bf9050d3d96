// Runs of data rows of one input plane, with the passes that have printed
// each run and the mask division its first pass used.
#pragma once

#include <cstdint>

#include "zemvi_encap/swath_mgr/swathcut/trkrbase.h"

class CLineTrackerElement : public CTrackerElement {
public:
    static constexpr std::uint8_t kNoDivision = 255;

    CLineTrackerElement(std::int32_t pgLoc, std::int32_t rowIndex) : CTrackerElement(pgLoc, rowIndex, rowIndex) {}

    void AddPass(std::uint8_t newDivision);
    void TakeBackPass();
    // Which row of the mask cycle the run's next rows print with.
    int MaskRow(int divisions, int passesPerRow, int storeValue) const;

    std::uint32_t state = 0;  // 1: swept by a sweep that has been sent
    std::uint16_t passes = 0;
    std::uint8_t division = kNoDivision;
    std::uint8_t moved = 0;
};

class CLineTracker : public CTrackerBase {
public:
    explicit CLineTracker(std::uint8_t plane) : plane_(plane), range_{plane, 0, -1, 1} {}
    ~CLineTracker() override;

    void SetPgLocsPerIR(std::int32_t step) { step_ = step; }
    std::int32_t GetPgLocsPerIR() const;
    void SetDivisions(int divisions) { divisions_ = divisions; }
    int GetDivisions() const { return divisions_; }

    // The smart-pass line set of the plane.
    void SetRange(std::uint8_t plane, std::int32_t first, std::int32_t last, std::int32_t step) {
        range_ = LineRange{plane, first, last, step};
    }
    const LineRange& GetRange() const { return range_; }

    void AddLine(std::int32_t rowIndex, std::int32_t pgLoc);
    void FreeLines(const LineRange& range);

    int HasRunStartingAt(std::int32_t pgLoc) const;
    std::int32_t GetFirstDataPgLoc(int& found) const;
    std::int32_t GetFirstUnsweptPgLoc(int& found) const;
    std::int32_t GetDataAtOrAfter(std::int32_t pgLoc, int& found) const;
    std::int32_t GetRunEnd(std::int32_t pgLoc, int& found) const;
    int IsCovered(const LineRange& range) const override;

    void AlignRuns(const LineRange& range);
    void AddPass(const LineRange& range, std::uint8_t division);
    void MarkSwept(const LineRange& in, LineRange& out, int passes);
    void TakeBackPass(const LineRange& range);

    int GetMaskRow(const LineRange& range, int passesPerRow, int storeValue) const;
    void SetDivisionInRange(const LineRange& range, std::uint8_t division);
    int GetPassesAndMoved(const LineRange& range, int& moved) const;
    void ScalePasses(const LineRange& range, int multiplier, int divisor, int addend);

    const CLineTrackerElement* Head() const { return runs_.Head(); }
    std::uint16_t GetRunCount() const { return runs_.Count(); }
    static const CLineTrackerElement* Next(const CLineTrackerElement* run) {
        return RunList<CLineTrackerElement>::Next(run);
    }
    // The first run the window touches, or null.
    const CLineTrackerElement* FindFirstInRange(const LineRange& range) const;

private:
    static CLineTrackerElement* Next(CLineTrackerElement* run) { return RunList<CLineTrackerElement>::Next(run); }
    std::int32_t LastRow(const CTrackerElement* run) const { return run->GetLastPgLoc(step_); }
    bool IsCoarse(const LineRange& range) const { return range.step > step_; }
    bool OnGrid(const CTrackerElement* run, const LineRange& range) const;
    // A pass over the window prints the run (its rows were split at the end).
    bool InRange(const CTrackerElement* run, const LineRange& range) const;
    // The window touches the run (queries and marks on unsplit runs).
    bool Overlaps(const CTrackerElement* run, const LineRange& range) const;
    template <class Fn>
    void ForEachOverlapping(const LineRange& range, Fn fn);
    // Splits `run` behind row index `index`; the new run inherits its state
    // and passes, or starts afresh.
    void SplitAfter(CLineTrackerElement* run, std::int32_t index, bool inherit);
    // From `from` on, splits the run that has rows on both sides of pgLoc so
    // that its rows from pgLoc on form a run of their own with the same state.
    void SplitAt(CLineTrackerElement* from, std::int32_t pgLoc);

    std::uint8_t plane_;
    LineRange range_;
    std::int32_t step_ = 0;
    int divisions_ = 0;
    RunList<CLineTrackerElement> runs_;
    CLineTrackerElement* sweepCursor_ = nullptr;  // first run not completely swept
    CLineTrackerElement* printCursor_ = nullptr;  // first run the next pass prints
};
