// The shinglers of one print mode of kestrin's compiled-in databases.
#pragma once

#include <cstdint>
#include <memory>

#include "kestrin/KestrinShinglerFactory.h"
#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"
#include "zemvi_encap/swath_mgr/swathcut/fwshingl.h"

class CompiledModeShinglers {
public:
    // The mode `nameId` of database `which` (1 primary, 2 alternate), chosen
    // and its shinglers built; Built() tells whether both worked.
    CompiledModeShinglers(int which, std::uint32_t nameId);

    bool Built() const { return built_; }
    DatFileSet* Files() const { return files_.get(); }
    // The shingler of `selector` that serves `penId`; null when none does.
    CFirmwareShingler* Of(int selector, std::uint32_t penId) const;

private:
    std::unique_ptr<DatFileSet> files_;
    KestrinShinglerFactory factory_;
    bool built_ = false;
};
