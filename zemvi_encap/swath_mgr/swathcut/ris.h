// The engine's record of the page as it arrives: per input plane the rows
// with data (line trackers) and the blank rows (blank trackers, also
// combined over planes), each plane's offset on the page, the passes printed
// so far, and where each plane's first nozzle stands.  This is the store of
// every module: the three-pen store's black and photo pen offsets are its
// plane offsets, and its half rows and other differences are store rules of
// the module's profile.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "zemvi_encap/swath_mgr/swathcut/blnktrkr.h"
#include "zemvi_encap/swath_mgr/swathcut/combblnk.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"
#include "zemvi_encap/swath_mgr/swathcut/linetrkr.h"
#include "zemvi_encap/swath_mgr/swathcut/storinfo.h"

class CPrintModeConfig;

// Blank trackers: the combined ones first, then one per input plane; one
// more id is kept free after the planes.
enum BlankPlaneId : int { BlankAll = 0, BlankK = 1, BlankColor = 2, BlankFirstColourPlane = 3 };

class CRasterInputStore {
public:
    static constexpr int kMaxPlanes = 6;
    static constexpr int kMaxBlankTrackers = kMaxPlanes + 3;
    static constexpr int kGeometryValues = 8;
    static constexpr std::int32_t kNoData = -9999;
    static constexpr std::int32_t kNothingPrinted = -100;

    // The six-plane and four-plane stores; the profile says which.
    CRasterInputStore(const CPrintModeConfig* config, const EngineProfile& profile);
    ~CRasterInputStore();
    CRasterInputStore(const CRasterInputStore&) = delete;
    CRasterInputStore& operator=(const CRasterInputStore&) = delete;

    // --- set-up, in the order the cutter calls it ---
    // Horizontal and vertical resolution, vertical extent, horizontal extent,
    // the two horizontal edges, the top and the bottom edge.
    void SetPageGeometry(std::span<const std::int32_t, kGeometryValues> geometry);
    std::int32_t SubtractTopMargin(std::int32_t pgLoc) const;
    void SetPosition(std::int32_t pgLoc);
    void SetPlaneOffsets(std::span<const std::int32_t> offsets);
    // The map is not copied: it belongs to the selected raster format.  A map
    // the store cannot walk is refused (false).
    bool SetPlaneMap(std::uint8_t count, const std::uint8_t* map, std::int32_t baseResolution,
                     std::int32_t nativeResolution);
    bool Configure(const RasterStoreInfo* info);

    // --- input ---
    // values[i] belongs to the i-th plane-map entry of this row time: 0 is a
    // blank row, anything else data (and the first row index of a new run).
    void AddRaster(const void* raster, std::span<const std::uint16_t> values);
    void SkipBlankRasters(std::int32_t rows);
    void SetEndOfPage(int flag);
    void FreeLines(int plane, const LineRange& range);
    // Rows a window has passed over unprinted are freed all the same, so that
    // the machine goes on; the page they belong to cannot print whole.
    void DropPassedOver(int plane, const LineRange& range);
    bool DroppedUnprinted() const { return droppedUnprinted_; }

    // --- queries and marks ---
    std::int32_t GetPgLocsPerIR(int plane) const;
    std::int32_t GetLastUsablePgLoc() const { return lastUsablePgLoc_; }
    std::int32_t GetFilledPgLoc() const;
    std::int32_t GetFirstDataPgLoc(int plane, int& found) const;
    std::int32_t GetFirstDataPgLocAny(int& found) const;
    std::int32_t GetFirstUnsweptPgLoc(int plane, int& found) const;
    std::int32_t GetDataAtOrAfter(int plane, std::int32_t pgLoc, int& found) const;
    std::int32_t GetRunEnd(int plane, std::int32_t pgLoc) const;
    int HasLineAt(int plane, std::int32_t pgLoc) const;
    int IsRangeCovered(const LineRange& range) const;
    int IsBlankCombined(int blankId, const LineRange& range) const;
    std::int32_t GetDataEndBeforeBlank(int plane) const;
    std::int32_t GetBlankRunStart(std::int32_t pgLoc) const;
    std::int32_t FindBlankAfter(int plane, int blankId, std::int32_t minLength, std::int32_t pgLoc, int& found,
                                int nozzle) const;
    int FindBlankWindow(LineRange& window, std::int32_t minLength, std::int32_t minGap, std::int32_t rows,
                        int blankId, int clipId) const;
    int HasDataOutsideWindows(std::span<const LineRange> windows, std::int32_t margin) const;
    std::int32_t GetBufferedDistance() const;
    int ContainsPageEnd(const LineRange& range) const;
    int IsEndOfPage() const { return endOfPage_; }
    void SetLastPrintedPgLoc(std::int32_t pgLoc);
    std::int32_t GetLastPrintedPgLoc() const { return lastPrintedPgLoc_; }
    int HasPrinted() const { return lastPrintedPgLoc_ != kNothingPrinted ? 1 : 0; }
    void SetLookAheadLimit(std::int32_t pgLoc) { lookAheadLimit_ = pgLoc; }
    void SetPlaneRange(int plane, std::int32_t first, std::int32_t last, std::int32_t step);
    LineRange GetPlaneRange(int plane) const;
    void AddPass(const LineRange& range, int division);
    void TakeBackPass(const LineRange& range);
    void MarkSwept(const LineRange& in, LineRange& out, int passes);
    int GetDivisionForRange(const LineRange& range, int passesPerRow) const;
    // The division the windows now share, or kDivisionsKept when each keeps
    // its own.
    static constexpr int kDivisionsKept = -1;
    int SetDivision(int count, std::span<const LineRange> ranges, std::span<const int> divisions);
    void ScalePasses(const LineRange& range, int multiplier, int divisor, int addend);
    void SetStoreValue(std::int32_t value) { storeValue_ = value; }
    void Advance(std::int32_t pgLocs);
    std::int32_t GetAdvanceCounter(int plane) const;
    void SetAdvanceCounters(std::span<const std::int32_t> counters);
    std::int32_t GetNozzlePgLoc(int nozzle, int plane) const;

