// Kestrin's Shingler records, read by name ("_Shingler", keys 1 to 9): a
// 24-byte header and up to ten 20-byte entries, one per pen, each with a
// level record per pass (stored masks, or the firmware masker's parameter
// record).  Every record is checked whole before anything is built from it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/maskdesc.h"
#include "zemvi_encap/swath_mgr/swathcut/shingled.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskconv.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/nedd.h"

struct KestrinShinglerLayout {
    static constexpr std::size_t kHeaderSize = 24;
    static constexpr std::size_t kSelector = 0;
    static constexpr std::size_t kConstructorType = 4;
    static constexpr std::size_t kEntryCount = 8;
    static constexpr std::size_t kHeaderValue10 = 10;
    static constexpr std::size_t kPassCount = 14;
    static constexpr std::size_t kMaskResolution = 18;
    static constexpr std::size_t kSecondMaskResolution = 20;
    static constexpr std::size_t kHeaderValue22 = 22;

    static constexpr std::size_t kEntrySize = 20;
    static constexpr std::size_t kEntryKind = 0;
    static constexpr std::size_t kByte4 = 4;
    static constexpr std::size_t kMaskType = 5;
    static constexpr std::size_t kSubSweeps = 6;
    static constexpr std::size_t kValueA = 8;
    static constexpr std::size_t kEntryValue10 = 10;
    static constexpr std::size_t kPenId = 12;
    static constexpr std::size_t kAlignment = 14;
    static constexpr std::size_t kHasLevelRecords = 16;

    // Level records follow the entries, in the other module's level-record
    // layout (see KestrinMasker.h).
    using LevelRecord = ShinglerLayout;

    // Constructor types.
    static constexpr std::uint32_t kShinglers = 1;
    static constexpr std::uint32_t kMasksOnly = 4;
    static constexpr std::uint32_t kMasksOnlyToo = 5;
    static constexpr std::uint32_t kNone = 6;

    // Entry kinds: 1..3 stored masks, 4 the firmware masker's.
    static constexpr std::uint32_t kGenerated = 4;

    static constexpr int kMaxEntries = 10;
    static constexpr int kMaxPasses = 20;  // masks a shingler holds
};

class KestrinShingleSelectorDescriptor : public ShingleSelectorDescriptor {
public:
    static constexpr int kPlaces = 10;  // index 0 stays empty

    // Loads Shingler keys 1 to 9 by the name "<stem of name>_Shingler".
    KestrinShingleSelectorDescriptor(const char* name, DatFileSet* datFiles);

    // The selector's record when it holds together: header, entries, level
    // records and every offset inside the record, E and the pass count within
    // what a shingler can take.  Empty when absent or refused.
    DbView GetCheckedShingler(int selector) const;
    // Absent records are not refused; present ones that do not hold are.
    bool IsRefused(int selector) const;

    // Header fields; 0 for an absent or refused record.
    std::uint32_t GetConstructorType(int selector) const;
    int GetEntryCount(int selector) const;
    std::int16_t GetHeaderValue10(int selector) const;
    std::uint16_t GetPassCount(int selector) const;
    std::int16_t GetMaskResolution(int selector) const;
    std::int16_t GetSecondMaskResolution(int selector) const;
    std::int16_t GetHeaderValue22(int selector) const;

    // With one entry or none, the first entry whatever the pen; otherwise the
    // first entry serving the pen, else the last ("Couldn't find plane ID").
    // Empty when the record has no entries.
    DbView FindEntryOfPen(int selector, int penId) const;
    // Entry fields by pen id; 0 when there is no entry.
    std::uint8_t GetEntryByte4(int selector, int penId) const;
    std::uint8_t GetMaskType(int selector, int penId) const;
    std::uint16_t GetSubSweepCount(int selector, int penId) const;
    std::int16_t GetValueA(int selector, int penId) const;
    std::int16_t GetEntryValue10(int selector, int penId) const;
    std::uint16_t GetAlignmentUnit(int selector, int penId) const;
    // The pen id of the entry at `position`; 0 past the entries.
    std::uint8_t GetEntryPenId(int selector, int position) const;
    // GetPackedMaskSize of the entry's mask type, sub-sweeps and alignment.
    std::uint32_t GetPackedMaskSize(int selector, int penId, const MaskDescriptor& mask) const;

    // One descriptor per pass for entry `position`: stored masks point into
    // the database, generated ones are made by the firmware masker and owned
    // by the descriptor.  Nothing when a mask cannot be had: the print mode
    // is refused.  With replacement off the masker gets no dead-nozzle tables.
    std::optional<std::vector<MaskDescriptor>> BuildMaskDescriptors(int selector, int position, NeddTables deadNozzleTables,
                                                                    bool replacementOff) const;

private:
    PackFormat FormatOf(const DbView& entry) const;
    // The entry at `position` (empty past E) and the first of its level records.
    DbView Entry(const DbView& record, int position) const;
    std::optional<std::size_t> LevelRecordsOf(const DbView& record, int position) const;
    bool Check(const DbView& record) const;

    std::vector<bool> refused_;
};
