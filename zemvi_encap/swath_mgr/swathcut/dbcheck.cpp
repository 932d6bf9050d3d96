/*
 * Decides whether a print-mode database may be used, stopping at the first problem and returning
 * its text. The steps depend on each other: the directory is tested first, then WalkSubTables
 * bounds the sub-tables and records their starts and first records in walked_, and CheckFeatures
 * and CheckPrintMode look things up there instead of scanning again. The walk proves only that a
 * record's first byte lies inside; the later steps test the lengths that are known. Readers can
 * then follow offsets without repeating these tests.
 */
#include "zemvi_encap/swath_mgr/swathcut/dbcheck.h"

#include <algorithm>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"
#include "zemvi_encap/swath_mgr/swathcut/features.h"
#include "zemvi_encap/swath_mgr/swathcut/quo.h"

namespace {

bool Aligned4(std::size_t offset) { return offset % 4 == 0; }

// A sub-table after its walk: where its records with keys 1 and 2 start
// (nothing when absent), as a reader's first-match search finds them.
struct WalkedSubTable {
    std::int32_t start = 0;
    std::optional<std::size_t> key1;
    std::optional<std::size_t> key2;
};

// Serves a single Run: walked_ and the byte count grow during the walk and are not reset. It keeps
// references to the table and profile, so both must outlive it.
class Checker {
public:
    Checker(const DatTable& table, const DatabaseProfile& profile, bool asOverride)
        : table_(table), profile_(profile), asOverride_(asOverride), tables_(table.Tables()) {}

    DatabaseCheck Run() {
        if (!table_.Present()) return Refuse("no directory");
        // SlotOffset reads up to byte 4 + 4 * 5 + 4 = 28 of an entry, so the slots can be trusted
        // to exist only at this size.
        if (table_.EntrySize() != kDirectoryEntrySize) return Refuse("directory entries are not 28 bytes");
        if (EntryKey(table_.Entry(0)) != 0) return Refuse("the first directory entry is not the common entry (key 0)");
        if (!WalkSubTables()) return result_;
        if (!CheckFeatures()) return result_;
        bool anyMode = false;
        // Starts at 1 because entry 0 is the common entry, which CheckFeatures has already judged.
        for (std::int32_t i = 1; i < table_.entryCount; ++i) {
            const DbView entry = table_.Entry(i);
            if (EntryKey(entry) == 0) continue;  // unused, or never found
            anyMode = true;
            if (!CheckPrintMode(i, entry)) return result_;
        }
        // A compiled-in database with nothing but the common entry still passes.
        if (asOverride_ && !anyMode) return Refuse("the file holds no print mode");
        result_.ok = true;
        return result_;
    }

private:
    // The helpers call this for its effect on result_ and then return false, upon which Run
    // returns the stored result. The count of bytes read so far is kept.
    DatabaseCheck Refuse(std::string problem) {
        result_.ok = false;
        result_.problem = std::move(problem);
        return result_;
    }

    std::string EntryName(std::int32_t index) const {
        return "directory entry " + std::to_string(index) + " (key " + std::to_string(EntryKey(table_.Entry(index))) + ")";
    }

