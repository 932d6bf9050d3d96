/*
 * Builds the shingle objects of each selector from the print mode's named resources, then supplies
 * a sweep's pens with masks from them. Build has to come first; SetupPenMasks then finds a pen's
 * object by selector and colour, attaches its current mask and any dot map, and moves that object
 * to its next pass. The pass is kept in the objects, so it carries on from one sweep to the next
 * until SetPass changes it.
 */
#include "dalmor/DalmorShinglerFactory.h"

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/sweep.h"

namespace {

using L = DalmorShinglerLayout;

// For these two types the mask value is the number of a dot map item.
bool HasDotmaps(std::uint32_t type) { return type == L::kDotmapMasks || type == L::kDotmapMasksToo; }

// A dot map item's data offset and second-half flag, and where the second
// half of its data starts.
constexpr std::size_t kDataOffset = 8;
constexpr std::size_t kSecondHalfFlag = 10;
constexpr std::size_t kSecondHalf = 1024;

}  // namespace

std::unique_ptr<CShinglerSet> DalmorShinglerFactory::Make() { return std::make_unique<DalmorShinglerFactory>(); }

bool DalmorShinglerFactory::Build(CPrintModeConfig& config) {
    char dotmapName[CPrintModeConfig::kResourceNameLength] = {};
    char shinglerName[CPrintModeConfig::kResourceNameLength] = {};
    config.GetUPMDName(dotmapName);
    config.GetShingleSelectorName(shinglerName);
    auto dotmaps = std::make_unique<CDotmapDescriptor>(dotmapName, config.GetDatFileSet());
    // The selector records are needed only while building. The dot maps are handed over and kept,
    // because a new dot map record is made each time a pen is set up.
    const DalmorShingleSelectorDescriptor selectors(shinglerName, config.GetDatFileSet());
    return BuildFirmwareShinglers(selectors, std::move(dotmaps));
}

bool DalmorShinglerFactory::BuildFirmwareShinglers(const DalmorShingleSelectorDescriptor& selectors,
                                                   std::unique_ptr<CDotmapDescriptor> dotmaps) {
    // This must come before the loop, in which DotmapUsable reads the dot maps.
    dotmaps_ = std::move(dotmaps);
    for (int selector = 1; selector < kSelectors; ++selector) {
        // Selector 1 belongs to slot 0, and so on. The first refused selector ends the build;
        // those before it stay built.
        if (!BuildPlaneShinglers(selectors, selector, selector - 1)) return false;
    }
    return true;
}

bool DalmorShinglerFactory::BuildPlaneShinglers(const DalmorShingleSelectorDescriptor& selectors, int selector,
                                                int slot) {
    if (selector < 1 || selector >= kSelectors || slot < 0 || slot >= kSlots) return false;
    highestSlot_ = std::max(highestSlot_, slot);
    auto& objects = objects_[static_cast<std::size_t>(selector)];
    // The old objects go before any check, so a refused or absent record leaves the selector empty
    // and not with the masks of an earlier build.
    for (auto& object : objects) object.reset();
    if (!selectors.IsUsable(selector)) return false;
    if (!selectors.HasRecord(selector)) return true;  // nothing to build, as for type 6
    const std::uint32_t type = selectors.GetConstructorType(selector);
    // Set before the type is tested, so a slot whose selector makes no objects still reports its
    // pass count.
    passCounts_[static_cast<std::size_t>(slot)] = selectors.GetPassCount(selector);
    if (type == L::kNoObjects) return true;

    DalmorShinglerValues values;
    values.selectorValue = selectors.GetSelectorValue(selector);
    values.constructorType = type;
    values.maskResolution = selectors.GetMaskResolution(selector);
    values.secondMaskResolution = selectors.GetSecondMaskResolution(selector);
    // Built aside, so that a refused mask leaves the selector empty.
    std::array<std::unique_ptr<DalmorPlaneShingler>, kObjects> built{};
    // IsUsable has limited the count to three, or to one for a single-object selector, and the
    // index into `built` relies on that.
    for (int m = 0; m < selectors.GetMaskCount(selector); ++m) {
        // One place is enough, as IsUsable accepts only records with one plane id per mask.
        std::array<std::uint8_t, 1> planeId{3};
        if (!selectors.GetMaskPlaneIds(selector, m, planeId)) return false;
        values.planeId = planeId[0];
        values.maskValue = selectors.GetMaskValue(selector, m);
        values.planeValue = selectors.GetPlaneValue(selector, planeId[0]);
        // One dot map that cannot be used refuses the whole selector, not just this mask.
        if (HasDotmaps(type) && !DotmapUsable(values.maskValue)) return false;
        auto passes = selectors.GetMaskPassEntries(selector, m);
        // A mask without pass entries still gets an object, but one with no masks, and
        // SetupPenMasks passes over its pens.
        built[static_cast<std::size_t>(m)] = std::make_unique<DalmorPlaneShingler>(
            passes ? std::move(*passes) : std::vector<DalmorPassEntry>{}, selectors.GetPassCount(selector), values);
    }
    objects = std::move(built);
    return true;
}

// An item's data: from the 16-bit offset at 8 (the word at 10 is the second
// half's flag) to the item's end; empty when the offset lies outside it.
DbView DalmorShinglerFactory::DotmapData(std::uint32_t item) const {
    if (dotmaps_ == nullptr) return {};
    const DbView view = dotmaps_->GetItem(item);
    const std::size_t offset = view.U16(kDataOffset);
    return offset >= CDotmapDescriptor::kItemHeader ? view.From(offset) : DbView{};
}

