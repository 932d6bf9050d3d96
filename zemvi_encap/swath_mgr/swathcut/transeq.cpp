#include "zemvi_encap/swath_mgr/swathcut/transeq.h"

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/pmodemd.h"

bool CTransitionSequence::Append(std::unique_ptr<CTransitionElement> element) {
    if (element == nullptr || GetCount() >= kMaxElements) return false;
    elements_.push_back(std::move(element));
    return true;
}

std::unique_ptr<CSweep> CTransitionSequence::Execute(CMachineCutter& cutter, CRasterInputStore& store, int& finished) {
    finished = 0;
    for (;;) {
        // Streams close with a record that makes no element, so the end may
        // come right after an element that continued or yielded nothing.
        if (cursor_ >= GetCount()) {
            finished = 1;
            cursor_ = 0;
            return nullptr;
        }
        int status = -1;
        std::unique_ptr<CSweep> sweep = elements_[static_cast<std::size_t>(cursor_)]->Execute(cutter, store, status);
        ++cursor_;
        switch (status) {
        case ElementContinue:
        case ElementYield:
            // A sweep is always handed out: one dropped here would leave
            // rows marked printed that never print.
            if (sweep != nullptr) return sweep;
            continue;
        case Finished:
            ZASSERT(cursor_ == GetCount(), 0, "Exited before last sequenceelement!");
            finished = 1;
            cursor_ = 0;
            return sweep;
        default:
            ZASSERT(false, 0, "Shouldn't get here");
            return sweep;
        }
    }
}
