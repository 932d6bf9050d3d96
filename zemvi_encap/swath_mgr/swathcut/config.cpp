/*
 * Loads the Features record once, answers plane and pen queries from it, and picks a print mode by
 * packing five inputs into a numeric key. The installed flags must be set before a probed pen set
 * is asked for or addressing is doubled, because both read them. FindDatResource checks the
 * inputs, resolves the pen set, then tries keys from the most specific to the most general. The
 * resource cursor it leaves is what HasPrintMode reads.
 */
#include "zemvi_encap/swath_mgr/swathcut/config.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

ModeWordParts SplitModeWord(std::uint32_t mode) {
    // 0x0302 gives variant 2 and job kind 3; 0x0702 gives variant 2 and job kind 0. Bits above 15
    // are ignored.
    const int jobKind = static_cast<int>((mode >> 8) & 0xFFu);
    return {static_cast<int>(mode & 0xFFu), jobKind >= 5 ? 0 : jobKind};
}

CPrintModeConfig::CPrintModeConfig(const char* name, DatFileSet* datFiles) : CResourceDescriptor(name, datFiles) {
    // Every plane counts as installed until SetPlanesInstalled says otherwise.
    installed_.fill(1);
    const DatabaseProfile* db = Database();
    ZASSERT(db != nullptr, 0, "Couldn't load Feature Resource");
    if (db == nullptr) return;
    DbView record;
    if (db->resourcesByName) {
        std::snprintf(featuresName_, sizeof featuresName_, "%s_Features", BaseName());
        // This name is filled only for databases addressed by name; LoadSelected takes an empty
        // one as the sign to load by resource type.
        std::snprintf(selectedName_, sizeof selectedName_, "%s_Selected", BaseName());
        record = Load(featuresName_, 1);
    } else {
        record = Load(ResourceType::Features, 1);
    }
    hasFeatures_ = DecodeFeaturesRecord(record, db->features, features_);
    ZASSERT(hasFeatures_, 0, "Couldn't load Feature Resource");
}

const FeaturesPlane& CPrintModeConfig::PlaneOrEmpty(int plane) const {
    // Static, so that the returned reference stays valid after the call.
    static const FeaturesPlane empty{};
    if (plane < 0 || plane >= features_.planeCount) return empty;
    return features_.planes[static_cast<std::size_t>(plane)];
}

int CPrintModeConfig::GetPlanePens(int plane, std::span<std::uint32_t, FeaturesRecord::kMaxPensPerPlane> ids) const {
    const FeaturesPlane& p = PlaneOrEmpty(plane);
    // Entries of ids past the pen count are left untouched.
    std::copy_n(p.penIds.begin(), p.penCount, ids.begin());
    return p.penCount;
}

std::uint8_t CPrintModeConfig::GetPlaneOfPen(std::uint32_t penId) const {
    for (int p = 0; p < features_.planeCount; ++p) {
        const FeaturesPlane& plane = features_.planes[static_cast<std::size_t>(p)];
        const auto last = plane.penIds.begin() + plane.penCount;
        // The answer is the plane's id from the record, not its index.
        if (std::find(plane.penIds.begin(), last, penId) != last) return plane.planeId;
    }
    const EngineProfile* profile = Profile();
    return static_cast<std::uint8_t>(profile != nullptr ? profile->planeAll : 6);
}

void CPrintModeConfig::SetPlanesInstalled(std::span<const std::uint16_t> flags) {
    // A shorter list leaves the remaining planes' flags as they were; surplus flags are ignored.
    const std::size_t n = std::min(flags.size(), installed_.size());
    std::copy_n(flags.begin(), n, installed_.begin());
}

bool CPrintModeConfig::IsPlaneInstalled(int plane) const {
    const EngineProfile* profile = Profile();
    const int planes = profile != nullptr ? profile->inputPlanes : kMaxPlanes;
    return plane >= 0 && plane < planes && plane < kMaxPlanes && installed_[static_cast<std::size_t>(plane)] != 0;
}

void CPrintModeConfig::SetDeadNozzleTables(std::int16_t noTables, std::span<const DeadNozzleTable* const> tables) {
    noDeadNozzleTables_ = noTables;
    if (noTables != 0) return;
    // Clearing first keeps an earlier job's pointers from outliving a shorter list. Only pointers
    // are kept, so the tables must live as long as they are used.
    deadNozzleTables_.fill(nullptr);
    std::copy_n(tables.begin(), std::min<std::size_t>(tables.size(), kMaxPenIds), deadNozzleTables_.begin());
}

void CPrintModeConfig::GetDeadNozzleTables(std::span<const DeadNozzleTable*, kMaxPenIds> tables) const {
    std::copy(deadNozzleTables_.begin(), deadNozzleTables_.end(), tables.begin());
}

void CPrintModeConfig::CopyName(int slot, char (&out)[kResourceNameLength]) const {
    std::memcpy(out, names_[static_cast<std::size_t>(slot)].data(), kResourceNameLength);
}