    // Reads every distinct sub-table once.  They must not overlap, so the
    // pairs read add up to no more than the tables region holds.
    bool WalkSubTables() {
        std::vector<std::int32_t> starts;
        starts.reserve(static_cast<std::size_t>(table_.entryCount) * kDirectorySlots);
        for (std::int32_t i = 0; i < table_.entryCount; ++i) {
            const DbView entry = table_.Entry(i);
            for (int slot = 0; slot < kDirectorySlots; ++slot) {
                const std::int32_t offset = SlotOffset(entry, slot);
                if (offset == kNoSubTable) continue;
                // The sign is tested before the cast to an unsigned type. With -1 already skipped,
                // an offset of -8 is refused as negative and 6 as unaligned.
                if (offset < 0 || !Aligned4(static_cast<std::size_t>(offset))) {
                    Refuse(EntryName(i) + ": slot " + std::to_string(slot) + " offset " + std::to_string(offset) +
                           " is not a sub-table");
                    return false;
                }
                starts.push_back(offset);
            }
        }
        // Entries may share a sub-table, so offsets 64, 0, 64, 32 become 0, 32, 64 and each is
        // walked once. The order also lets the overlap test compare neighbours only, and lets
        // Walked use a binary search.
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        // First the extents, from the count words alone: an overlap is refused
        // before any pair list is read.
        std::vector<SubTableView> views;
        views.reserve(starts.size());
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const auto view = SubTableView::Open(tables_, starts[i]);
            // Counted even when Open fails, because Open has read the count word whenever it lies
            // inside the region.
            if (tables_.Has(static_cast<std::size_t>(starts[i]), 4)) result_.subTableBytesRead += 4;
            if (!view) {
                Refuse("the sub-table at " + std::to_string(starts[i]) + " does not fit in the file");
                return false;
            }
            // A sub-table at 0 with 3 pairs takes 4 + 3 * 8 = 28 bytes, so the next may start at
            // 28 but not at 24. Only the count word and pairs are compared, not the records. The
            // last sub-table needs no neighbour, as Open has already held it to the region.
            if (i + 1 < starts.size() && view->Start() + view->HeaderSize() > static_cast<std::size_t>(starts[i + 1])) {
                Refuse("the sub-tables at " + std::to_string(starts[i]) + " and " + std::to_string(starts[i + 1]) +
                       " overlap");
                return false;
            }
            views.push_back(*view);
        }
        walked_.reserve(views.size());
        for (const SubTableView& view : views) {
            WalkedSubTable walked{static_cast<std::int32_t>(view.Start()), {}, {}};
            for (std::uint32_t k = 0; k < view.Count(); ++k) {
                result_.subTableBytesRead += 8;
                const SubTableView::Pair pair = view.At(k);
                const auto record = view.RecordOffset(pair);
                // RecordOffset counts from the tables region, so the region's own start is added
                // to test alignment within the whole image. Behind a 12-byte header and 3 entries
                // the region starts at 96; a record at 6 would sit at 102 and is refused.
                if (!record || !Aligned4(table_.TablesOffset() + *record)) {
                    Refuse("the sub-table at " + std::to_string(view.Start()) + ": record " + std::to_string(k) +
                           " lies outside the file or off a 4-byte boundary");
                    return false;
                }
                // Only the first pair with a key counts, as in SubTableView::Find, so the record
                // measured later is the one a load will get. Later duplicates still have their
                // offsets checked.
                if (pair.key == 1 && !walked.key1) walked.key1 = record;
                if (pair.key == 2 && !walked.key2) walked.key2 = record;
            }
            walked_.push_back(walked);
        }
        return true;
    }

    // Finds a sub-table by its exact start and gives null for kNoSubTable, since no walked start
    // is negative. The pointer stays good because walked_ no longer grows once WalkSubTables has
    // finished.
    const WalkedSubTable* Walked(std::int32_t offset) const {
        const auto at = std::lower_bound(walked_.begin(), walked_.end(), offset,
                                         [](const WalkedSubTable& w, std::int32_t o) { return w.start < o; });
        return at != walked_.end() && at->start == offset ? &*at : nullptr;
    }

