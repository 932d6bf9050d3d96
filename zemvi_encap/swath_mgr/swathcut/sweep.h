// One pass of the printhead as the state machine decides it: the pens that
// fire, the rows each prints, the mask division, speed, direction and
// position.  Building a sweep with marking on counts its passes in the
// raster store and takes the rows it finishes as its windows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/dotmprec.h"
#include "zemvi_encap/swath_mgr/swathcut/linerng.h"
#include "zemvi_encap/swath_mgr/swathcut/penmask.h"
#include "zemvi_encap/swath_mgr/swathcut/plnmask.h"

class CPrintModeConfig;
class CRasterInputStore;

struct SweepPen {
    static constexpr std::uint32_t kNoSelector = 8;

    std::uint32_t penId = 0;
    std::int16_t firingResolution = 0;
    std::uint32_t firstNozzle = 0;
    std::uint32_t lastNozzle = 0;
    LineRange range{};
    std::uint32_t shingleSelector = kNoSelector;
    PenMaskRecord* maskRecord = nullptr;  // owned by the sweep that holds the pen
    // The three-pen module's mask and dot map, in place of maskRecord; also
    // owned by the sweep.
    const PlaneMaskRecord* planeMask = nullptr;
    const DotmapRecord* dotmap = nullptr;
    std::uint32_t partitions = 0;
    std::uint32_t maskValue = 0;  // nozzle-row offset added to the attached mask's first row
    std::int32_t division = -1;   // -1: taken from the store when the sweep is built
};

struct SweepInfo {
    static constexpr int kMaxPens = 28;

    std::uint32_t carriageSpeed = 20;
    std::uint32_t returnSpeed = 0;
    std::uint32_t direction = 2;
    std::int32_t position = 0;
    std::uint32_t penCount = 0;
    std::int32_t penKind = 0;  // the three-pen module's pen group of the sweep
    std::array<const SweepPen*, kMaxPens> pens{};
    std::int16_t flag = 0;
    std::array<std::int32_t, 4> values{};  // sweep pair, sweep value, value4
};

// What a sweep asks of the swath cutter that makes it.
class CSweepSource {
public:
    virtual ~CSweepSource() = default;
    virtual CRasterInputStore* GetStore() = 0;
    // The pass count of the shingle selector's first shingle object.
    virtual int GetPlaneShingleField(std::uint32_t selector) = 0;
    virtual std::int32_t GetSweepValue() const = 0;
    virtual void GetSweepPair(std::int32_t& first, std::int32_t& second) const = 0;
    // A step could not make its sweeps whole, whose rows the store already
    // counts as swept: the page cannot be printed as the mode says.
    virtual void ReportUnprintable() {}
};

struct SweepMotion {
    std::uint32_t carriageSpeed = 20;
    std::uint32_t returnSpeed = 0;
    std::uint32_t direction = 2;
    std::int32_t position = 0;
    std::int32_t penKind = 0;
};

using SweepPens = std::vector<std::unique_ptr<SweepPen>>;

class CSweep {
public:
    static constexpr int kMaxPlanes = 6;

    // Builds a sweep over `pens`; penIds and planes name the delete set of
    // each pen.  Null, with the pens gone, when the module's sweeps cannot
    // hold that many pens or a pen is not on an input plane.
    static std::unique_ptr<CSweep> Create(CSweepSource& cutter, const SweepMotion& motion, SweepPens pens,
                                          const CPrintModeConfig* config, std::span<const std::uint32_t> penIds,
                                          std::span<const std::uint8_t> planes, int markLines, std::int32_t overlap,
                                          std::int16_t flag, std::int32_t value4);

    // One sweep out of several, in the given order: their pens, then their
    // windows.  The parts give up their pens and are released; null, and the
    // page reported unprintable, when the pens do not fit one sweep.
    static std::unique_ptr<CSweep> Merge(CSweepSource& cutter, std::span<CSweep* const> parts,
                                         const SweepMotion& motion, const CPrintModeConfig* config,
                                         std::int16_t flag, std::int32_t value4);

    ~CSweep() { Release(); }
    CSweep(const CSweep&) = delete;
    CSweep& operator=(const CSweep&) = delete;

    void GetInfo(SweepInfo& info) const;
    std::uint32_t GetPenId(int pen) const;
    std::uint32_t GetPenShingleSelector(int pen) const;
    std::uint32_t FindPenShingleSelector(std::uint32_t penId) const;

    // A new record for pen i; the sweep keeps it.  The second form attaches a
    // record this sweep already holds to one more pen.
    void AttachPenMask(int pen, std::unique_ptr<PenMaskRecord> record);
    void AttachPenMask(int pen, PenMaskRecord& record);
    void AttachPenMask(int pen, std::unique_ptr<PlaneMaskRecord> record);
    void AttachDotmapRecord(int pen, std::unique_ptr<DotmapRecord> record);

    int GetRangeCount() const { return rangeCount_; }
    int GetPenCount() const { return static_cast<int>(pens_.size()); }
    std::span<const LineRange> GetRanges() const { return {ranges_.data(), static_cast<std::size_t>(rangeCount_)}; }
    void SetRanges(std::span<const LineRange> ranges);
    // Hands the pens to the caller (for a merge); the sweep keeps none.
    SweepPens DisownPens();

    const SweepPen* GetDeleteSet(int index, LineRange& out, std::int32_t& division) const;
    int HasNearbyData(std::int32_t margin) const;

    // Frees the windows, masks and pens; the destructor does it too.
    void Release();

    std::int32_t GetOverlap() const { return overlap_; }

private:
    CSweep(CSweepSource& cutter, const SweepMotion& motion, SweepPens pens, const CPrintModeConfig* config,
           std::span<const std::uint32_t> penIds, std::span<const std::uint8_t> planes, std::int32_t overlap,
           std::int16_t flag, std::int32_t value4);
    void Build(int markLines);
    void DetachMasks();
    void MatchDivisions();
    void MarkSweptLines();
    void AddOverlapPasses(const LineRange& window, std::int32_t division, int repeats);

    CSweepSource& cutter_;
    CRasterInputStore& store_;
    const CPrintModeConfig* config_;
    int rangeCount_ = 0;
    std::array<LineRange, kMaxPlanes> ranges_{};
    std::array<int, kMaxPlanes> firstPenOfRange_{};
    std::vector<std::uint32_t> penIds_;
    std::vector<std::uint8_t> planes_;
    SweepMotion motion_;
    SweepPens pens_;
    std::vector<std::unique_ptr<PenMaskRecord>> masks_;
    std::vector<std::unique_ptr<PlaneMaskRecord>> planeMasks_;
    std::vector<std::unique_ptr<DotmapRecord>> dotmaps_;
    std::int16_t flag_;
    std::array<std::int32_t, 2> sweepPair_{};
    std::int32_t sweepValue_ = 0;
    std::int32_t value4_;
    std::int32_t overlap_;
};
