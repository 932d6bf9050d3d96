// The three-pen module's shingle objects in the print-mode factory: shingle
// selectors 1 to 8 each get one object (1, 4, 5, 8) or one per plane of a
// three-plane pen (2, 3, 6, 7), built from the selector's Shingler record
// into slot selector - 1.  Each new sweep's pens then take the current-pass
// mask of the object built for their plane, and for the dot-map selectors
// (constructor types 4 and 5) the dot map the object names; that object
// moves on one pass.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "dalmor/DalmorPlaneShingler.h"
#include "zemvi_encap/swath_mgr/swathcut/dotmap.h"
#include "zemvi_encap/swath_mgr/swathcut/dotmprec.h"
#include "zemvi_encap/swath_mgr/swathcut/shngset.h"

class DalmorShinglerFactory : public CShinglerSet {
public:
    static constexpr int kSelectors = 9;  // 1..8; place 0 stays empty
    static constexpr int kObjects = 3;
    static constexpr int kSlots = 8;

    static std::unique_ptr<CShinglerSet> Make();

    // Reads the chosen print mode's dot maps and Shingler records (the
    // configuration's sixth and second resource names) and builds every
    // selector.
    bool Build(CPrintModeConfig& config) override;
    void AttachShingles(CSweep& sweep) override { SetupPenMasks(sweep); }
    void SetPass(std::uint32_t selector, std::uint32_t pass) override;
    int GetPlaneShingleField(std::uint32_t selector) const override;

    // Selectors 1 to 8 into slots 0 to 7; false at the first refused record.
    // The dot maps, where given, stay with the factory.
    bool BuildFirmwareShinglers(const DalmorShingleSelectorDescriptor& selectors,
                                std::unique_ptr<CDotmapDescriptor> dotmaps);
    // False when the record is refused, or a dot-map selector names a dot map
    // the print mode does not have.
    bool BuildPlaneShinglers(const DalmorShingleSelectorDescriptor& selectors, int selector, int slot);
    // Every pen takes the current-pass mask of its selector's object for its
    // plane (pen id), which moves on one pass; pens whose selector has no
    // such object, or whose object has no masks, get none.
    void SetupPenMasks(CSweep& sweep);

    // Object i of the selector; null when there is none.
    DalmorPlaneShingler* GetObject(int selector, int i) const;
    int GetHighestSlot() const { return highestSlot_; }
    std::uint16_t GetSlotPassCount(int slot) const;

private:
    DbView DotmapData(std::uint32_t item) const;
    bool DotmapUsable(std::uint32_t item) const;
    std::unique_ptr<DotmapRecord> MakeDotmapRecord(std::uint32_t item) const;
    DalmorPlaneShingler* FindObject(int selector, std::uint32_t penColour) const;

    std::array<std::array<std::unique_ptr<DalmorPlaneShingler>, kObjects>, kSelectors> objects_{};
    std::unique_ptr<CDotmapDescriptor> dotmaps_;
    std::array<std::uint16_t, kSlots> passCounts_{};
    int highestSlot_ = 0;
};
