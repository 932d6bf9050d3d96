// Serves one pen group of a kestrin print element: the rows come from the
// shared row choice without a pass modifier (this module has none), and the
// sweep keeps the element's carriage speed as it is, with the return-speed cap
// itself as its return speed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/pengroup.h"
#include "zemvi_encap/swath_mgr/swathcut/penprntr.h"
#include "zemvi_encap/swath_mgr/swathcut/sweep.h"

class CMachineCutter;
class CPrintModeConfig;
class CRasterInputStore;

struct KestrinPenPrinterSetup {
    int plane = 0;
    int mode = SelectNormal;
    std::vector<std::uint32_t> penIds;  // one per pen
    std::int32_t carriageSpeed = 0;
    std::int32_t direction = 0;
    std::int32_t returnSpeedCap = 0;    // the sweep's return speed
    PenGroupSpec spec;
};

class CKestrinPenPrinter {
public:
    static constexpr int kPlanes = 4;          // planes 0..3
    static constexpr int kMaxPens = 4;
    static constexpr int kLastShingleType = 8;

    CKestrinPenPrinter(const KestrinPenPrinterSetup& setup, const CPrintModeConfig* config);

    // False when the group's plane lies outside the four planes or a value
    // the rows are divided or indexed by cannot be used: the element is
    // refused when the machine is built.
    bool Usable() const { return usable_; }

    using Selection = CPenPrinter::Selection;
    // The rows the group prints in this pass; nothing when it does not print.
    bool SelectLines(CRasterInputStore& store, Selection& out) { return rows_.SelectLines(store, out, false); }
    std::unique_ptr<CSweep> MakeSweep(CMachineCutter& cutter, CRasterInputStore& store, const Selection& selection);

    const KestrinPenPrinterSetup& Setup() const { return setup_; }
    std::int32_t GetPartitionsSelected() const { return rows_.GetPartitionsSelected(); }

private:
    KestrinPenPrinterSetup setup_;
    const CPrintModeConfig* config_;
    CPenPrinter rows_;  // chooses the rows only
    std::int32_t rowHeight_ = 0;  // page locations per nozzle row of the plane
    std::int32_t overlapPgLocs_ = 0;
    bool usable_ = false;
};
