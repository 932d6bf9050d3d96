// Kestrin's firmware shinglers in the print-mode factory (its shingler set):
// shingle selectors 1 to 8 each get a fixed place (one shingler for 1, 3, 4, 6 and 7, a list of
// ten for 2, 5 and 8), built from the selector's Shingler record into mask
// slot selector - 1.  Each new sweep's pens then take the current mask of the
// shingler serving their pen id, which moves on one pass.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "kestrin/KestrinShingleSelectorDescriptor.h"
#include "zemvi_encap/swath_mgr/swathcut/fwshingl.h"
#include "zemvi_encap/swath_mgr/swathcut/shngset.h"

class CSweep;

class KestrinShinglerFactory : public CShinglerSet {
public:
    static constexpr int kSlots = 10;          // slots 8 and 9 are never built
    static constexpr int kMasksPerSlot = 10;
    static constexpr int kSelectors = 9;       // places 1..8; 9 reads place 1
    static constexpr std::uint32_t kShinglerKind = 1;
    static constexpr std::uint32_t kNoSelector = 10;  // a pen that takes no mask

    static bool IsListSelector(int selector) { return selector == 2 || selector == 5 || selector == 8; }

    // Builds selector `selector` into `slot`.  A missing record builds
    // nothing; false when the record is refused or a mask cannot be made, or
    // a one-place selector has more than one entry: the print mode cannot be
    // printed.
    bool BuildFirmwareShingler(const KestrinShingleSelectorDescriptor& selectors, int selector, int slot,
                               NeddTables deadNozzleTables, bool replacementOff);
    // Selectors 1 to 8 into slots 0 to 7; stops at the first refusal.
    bool BuildFirmwareShinglers(const KestrinShingleSelectorDescriptor& selectors, NeddTables deadNozzleTables,
                                bool replacementOff);

    // Every pen of the sweep takes the current-pass mask of its selector's
    // shingler for its pen id; that shingler moves on one pass.  Pens whose
    // selector has no such shingler get no mask.
    void SelectPenShinglers(CSweep& sweep);

    // Selectors 1..8 ("Invalid Shingle Selector" otherwise); every shingler
    // of a list selector.
    void SetPass(std::uint32_t selector, std::uint32_t pass) override;
    // The pass count of the place's first shingler (selector 9 reads place
    // 1); 1 when there is none, so callers never divide by 0.
    int GetPlaneShingleField(std::uint32_t selector) const override;

    // The shingler at `position` of the selector's place; null when empty.
    CFirmwareShingler* GetShingler(int selector, int position) const;
    // Masks of a constructor-type 4 or 5 selector, which no shingler holds.
    const std::vector<MaskDescriptor>* GetSlotMasks(int slot, int entry) const;
    int GetHighWaterMark() const { return highWater_; }
    std::uint16_t GetSlotPassCount(int slot) const;

    // Frees every place and slot.
    void Clear();

    // The shingler set of the print-mode factory: Shingler records by the
    // name "_Shingler" of the chosen print mode, with the configuration's
    // dead-nozzle tables and replacement switch.
    bool Build(CPrintModeConfig& config) override;
    bool Build(DatFileSet* files, NeddTables deadNozzleTables, bool replacementOff);
    void AttachShingles(CSweep& sweep) override { SelectPenShinglers(sweep); }

private:
    using Place = std::array<std::unique_ptr<CFirmwareShingler>, kMasksPerSlot>;

    // The shingler serving `penId` among the selector's place; null if none.
    CFirmwareShingler* FindShingler(int selector, std::uint32_t penId) const;

    // Generated masks of the descriptor stay with the shinglers built.
    std::unique_ptr<KestrinShingleSelectorDescriptor> selectors_;
    std::array<Place, kSelectors> places_{};  // by selector; index 0 unused
    std::array<std::array<std::vector<MaskDescriptor>, kMasksPerSlot>, kSlots> slotMasks_{};
    std::array<std::uint16_t, kSlots> passCounts_{};
    int highWater_ = 0;
};
