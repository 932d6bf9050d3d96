// One action of a transition sequence: an advance, a print, a value setter.
// Running it writes its status word and may produce a sweep.
#pragma once

#include <cstdint>
#include <memory>

#include "zemvi_encap/swath_mgr/swathcut/sweep.h"

class CMachineCutter;
class CRasterInputStore;

class CTransitionElement {
public:
    virtual ~CTransitionElement() = default;
    CTransitionElement() = default;
    CTransitionElement(const CTransitionElement&) = delete;
    CTransitionElement& operator=(const CTransitionElement&) = delete;

    virtual std::unique_ptr<CSweep> Execute(CMachineCutter& cutter, CRasterInputStore& store, int& status) = 0;
    void SetStatus(int status) { status_ = status; }
    int GetStatus() const { return status_; }

private:
    int status_ = 0;
};
