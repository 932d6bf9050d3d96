/*
 * Builds one place of shinglers per selector from its checked record, then lends their masks to
 * the pens of each sweep. Build makes the descriptor and runs BuildFirmwareShinglers, which clears
 * old state and sends selectors 1 to 8 through BuildFirmwareShingler; there a slot's masks are
 * made first and, for constructor type 1, moved into shinglers. SelectPenShinglers then reads the
 * places and steps the passes on, while SetPass moves a whole place to a given pass. Both report a
 * failed check on a place that was never filled, so building comes first.
 */
#include "kestrin/KestrinShinglerFactory.h"

#include <algorithm>
#include <array>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/sweep.h"

namespace {

using L = KestrinShinglerLayout;

constexpr std::uint8_t kDefaultPenId = 4;

}  // namespace

// Leaves selectors_ alone: BuildFirmwareShinglers calls this first and then goes on reading the
// descriptor, which Build keeps there.
void KestrinShinglerFactory::Clear() {
    for (Place& place : places_) {
        for (auto& shingler : place) shingler.reset();
    }
    for (auto& slot : slotMasks_) {
        for (auto& masks : slot) masks.clear();
    }
    passCounts_.fill(0);
    highWater_ = 0;
}

bool KestrinShinglerFactory::BuildFirmwareShingler(const KestrinShingleSelectorDescriptor& selectors, int selector,
                                                   int slot, NeddTables deadNozzleTables, bool replacementOff) {
    if (selector < 1 || selector >= kSelectors || slot < 0 || slot >= kSlots) return false;
    // Raised before the record is looked at, so it counts slots tried, not slots filled: a full
    // build gives 7 even if selector 8 has no record.
    highWater_ = std::max(highWater_, slot);
    const auto slotIndex = static_cast<std::size_t>(slot);
    // Slot and place are emptied before the record is read, so a rebuild that finds nothing or
    // fails cannot leave the previous masks in use.
    for (auto& masks : slotMasks_[slotIndex]) masks.clear();
    Place& place = places_[static_cast<std::size_t>(selector)];
    for (auto& shingler : place) shingler.reset();
    std::array<std::uint8_t, kMasksPerSlot> penIds{};
    penIds.fill(kDefaultPenId);
    passCounts_[slotIndex] = 0;
    // A selector without a record, or with a record that builds nothing,
    // leaves its place empty: its pens get no mask.
    if (selectors.IsRefused(selector)) return false;
    // The view is empty for absent and refused records alike, so IsRefused has to be asked first;
    // the other way round a refused record would pass as a missing one and return true.
    if (selectors.GetCheckedShingler(selector).Empty()) return true;
    const std::uint32_t type = selectors.GetConstructorType(selector);
    if (type == L::kNone) return true;
    const int entries = selectors.GetEntryCount(selector);
    // The slot holds ten entries' masks; a one-place selector one shingler.
    const int capacity = IsListSelector(selector) || type != L::kShinglers ? kMasksPerSlot : 1;
    // Selector 3 with type 1 and two entries has capacity 1 and fails; with type 4 it may have up
    // to ten. The limit also keeps the indexes into masks and penIds in range.
    ZASSERT(entries <= capacity, 0, "Too many masks per plane");
    if (entries > capacity) return false;
    passCounts_[slotIndex] = selectors.GetPassCount(selector);
    std::array<std::vector<MaskDescriptor>, kMasksPerSlot>& masks = slotMasks_[slotIndex];
    for (int i = 0; i < entries; ++i) {
        penIds[static_cast<std::size_t>(i)] = selectors.GetEntryPenId(selector, i);
        auto built = selectors.BuildMaskDescriptors(selector, i, deadNozzleTables, replacementOff);
        // Masks of earlier entries and the pass count stay in the slot on this return;
        // BuildFirmwareShinglers clears them.
        if (!built) return false;
        masks[static_cast<std::size_t>(i)] = std::move(*built);
    }
    if (type != L::kShinglers) return true;  // types 4 and 5: masks, no shingler
    // A second loop, so that no shingler exists until every entry has its masks: a failure at the
    // last entry leaves the place empty.
    for (int j = 0; j < entries; ++j) {
        const std::uint8_t pen = penIds[static_cast<std::size_t>(j)];
        std::vector<MaskDescriptor>& passes = masks[static_cast<std::size_t>(j)];
        ShinglerValues v;
        v.headerValue10 = selectors.GetHeaderValue10(selector);
        v.penId = pen;
        v.kind = kShinglerKind;
        v.maskResolution = selectors.GetMaskResolution(selector);
        v.secondMaskResolution = selectors.GetSecondMaskResolution(selector);
        // Entry values are looked up by pen id, not by position. If two entries name the same pen,
        // both shinglers take the values of the first, though each keeps the masks of its own
        // position.
        v.subSweeps = static_cast<std::int16_t>(selectors.GetSubSweepCount(selector, pen));
        v.entryValueA = selectors.GetValueA(selector, pen);
        v.rowShift = selectors.GetEntryValue10(selector, pen);
        v.levelCount = selectors.GetEntryByte4(selector, pen);
        v.secondLevelCount = selectors.GetMaskType(selector, pen);
        v.headerValue22 = selectors.GetHeaderValue22(selector);
        // Has to be worked out before the masks are moved away below. An entry without passes has
        // no front mask to measure, hence the 0.
        v.packedMaskSize = passes.empty() ? 0 : selectors.GetPackedMaskSize(selector, pen, passes.front());
        v.entryValueD = static_cast<std::int16_t>(selectors.GetAlignmentUnit(selector, pen));
        // The shingler owns its masks from here on.
        place[static_cast<std::size_t>(j)] = std::make_unique<CFirmwareShingler>(std::move(passes), v);
        // Makes the slot's list certainly empty after the move, so GetSlotMasks shows masks only
        // where no shingler took them.
        passes.clear();
    }
    return true;
}

