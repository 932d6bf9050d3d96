// A transition element with one value per pass, chosen by the state
// machine's pass counter.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/modindex.h"
#include "zemvi_encap/swath_mgr/swathcut/transelm.h"

class CTableTransitionElement : public CTransitionElement {
public:
    CTableTransitionElement(CModIndex* modIndex, std::span<const std::int32_t> table)
        : modIndex_(modIndex), table_(table.begin(), table.end()) {}

    // The value of the current pass; 0 without a table or for an index the
    // table does not reach.
    std::int32_t GetCurrentValue() const;
    std::span<const std::int32_t> Table() const { return table_; }
    CModIndex* GetModIndex() const { return modIndex_; }

private:
    CModIndex* modIndex_;
    std::vector<std::int32_t> table_;
};
