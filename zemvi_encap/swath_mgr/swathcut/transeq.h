// The elements of one transition direction, run in turn: a step runs
// elements until one hands out a sweep or the last one finishes; the next
// step resumes behind the one that handed out its sweep.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/transelm.h"

class CTransitionSequence {
public:
    static constexpr int kMaxElements = 255;

    // False, and the element dropped, past the element limit.
    bool Append(std::unique_ptr<CTransitionElement> element);
    int GetCount() const { return static_cast<int>(elements_.size()); }
    int GetCursor() const { return cursor_; }
    CTransitionElement* GetElement(int i) const { return elements_[static_cast<std::size_t>(i)].get(); }

    // finished = 1 when the sequence ran to its end (the cursor is then back
    // at the first element), else 0.
    std::unique_ptr<CSweep> Execute(CMachineCutter& cutter, CRasterInputStore& store, int& finished);

private:
    std::vector<std::unique_ptr<CTransitionElement>> elements_;
    int cursor_ = 0;
};