// Works on the loaded record itself, so each call doubles again: 300 nozzles become 600, then
// 1200. Plane 0 is left alone, as are planes linked to another plane, without address modes or not
// installed.
void CPrintModeConfig::ApplyDumbDoubleAddressing() {
    for (int p = 1; p < std::min(features_.planeCount, kMaxPlanes); ++p) {
        FeaturesPlane& plane = features_.planes[static_cast<std::size_t>(p)];
        if (plane.linkedPlane == p && plane.addressModes != 0 && IsPlaneInstalled(p)) {
            plane.nozzleCount = static_cast<std::uint16_t>(plane.nozzleCount * 2);
            plane.npi = static_cast<std::uint16_t>(plane.npi * 2);
            plane.columns = static_cast<std::uint8_t>(plane.columns * 2);
        }
    }
}

std::uint16_t CPrintModeConfig::MakeNameId(int variant, int media, int quality, int jobKind, int penSet) const {
    const DatabaseProfile* db = Database();
    if (db == nullptr) return 0;
    const int inputs[5] = {variant, media, quality, jobKind, penSet};
    // Keys start at 1, because 0 is the answer without a database. With factors 1 and 10 for the
    // first two inputs, values 2 and 1 and zeros elsewhere give 1 + 2 + 10 = 13. The 64-bit sum is
    // checked before it is narrowed to 16 bits.
    std::int64_t key = 1;
    for (std::size_t i = 0; i < 5; ++i) key += static_cast<std::int64_t>(db->nameId.factor[i]) * inputs[i];
    ZASSERT(key >= 1 && key <= db->nameId.maxKey, 0, "NameID out of range");
    return static_cast<std::uint16_t>(key);
}

int CPrintModeConfig::ProbePenSet() const {
    int found = 0;
    // All three rows are tried and a later match replaces an earlier one, so the highest matching
    // row wins; 0 means that none matched.
    for (int row = 1; row <= 3; ++row) {
        bool match = features_.planeCount > 0;
        for (int p = 0; p < features_.planeCount && match; ++p) {
            // 2: any state; 1: the plane must have pens; 0: it must have none.
            const std::uint32_t want = features_.penSets[static_cast<std::size_t>(row)][static_cast<std::size_t>(p)];
            match = want == 2 || (want == 1 && IsPlaneInstalled(p)) || (want == 0 && !IsPlaneInstalled(p));
        }
        if (match) found = row;
    }
    return found;
}

bool CPrintModeConfig::InputsInRange(int variant, int media, int quality, int jobKind, int penSet) const {
    const DatabaseProfile* db = Database();
    if (db == nullptr) return false;
    const int inputs[5] = {variant, media, quality, jobKind, penSet};
    for (std::size_t i = 0; i < 5; ++i) {
        const int most = db->nameId.maxInput[i];
        // A negative maximum means that this input is not limited.
        if (most < 0) continue;
        // The probe marker is let through whatever the maximum, since FindDatResource replaces it
        // before building a key.
        if (i == 4 && inputs[i] == kProbePenSet) continue;
        if (inputs[i] < 0 || inputs[i] > most) return false;
    }
    return true;
}

DbView CPrintModeConfig::LoadSelected(std::uint16_t key) {
    return selectedName_[0] != '\0' ? Load(selectedName_, key) : Load(ResourceType::DirectoryEntry, key);
}

int CPrintModeConfig::FindDatResource(int a, int b, int c, int d, int e) {
    DatFileSet* datFiles = GetDatFileSet();
    if (datFiles == nullptr || datFiles->Database() == nullptr) return 0;
    const NameIdRule& rule = datFiles->Database()->nameId;
    // Without a fallback chain the pen set is dropped before the range check, so a request to
    // probe is dropped with it.
    if (!rule.fallbackChain) e = 0;
    // A value outside the module's vocabulary would alias another print mode's
    // key; such a page has no print mode.
    if (!InputsInRange(a, b, c, d, e)) {
        // Resets the cursor so that the print mode of an earlier search does not stay chosen.
        datFiles->ResourceCursor() = CursorRecord{};
        ZASSERT(false, 0, "Can't find dat file");
        return 0;
    }
    if (e == kProbePenSet) e = ProbePenSet();

    struct Try {
        int variant, jobKind, penSet;
        bool wanted;
    };
    // Variant and job kind are relaxed first with the pen set kept, then again with pen set 0;
    // media and quality are never relaxed. The wanted flags leave out repeats: variant 2, job kind
    // 0 and pen set 1 try (2, 0, 1), (0, 0, 1), (2, 0, 0) and (0, 0, 0).
    const Try tries[] = {
        {a, d, e, true},
        {a, 0, e, d != 0},
        {0, d, e, a != 0},
        {0, 0, e, a != 0 && d != 0},
        {a, d, 0, e != 0},
        {a, 0, 0, e != 0 && d != 0},
        {0, d, 0, e != 0 && a != 0},
        {0, 0, 0, e != 0 && a != 0 && d != 0},
    };
    const std::size_t tryCount = rule.fallbackChain ? std::size(tries) : 1;
    for (std::size_t i = 0; i < tryCount; ++i) {
        const Try& t = tries[i];
        // The first non-empty record ends the search, so later, more general keys are not loaded
        // over it.
        if (t.wanted && !LoadSelected(MakeNameId(t.variant, b, c, t.jobKind, t.penSet)).Empty()) return 1;
    }
    ZASSERT(false, 0, "Can't find dat file");
    return 0;
}

bool CPrintModeConfig::HasPrintMode() const {
    const DatFileSet* datFiles = GetDatFileSet();
    return datFiles != nullptr && datFiles->CurrentCursor().has_value() && datFiles->CurrentCursor()->Found();
}
