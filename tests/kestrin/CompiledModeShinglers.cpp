/*
 * The constructor opens a database as a file set, loads the chosen mode through it and has the
 * factory build from that same set, which Of() then searches.
 */
#include "kestrin/CompiledModeShinglers.h"

#include "kestrin/db/KestrinDatabases.h"
#include "zemvi_encap/swath_mgr/swathcut/dbdir.h"
#include "zemvi_encap/swath_mgr/swathcut/descrptr.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

CompiledModeShinglers::CompiledModeShinglers(int which, std::uint32_t nameId)
    : files_(std::make_unique<DatFileSet>(KestrinEngineProfile(),
                                          OpenDatTable(KestrinDatabase(which), DatLayout::Headed))) {
    CResourceDescriptor chooser("sorvalen.cfg", files_.get());
    // An empty load short-circuits the build, leaving built_ false.
    built_ = !chooser.Load("sorvalen_Selected", nameId).Empty() && factory_.Build(files_.get(), {}, false);
}

CFirmwareShingler* CompiledModeShinglers::Of(int selector, std::uint32_t penId) const {
    // A null slot is skipped, not taken as the end; the first pen match wins.
    for (int i = 0; i < KestrinShinglerFactory::kMasksPerSlot; ++i) {
        CFirmwareShingler* s = factory_.GetShingler(selector, i);
        if (s != nullptr && s->GetPenId() == penId) return s;
    }
    return nullptr;
}
