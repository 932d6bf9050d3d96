/*
 * Keeps bands sorted by counter in a deque, no counter twice, so that lookups can use binary
 * search. Add upholds that order, and Find, RemoveRange and the trimming of the head rely on it.
 * The bands themselves live on the heap, so a pointer from GetAt stays good while other bands come
 * and go.
 */
#include "zemvi_encap/CRasterBandIndex.h"

#include <algorithm>

namespace {
template <typename Nodes>
auto LowerBound(Nodes& nodes, std::int32_t counter) {
    return std::lower_bound(nodes.begin(), nodes.end(), counter,
                            [](const auto& node, std::int32_t c) { return node.counter < c; });
}
}  // namespace

void CRasterBandIndex::Add(std::unique_ptr<CRasterBand> band, std::int32_t counter) {
    if (!band) return;
    if (nodes_.empty() && band->IsEmpty()) return;
    if (nodes_.empty() || nodes_.back().counter < counter) {
        nodes_.push_back({counter, std::move(band)});
        return;
    }
    auto at = LowerBound(nodes_, counter);
    if (at != nodes_.end() && at->counter == counter) {
        // A second band for a counter replaces the first, which is destroyed here; a pointer GetAt
        // gave out for it dangles from then on.
        at->band = std::move(band);
        return;
    }
    nodes_.insert(at, Node{counter, std::move(band)});
}

std::deque<CRasterBandIndex::Node>::const_iterator CRasterBandIndex::Find(std::int32_t counter) const {
    // Bands mostly come one a counter: the band then sits as far from the
    // first as its counter is.
    if (!nodes_.empty() && counter >= nodes_.front().counter) {
        // With counters 10, 11 and 12 a search for 12 gives offset 2 and hits at once; with 10 and
        // 12, offset 2 is past the end and the binary search answers. Two int32 counters can lie
        // further apart than int32 holds, hence the 64 bits.
        const auto offset = static_cast<std::uint64_t>(static_cast<std::int64_t>(counter) - nodes_.front().counter);
        if (offset < nodes_.size() && nodes_[offset].counter == counter) {
            return nodes_.begin() + static_cast<std::ptrdiff_t>(offset);
        }
    }
    auto at = LowerBound(nodes_, counter);
    return at != nodes_.end() && at->counter == counter ? at : nodes_.end();
}

const CRasterBand* CRasterBandIndex::GetAt(std::int32_t counter) const {
    auto at = Find(counter);
    return at != nodes_.end() ? at->band.get() : nullptr;
}

void CRasterBandIndex::Remove(std::int32_t counter) {
    auto at = Find(counter);
    if (at != nodes_.end()) nodes_.erase(at);
}

void CRasterBandIndex::RemoveRange(std::int32_t from, std::int32_t to) {
    if (to < from) return;
    auto first = LowerBound(nodes_, from);
    auto last = LowerBound(nodes_, to == INT32_MAX ? to : to + 1);
    // At INT32_MAX, to + 1 would overflow, so the range runs to the end instead.
    if (to == INT32_MAX) last = nodes_.end();
    nodes_.erase(first, last);
}

void CRasterBandIndex::TrimEmptyHead() {
    while (!nodes_.empty() && nodes_.front().band->IsEmpty()) nodes_.pop_front();
}

bool CRasterBandIndex::FiredWhole(std::int32_t from, std::int32_t to) const {
    return std::all_of(nodes_.begin(), nodes_.end(), [&](const Node& node) {
        return node.counter < from || node.counter > to || node.band->FiredWhole();
    });
}
