// The three-pen module's Shingler records, read by name ("_Shingler", keys 1
// to 8): a 32-byte header, up to three 28-byte mask records (one per plane of
// the selector's pen, each naming its plane ids, or redirected to another
// mask record whose masks it shares), and per mask record that is not
// redirected one 8-byte pass entry per pass.  Every record is checked whole
// before anything is built from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/shingled.h"

struct DalmorShinglerLayout {
    static constexpr std::size_t kHeaderSize = 32;
    static constexpr std::size_t kSelector = 4;
    static constexpr std::size_t kConstructorType = 12;
    static constexpr std::size_t kMaskCount = 16;
    static constexpr std::size_t kPlaneIdsPerMask = 18;
    static constexpr std::size_t kSelectorValue = 20;
    static constexpr std::size_t kPassCount = 24;
    static constexpr std::size_t kMaskResolution = 28;
    static constexpr std::size_t kSecondMaskResolution = 30;

    static constexpr std::size_t kMaskRecordSize = 28;
    static constexpr std::size_t kMaskValue = 0;
    static constexpr std::size_t kMaskKind = 4;
    static constexpr std::size_t kPlaneValue = 10;
    static constexpr std::size_t kPlaneIds = 12;
    static constexpr std::size_t kPlaneIdsSize = 12;
    static constexpr std::size_t kRedirectFlag = 24;
    static constexpr std::size_t kRedirectIndex = 26;

    static constexpr std::size_t kPassEntrySize = 8;
    static constexpr std::size_t kPassWidth = 0;
    static constexpr std::size_t kPassHeight = 2;
    static constexpr std::size_t kPassData = 4;

    // Constructor types.
    static constexpr std::uint32_t kStoredMasks = 1;
    static constexpr std::uint32_t kDotmapMasks = 4;
    static constexpr std::uint32_t kDotmapMasksToo = 5;
    static constexpr std::uint32_t kNoObjects = 6;

    static constexpr int kMaxMasks = 3;    // one per plane of a pen
    static constexpr int kMaxPasses = 20;  // masks a shingle object holds
};

// One pass's mask of a mask record.
struct DalmorPassEntry {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    const std::uint8_t* data = nullptr;  // null: no mask data
    std::size_t dataSize = 0;            // bytes from data to the record's end
};

class DalmorShingleSelectorDescriptor : public ShingleSelectorDescriptor {
public:
    static constexpr int kSelectors = 9;  // keys 1..8; place 0 stays empty

    // Loads Shingler keys 1 to 8 by the name "<stem of name>_Shingler".
    DalmorShingleSelectorDescriptor(const char* name, DatFileSet* datFiles);

    // False when the selector's record would make the reads below leave it,
    // or breaks a limit objects are built to: a constructor type other than
    // 1, 4, 5, 6, more than three masks (more than one for selectors 1, 4, 5,
    // 8), other than one plane id per mask, 0 or more than 20 passes, a
    // redirect out of the mask records or round in a circle.  A missing
    // record is usable: it builds nothing.
    bool IsUsable(int selector) const;
    bool HasRecord(int selector) const { return !Record(selector).Empty(); }

    std::uint32_t GetConstructorType(int selector) const;
    std::uint16_t GetPlaneIdsPerMask(int selector) const;
    std::uint16_t GetSelectorValue(int selector) const;
    std::uint16_t GetPassCount(int selector) const;
    std::uint16_t GetMaskResolution(int selector) const;
    std::uint16_t GetSecondMaskResolution(int selector) const;
    std::uint16_t GetMaskCount(int selector) const;
    std::uint32_t GetMaskValue(int selector, int m) const;
    // Copies the first plane-ids-per-mask plane ids of mask record m.
    bool GetMaskPlaneIds(int selector, int m, std::span<std::uint8_t> out) const;
    // The plane value of the first mask record on the plane, through its
    // redirect; with fewer than two mask records the first record's.
    std::uint16_t GetPlaneValue(int selector, std::uint8_t planeId) const;
    // The pass entries of mask record m, through its redirects; none for a
    // mask kind other than 1 to 3, or when the redirects do not end.
    std::optional<std::vector<DalmorPassEntry>> GetMaskPassEntries(int selector, int m) const;

    // Selectors with room for one shingle object only.
    static bool IsSingleObjectSelector(int selector) {
        return selector == 1 || selector == 4 || selector == 5 || selector == 8;
    }

private:
    DbView Record(int selector) const;
    DbView MaskRecord(const DbView& record, int m) const;
    // The mask record m's redirects lead to; nothing past the mask records or
    // after M hops (a circle).
    std::optional<int> Resolve(const DbView& record, int m) const;
    bool PassEntriesFit(const DbView& record, int m) const;
};