    // --- plane ids ---
    int BlankIdOfPlane(int plane) const;
    int PlaneOfBlankId(int blankId) const;
    int PlaneCount() const { return planes_; }
    int AllPlanes() const { return profile_.planeAll; }
    int AllColourPlanes() const { return profile_.planeAllColour; }

    // For the sweep and for tests.
    const CPrintModeConfig* GetConfig() const { return config_; }
    const EngineProfile& Profile() const { return profile_; }
    std::int32_t GetPosition() const { return position_; }
    std::int32_t GetRowStep() const { return rowStep_; }
    std::int32_t GetNativeResolution() const { return nativeRes_; }
    int IsPresent(int plane) const { return IsPlane(plane) ? present_[static_cast<std::size_t>(plane)] : 0; }
    std::int32_t GetPlaneOffset(int plane) const { return IsPlane(plane) ? offsets_[static_cast<std::size_t>(plane)] : 0; }
    const CLineTracker* GetLineTracker(int plane) const { return IsPlane(plane) ? Lines(plane) : nullptr; }
    const CBlankTracker* GetBlankTracker(int blankId) const;

private:
    bool IsPlane(int plane) const { return plane >= 0 && plane < planes_; }
    bool IsColourPlane(int plane) const { return plane >= 1 && plane < planes_; }
    CLineTracker* Lines(int plane) const { return lines_[static_cast<std::size_t>(plane)].get(); }
    CBlankTracker* Blanks(int blankId) const { return blanks_[static_cast<std::size_t>(blankId)].get(); }
    CBlankTracker* OwnBlanks(int plane) const { return Blanks(BlankIdOfPlane(plane)); }
    // Trackers a plane id stands for: one plane, all planes or the colour ones.
    template <class Fn>
    void ForPlanes(int plane, Fn fn) const;

    template <class Get>
    std::int32_t MinOver(int plane, int& found, Get get) const;
    void StartPageIfNeeded();
    void SkipRows(std::int32_t rows);
    bool AcceptsRows() const;
    void UpdateCombined(bool colourData, bool blackData, std::int32_t span);
    void FillEndOfPageBlanks(bool add);

    const CPrintModeConfig* config_;
    const EngineProfile& profile_;
    int planes_;

    std::uint8_t mapCount_ = 0;
    const std::uint8_t* planeMap_ = nullptr;
    std::uint8_t mapCursor_ = 0;
    int configured_ = 0;
    int endOfPage_ = 0;
    bool started_ = false;
    bool pageEnded_ = false;  // where the page end is final
    std::array<std::uint16_t, kMaxPlanes> present_{};
    std::array<std::unique_ptr<CLineTracker>, kMaxPlanes> lines_;
    std::array<std::unique_ptr<CBlankTracker>, kMaxBlankTrackers> blanks_;
    std::unique_ptr<CCombinedBlankTracker> colourBlank_;
    std::unique_ptr<CCombinedBlankTracker> allBlank_;
    std::array<std::int32_t, kMaxPlanes> advanceCounters_{};
    std::int32_t position_ = 0;
    std::int32_t nativeRes_ = 0;
    std::int32_t rowStep_ = 0;
    std::int32_t lookAheadLimit_ = 0;
    std::array<std::int32_t, kGeometryValues> geometry_{};
    std::int32_t lastUsablePgLoc_ = -1;
    std::int32_t lastPrintedPgLoc_ = kNothingPrinted;
    std::array<std::int32_t, kMaxPlanes> offsets_{};
    // Lowest and highest offset over the colour planes and over all planes;
    // kept with the offsets because every row reads them.
    struct OffsetBand {
        std::int32_t lo = 0;
        std::int32_t hi = 0;
    };
    OffsetBand colourBand_;
    OffsetBand allBand_;
    std::int32_t storeValue_ = 1;
    bool droppedUnprinted_ = false;
};