bool KestrinShinglerFactory::BuildFirmwareShinglers(const KestrinShingleSelectorDescriptor& selectors,
                                                    NeddTables deadNozzleTables, bool replacementOff) {
    Clear();
    for (int selector = 1; selector < kSelectors; ++selector) {
        // One refusal drops the whole set: if selector 8 fails, the places already built for 1 to
        // 7 go too.
        if (!BuildFirmwareShingler(selectors, selector, selector - 1, deadNozzleTables, replacementOff)) {
            Clear();
            return false;
        }
    }
    return true;
}

bool KestrinShinglerFactory::Build(CPrintModeConfig& config) {
    std::array<const DeadNozzleTable*, CPrintModeConfig::kMaxPenIds> tables{};
    NeddTables deadNozzleTables;
    // Two separate settings: this one withholds the tables altogether, while the replacement
    // switch is passed on beside them.
    if (config.GetNoDeadNozzleTables() == 0) {
        config.GetDeadNozzleTables(tables);
        deadNozzleTables = tables;
    }
    return Build(config.GetDatFileSet(), deadNozzleTables, config.GetNozzleReplacementOff() != 0);
}

bool KestrinShinglerFactory::Build(DatFileSet* files, NeddTables deadNozzleTables, bool replacementOff) {
    selectors_ = std::make_unique<KestrinShingleSelectorDescriptor>("", files);
    return BuildFirmwareShinglers(*selectors_, deadNozzleTables, replacementOff);
}

CFirmwareShingler* KestrinShinglerFactory::GetShingler(int selector, int position) const {
    if (selector < 1 || selector >= kSelectors || position < 0 || position >= kMasksPerSlot) return nullptr;
    return places_[static_cast<std::size_t>(selector)][static_cast<std::size_t>(position)].get();
}

// Null means an index out of range; a slot that was not built, or whose masks went to shinglers,
// gives an empty list instead.
const std::vector<MaskDescriptor>* KestrinShinglerFactory::GetSlotMasks(int slot, int entry) const {
    if (slot < 0 || slot >= kSlots || entry < 0 || entry >= kMasksPerSlot) return nullptr;
    return &slotMasks_[static_cast<std::size_t>(slot)][static_cast<std::size_t>(entry)];
}

std::uint16_t KestrinShinglerFactory::GetSlotPassCount(int slot) const {
    return slot >= 0 && slot < kSlots ? passCounts_[static_cast<std::size_t>(slot)] : std::uint16_t{0};
}

CFirmwareShingler* KestrinShinglerFactory::FindShingler(int selector, std::uint32_t penId) const {
    if (selector < 1 || selector >= kSelectors) {
        ZASSERT(false, 0, "unknown shingle selector");
        return nullptr;
    }
    const Place& place = places_[static_cast<std::size_t>(selector)];
    ZASSERT(place[0] != nullptr, 0, "Doh!");
    for (const auto& shingler : place) {
        if (shingler != nullptr && shingler->GetPenId() == penId) return shingler.get();
        // A one-place selector is judged by position 0 alone, and its pen must still match: a
        // shingler for pen 4 is not given to pen 2. List selectors look through all ten positions,
        // past empty ones.
        if (!IsListSelector(selector)) break;
    }
    ZASSERT(false, 0, "couldn't find planeid");
    return nullptr;
}

void KestrinShinglerFactory::SelectPenShinglers(CSweep& sweep) {
    for (int i = 0; i < sweep.GetPenCount(); ++i) {
        const std::uint32_t selector = sweep.GetPenShingleSelector(i);
        // Skipped before FindShingler, which would report 10 as an unknown selector.
        if (selector == kNoSelector) continue;
        CFirmwareShingler* shingler = FindShingler(static_cast<int>(selector), sweep.GetPenId(i));
        if (shingler == nullptr) continue;
        // The record is made before NextPass, so the sweep gets the pass the shingler stood at.
        // Without a record the pass does not move. Two pens sharing selector and pen id step the
        // same shingler twice in one sweep.
        std::unique_ptr<PenMaskRecord> record = shingler->MakeCurrentPenMask();
        if (record == nullptr) continue;
        sweep.AttachPenMask(i, std::move(record));
        shingler->NextPass();
    }
}

void KestrinShinglerFactory::SetPass(std::uint32_t selector, std::uint32_t pass) {
    if (selector < 1 || selector >= static_cast<std::uint32_t>(kSelectors)) {
        ZASSERT(false, 0, "Invalid Shingle Selector");
        return;
    }
    const Place& place = places_[selector];
    ZASSERT(place[0] != nullptr, 0, "Doh!");
    for (const auto& shingler : place) {
        if (shingler != nullptr) shingler->SetPass(pass);
    }
}

int KestrinShinglerFactory::GetPlaneShingleField(std::uint32_t selector) const {
    if (selector < 1 || selector > static_cast<std::uint32_t>(kSelectors)) {
        ZASSERT(false, 0, "No Valid Shingler Type!");
        return 1;
    }
    // Selector 9 passes the range check above but has no place of its own, and GetShingler would
    // answer null for it, so it is turned into 1 here.
    const CFirmwareShingler* first = GetShingler(selector == 9 ? 1 : static_cast<int>(selector), 0);
    ZASSERT(first != nullptr, 0, "doh");
    return first != nullptr && first->GetPassCount() > 0 ? first->GetPassCount() : 1;
}
