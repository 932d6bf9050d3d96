// Serves one of the three pens (black, colour or photo) of a print element:
// chooses the rows the pen group prints in this pass under its nozzle window,
// shifted by a whole number of nozzles where the element asks, and builds the
// sweep for its pens.  Windows never reach past the page's last usable row.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/linerng.h"
#include "zemvi_encap/swath_mgr/swathcut/pengroup.h"
#include "zemvi_encap/swath_mgr/swathcut/sweep.h"

class CMachineCutter;
class CPrintModeConfig;
class CRasterInputStore;

// The pen kind of a group, as sweeps carry it.
enum DalmorPenKind : int { BlackPen = 0, ColourPen = 1, PhotoPen = 4 };

struct DalmorPenPrinterSetup {
    int plane = 0;                      // store plane: 0 black, 1 colour, 2 photo
    int penKind = BlackPen;
    int mode = SelectNormal;
    std::vector<std::uint32_t> penIds;  // one per pen
    std::int32_t carriageSpeed = 0;
    std::int32_t returnSpeedCap = 0;    // the sweep's return speed
    std::int32_t direction = 0;
    PenGroupSpec spec;
};

class CDalmorPenPrinter {
public:
    static constexpr int kMaxPens = 3;
    static constexpr int kNozzles = 416;
    static constexpr int kSpeedLimit = 81;  // carriage speeds stay below it

    CDalmorPenPrinter(const DalmorPenPrinterSetup& setup, const CPrintModeConfig* config);

    // False when the record asks for what the heads cannot do (nozzles past
    // the pen, speeds or directions the carriage does not have, a firing or
    // nozzle pitch the native resolution does not divide): the element is
    // refused when the machine is built.
    bool Usable() const { return usable_; }

    struct Selection {
        LineRange window;
        std::uint16_t firstNozzle = 0;
        std::uint16_t lastNozzle = 0;
        std::int32_t shift = 0;  // nozzles the window was moved down the pen
    };
    // The rows the group prints in this pass with its window `shift` nozzles
    // lower; nothing when it does not print.
    bool SelectLines(CRasterInputStore& store, Selection& out, std::int32_t shift);
    std::unique_ptr<CSweep> MakeSweep(CMachineCutter& cutter, CRasterInputStore& store, const Selection& selection);

    const DalmorPenPrinterSetup& Setup() const { return setup_; }
    std::int32_t GetPgLocsPerIR() const { return rowHeight_; }
    std::int32_t GetPartitionsSelected() const { return partitions_; }

private:
    DalmorPenPrinterSetup setup_;
    const CPrintModeConfig* config_;
    std::int32_t rowHeight_ = 0;   // page locations per nozzle row of the pen
    std::int32_t partitions_ = 0;  // selected, with 0 taken from the configuration
    std::int32_t configPartitions_ = 0;
    std::int32_t overlapPgLocs_ = 0;
    bool usable_ = false;
};
