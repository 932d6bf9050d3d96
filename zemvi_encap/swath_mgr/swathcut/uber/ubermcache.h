// Generated masks kept for the rest of a job: the masker is by far the
// slowest part of a computed mode's page set-up, and it gives the same bytes
// whenever its descriptor is the same, so a page whose mode was printed
// before takes copies of the masks made for the earlier page.  The swath
// manager owns one cache per job; nothing is shared between jobs.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/maskdesc.h"

class FWGeneratedMaskDesc;

class CUberMaskCache {
public:
    // What a selector's generated masks leave behind besides the masks.
    struct Masks {
        std::vector<MaskDescriptor> descriptors;
        std::uint16_t dropTarget = 0;
        std::int16_t rowsPerPass = 0;
    };
    using Key = std::vector<std::uint32_t>;

    // Adds every input the masker reads from `desc` to `key`.
    static void AddMaskerInputs(const FWGeneratedMaskDesc& desc, Key& key);

    // A copy of the masks stored under `key`, pointing into its own buffers;
    // false when there are none.
    bool Find(const Key& key, Masks& out) const;
    void Store(Key key, const Masks& masks);
    std::size_t Size() const { return entries_.size(); }
    void Clear() { entries_.clear(); }

private:
    std::map<Key, Masks> entries_;
};