bool DalmorShinglerFactory::DotmapUsable(std::uint32_t item) const {
    ZASSERT(dotmaps_ != nullptr, 0, "No dotmap descriptor");
    if (dotmaps_ == nullptr) return false;
    const DbView data = DotmapData(item);
    const bool twoHalves = dotmaps_->GetItem(item).U16(kSecondHalfFlag) != 0;
    // The second half needs at least one byte of its own: with the flag set, 1024 bytes are
    // refused and 1025 accepted.
    return !data.Empty() && (!twoHalves || data.Size() > kSecondHalf);
}

std::unique_ptr<DotmapRecord> DalmorShinglerFactory::MakeDotmapRecord(std::uint32_t item) const {
    const DbView data = DotmapData(item);
    if (data.Empty()) return nullptr;
    const DbView view = dotmaps_->GetItem(item);
    auto record = std::make_unique<DotmapRecord>();
    record->value4 = view.U16(4);
    record->value6 = view.U16(6);
    record->bitsPerDotCode = static_cast<std::uint32_t>(CDotmapDescriptor::GetBitsPerDotCode(view));
    record->value0 = view.U16(0);
    record->data = data.Data();
    // This size covers both halves. Of 2048 bytes with the flag set, the first size is 2048 and
    // the second, from byte 1024 on, is 1024.
    record->dataSize = data.Size();
    if (view.U16(kSecondHalfFlag) != 0 && data.Size() > kSecondHalf) {
        record->secondData = data.Data() + kSecondHalf;
        record->secondDataSize = data.Size() - kSecondHalf;
    }
    return record;
}

DalmorPlaneShingler* DalmorShinglerFactory::GetObject(int selector, int i) const {
    if (selector < 0 || selector >= kSelectors || i < 0 || i >= kObjects) return nullptr;
    // The factory keeps ownership. The pointer is null where nothing was built, and building the
    // selector again ends its use.
    return objects_[static_cast<std::size_t>(selector)][static_cast<std::size_t>(i)].get();
}

std::uint16_t DalmorShinglerFactory::GetSlotPassCount(int slot) const {
    return slot >= 0 && slot < kSlots ? passCounts_[static_cast<std::size_t>(slot)] : 0;
}

DalmorPlaneShingler* DalmorShinglerFactory::FindObject(int selector, std::uint32_t penColour) const {
    if (selector < 1 || selector >= kSelectors) {
        ZASSERT(false, 0, "unknown shingle selector");
        return nullptr;
    }
    // Objects are filled from index 0, so an empty first place means that the selector has none.
    DalmorPlaneShingler* first = GetObject(selector, 0);
    ZASSERT(first != nullptr, 0, "Doh!");
    if (first == nullptr) return nullptr;
    const int candidates = DalmorShingleSelectorDescriptor::IsSingleObjectSelector(selector) ? 1 : kObjects;
    for (int i = 0; i < candidates; ++i) {
        DalmorPlaneShingler* object = GetObject(selector, i);
        if (object != nullptr && object->GetPlaneId() == penColour) return object;
    }
    ZASSERT(false, 0, "couldn't find planeid");
    return nullptr;
}

void DalmorShinglerFactory::SetupPenMasks(CSweep& sweep) {
    for (int d = 0; d < sweep.GetPenCount(); ++d) {
        const std::uint32_t colour = sweep.GetPenId(d);
        ZASSERT(colour <= 6, 0, "doh, invalid pen color");
        DalmorPlaneShingler* object = FindObject(static_cast<int>(sweep.GetPenShingleSelector(d)), colour);
        // A pen without an object, a mask or a needed dot map is skipped, and the others are still
        // set up.
        if (object == nullptr) continue;
        std::unique_ptr<PlaneMaskRecord> mask = object->MakeCurrentPlaneMask();
        if (mask == nullptr) continue;
        if (HasDotmaps(object->Values().constructorType)) {
            std::unique_ptr<DotmapRecord> dotmap = MakeDotmapRecord(object->GetMaskValue());
            // The dot map is made before anything is attached, so a pen gets both records or
            // neither, and a skipped pen does not use up a pass.
            if (dotmap == nullptr) continue;
            sweep.AttachDotmapRecord(d, std::move(dotmap));
        }
        sweep.AttachPenMask(d, std::move(mask));
        // The object moves on once per pen served, not once per sweep. Two pens with the same
        // selector and colour would get passes 0 and 1 in one sweep.
        object->NextPass();
    }
}

void DalmorShinglerFactory::SetPass(std::uint32_t selector, std::uint32_t pass) {
    if (selector < 1 || selector >= static_cast<std::uint32_t>(kSelectors)) {
        ZASSERT(false, 0, "Invalid Shingle Selector");
        return;
    }
    const int s = static_cast<int>(selector);
    ZASSERT(GetObject(s, 0) != nullptr, 0, "Doh!");
    // The objects of a selector are set together so that its planes stay on the same pass. Each
    // one checks the pass itself and keeps its own when the number is too high.
    for (int i = 0; i < kObjects; ++i) {
        if (DalmorPlaneShingler* object = GetObject(s, i)) object->SetPass(pass);
    }
}

int DalmorShinglerFactory::GetPlaneShingleField(std::uint32_t selector) const {
    const DalmorPlaneShingler* first = selector < static_cast<std::uint32_t>(kSelectors)
                                           ? GetObject(static_cast<int>(selector), 0)
                                           : nullptr;
    // The first object can speak for the selector because the pass count comes from the record's
    // header, which its planes share. Without objects the answer is 1.
    return first != nullptr ? first->GetPassCount() : 1;
}
