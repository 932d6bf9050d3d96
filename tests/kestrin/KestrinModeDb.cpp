/*
 * Builds a kestrin database in memory from sub-tables the caller supplies, then opens it as a file
 * set in which the mode can be chosen by its name id. The filler runs before the mode's entry is
 * added, because that entry refers to the sub-tables by the names the filler returns.
 */
#include "kestrin/KestrinModeDb.h"

#include <stdexcept>

#include "database/DbFixtures.h"
#include "zemvi_encap/swath_mgr/swathcut/descrptr.h"

KestrinModeDb::KestrinModeDb(const Filler& fill) {
    dbwrite::DatabaseSource source;
    source.module = dbwrite::Module::Kestrin;
    source.checks = dbwrite::Checks::LayoutOnly;
    fixtures::AddKestrinFeatures(source.Common().Add(1, "features"), fixtures::KestrinHeads());
    source.AddEntryZero();
    const std::array<std::string, 6> slots = fill(source);
    std::array<dbwrite::SlotRef, dbwrite::kSlotCount> refs;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        refs[i] = slots[i].empty() ? dbwrite::SlotRef::None() : dbwrite::SlotRef::Table(slots[i]);
    }
    source.AddEntry(kNameId, refs);
    // The bytes stay in built_, which is declared before files_ and so destroyed after it.
    built_ = dbwrite::BuildDatabase(source);
    auto table = OpenDatTable(built_.bytes, DatLayout::Headed);
    if (!table) throw std::runtime_error("kestrin fixture database does not open");
    files_ = std::make_unique<DatFileSet>(KestrinEngineProfile(), table);
}

bool KestrinModeDb::Select(std::uint32_t nameId) {
    CResourceDescriptor chooser("sorvalen.cfg", files_.get());
    return !chooser.Load("sorvalen_Selected", nameId).Empty();
}
