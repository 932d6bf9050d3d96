// Serves one pen group of a print element: chooses the rows the group prints
// in this pass under its nozzle window and builds the sweep for its pens.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/linerng.h"
#include "zemvi_encap/swath_mgr/swathcut/pengroup.h"
#include "zemvi_encap/swath_mgr/swathcut/sweep.h"

class CMachineCutter;
class CModIndex;
class CPrintModeConfig;
class CRasterInputStore;

struct PenPrinterSetup {
    int plane = 0;
    int mode = SelectNormal;
    std::vector<std::uint32_t> penIds;   // one per pen
    std::int32_t carriageSpeed = 0;
    std::int32_t direction = 0;
    PenGroupSpec spec;
    std::int32_t returnSpeedCap = 0;
    std::int32_t value4 = 0;
};

class CPenPrinter {
public:
    static constexpr int kMaxPens = 6;

    CPenPrinter(const PenPrinterSetup& setup, CModIndex* modIndex, const CPrintModeConfig* config);

    // False when a value the printer divides or indexes by cannot be used:
    // such a print element is refused when the machine is built.
    bool Usable() const { return usable_; }

    struct Selection {
        LineRange window;
        std::uint16_t firstNozzle = 0;
        std::uint16_t lastNozzle = 0;
    };
    // The rows the group prints in this pass; nothing when it does not print.
    bool SelectLines(CRasterInputStore& store, Selection& out, bool useModifier);
    std::unique_ptr<CSweep> MakeSweep(CMachineCutter& cutter, CRasterInputStore& store, const Selection& selection,
                                      bool useModifier, std::int32_t speedAddition);
    // Before the page's first sweep the modifier is brought down to a whole
    // row of the coarsest installed plane; then it is turned into rows of
    // this plane.
    void ConvertModifier(const CRasterInputStore& store, std::int32_t& modifier, std::int32_t& remainder) const;

    int GetPlane() const { return setup_.plane; }
    const PenPrinterSetup& Setup() const { return setup_; }
    std::int32_t GetPartitionsSelected() const { return partitions_; }

private:
    PenPrinterSetup setup_;
    CModIndex* modIndex_;
    const CPrintModeConfig* config_;
    std::int32_t native_ = 0;
    std::int32_t rowHeight_ = 0;   // page locations per nozzle row of the plane
    std::int32_t partitions_ = 0;  // selected, with 0 taken from the configuration
    std::int32_t configPartitions_ = 0;
    std::int32_t overlapPgLocs_ = 0;
    bool usable_ = false;
};
