// The swath manager's store of a page's bands, by row counter, in counter
// order.  It owns every band it holds; sweeps read them through GetAt.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "zemvi_encap/CRasterBand.h"

class CRasterBandIndex {
public:
    CRasterBandIndex() = default;
    virtual ~CRasterBandIndex() = default;
    CRasterBandIndex(const CRasterBandIndex&) = delete;
    CRasterBandIndex& operator=(const CRasterBandIndex&) = delete;

    // Keeps the band under its counter; a band without data that would open
    // an empty index is dropped instead (it would only be trimmed again).
    void Add(std::unique_ptr<CRasterBand> band, std::int32_t counter);
    // The band under the counter, or null.
    const CRasterBand* GetAt(std::int32_t counter) const;
    // Deletes the band under the counter, if any.
    void Remove(std::int32_t counter);
    // Deletes every band whose counter lies in [from, to].
    void RemoveRange(std::int32_t from, std::int32_t to);
    // Whether the bands from `from` to `to` (inclusive) had all their
    // masked ink fired.
    bool FiredWhole(std::int32_t from, std::int32_t to) const;
    // Deletes leading bands without data.
    void TrimEmptyHead();
    void Clear() { nodes_.clear(); }

    bool Empty() const { return nodes_.empty(); }
    std::size_t Count() const { return nodes_.size(); }
    // The largest counter held; -1 when empty.
    std::int32_t LargestCounter() const { return nodes_.empty() ? -1 : nodes_.back().counter; }
    std::int32_t SmallestCounter() const { return nodes_.empty() ? -1 : nodes_.front().counter; }

private:
    struct Node {
        std::int32_t counter;
        std::unique_ptr<CRasterBand> band;
    };
    std::deque<Node>::const_iterator Find(std::int32_t counter) const;

    std::deque<Node> nodes_;
};