    bool CheckFeatures() {
        const WalkedSubTable* common = Walked(SlotOffset(table_.Entry(0), kMediaSpeedSlot));
        FeaturesRecord features;
        // The order matters: the sub-table must exist before its key 1 is looked at, and that must
        // exist before it is used as an offset. The decoder gets a view that runs to the end of
        // the database.
        if (common == nullptr || !common->key1 ||
            !DecodeFeaturesRecord(tables_.From(*common->key1), profile_.features, features)) {
            Refuse("the common entry holds no usable Features record");
            return false;
        }
        if (!IsNativeResolution(features.nativeHorizontalResolution) || !IsNativeResolution(features.nativeVerticalResolution)) {
            Refuse("native resolutions " + std::to_string(features.nativeHorizontalResolution) + " x " +
                   std::to_string(features.nativeVerticalResolution) + " are not 1200 or 2400");
            return false;
        }
        const std::uint16_t native = features.nativeVerticalResolution;
        // Zero is tested first because it is the divisor in the last test. With a native 1200, 600
        // passes, 900 leaves a remainder of 300 and fails, and 2400 fails as larger than native.
        auto pitchOk = [native](std::uint16_t npi) { return npi != 0 && npi <= native && native % npi == 0; };
        for (int p = 0; p < features.planeCount; ++p) {
            const FeaturesPlane& plane = features.planes[static_cast<std::size_t>(p)];
            // A plane without pens may hold any pitch value.
            if (plane.penCount == 0) continue;
            if (!pitchOk(plane.npi)) {
                Refuse("Features plane " + std::to_string(p) + ": " + std::to_string(plane.npi) +
                       " nozzles per inch do not divide the native " + std::to_string(native));
                return false;
            }
        }
        for (std::size_t g = 0; g < features.groupNpi.size(); ++g) {
            // groupNpi is judged only in the PenGroups layout; for other layouts the loop passes
            // over it.
            if (profile_.features == FeaturesLayout::PenGroups && !pitchOk(features.groupNpi[g])) {
                Refuse("Features pen group " + std::to_string(g) + ": " + std::to_string(features.groupNpi[g]) +
                       " nozzles per inch do not divide the native " + std::to_string(native));
                return false;
            }
        }
        return true;
    }

    static bool IsNativeResolution(std::uint16_t resolution) { return resolution == 1200 || resolution == 2400; }

    // An absent record fits, so a missing key does not refuse the database; only a record that is
    // there and too short does.
    bool RecordFits(const std::optional<std::size_t>& record, std::size_t size) const {
        return !record || tables_.Has(*record, size);
    }

    bool CheckPrintMode(std::int32_t index, const DbView& entry) {
        const std::int32_t speedSlot = SlotOffset(entry, kMediaSpeedSlot);
        const std::int32_t quoSlot = SlotOffset(entry, kQuoSlot);
        // Offset 0 is refused but kNoSubTable is let through here: a print mode may lack either
        // sub-table.
        if (speedSlot == 0 || quoSlot == 0) {
            Refuse(EntryName(index) + ": its MediaSpeed or " + (profile_.hasQuo ? "Quo" : "PenTemp") +
                   " slot names the common sub-table");
            return false;
        }
        // Null can only mean kNoSubTable at this point, because the walk covered the other offsets
        // found in the directory.
        const WalkedSubTable* speed = Walked(speedSlot);
        const WalkedSubTable* quo = Walked(quoSlot);
        // Key 1 is measured against mediaSpeedSize and key 2 against mediaDryTimeSize, the lengths
        // that are copied out. A record at 1000 in a region of 1020 bytes passes the walk, but is
        // refused here if 32 bytes are to be copied.
        const bool fits = speed == nullptr || (RecordFits(speed->key1, profile_.mediaSpeedSize) &&
                                               RecordFits(speed->key2, profile_.mediaDryTimeSize));
        // Without a Quo block the slot's record has no length known here, so only its start has
        // been checked.
        const bool quoFits = quo == nullptr || !profile_.hasQuo || RecordFits(quo->key1, QuoBlock::kSize);
        if (!fits || !quoFits) {
            Refuse(EntryName(index) + ": a MediaSpeed, MediaDryTime or Quo record runs past the end of the file");
            return false;
        }
        return true;
    }

    const DatTable& table_;
    const DatabaseProfile& profile_;
    bool asOverride_;
    DbView tables_;
    std::vector<WalkedSubTable> walked_;  // sorted by start
    DatabaseCheck result_;
};

}  // namespace

// A fresh Checker for each call keeps results apart. The table should come from OpenDatTable,
// which has already made sure that the directory lies inside the image.
DatabaseCheck CheckDatabase(const DatTable& table, const DatabaseProfile& profile, bool asOverride) {
    return Checker(table, profile, asOverride).Run();
}

bool ValidateDatabase(const DatTable& table, const DatabaseProfile& profile, bool asOverride) {
    return CheckDatabase(table, profile, asOverride).ok;
}
