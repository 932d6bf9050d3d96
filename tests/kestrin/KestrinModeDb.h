// A kestrin print-mode database with one print mode, written with the
// database writer, and the database set that has chosen that mode by name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tools/zemvi-dbwrite/DatabaseWriter.h"
#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"

class KestrinModeDb {
public:
    static constexpr std::uint32_t kNameId = 100;

    // `fill` adds the mode's sub-tables and returns the names of its six
    // slots (empty: none).
    using Filler = std::function<std::array<std::string, 6>(dbwrite::DatabaseSource&)>;
    explicit KestrinModeDb(const Filler& fill);

    DatFileSet& Files() { return *files_; }
    // Chooses the print mode as the configuration does ("sorvalen_Selected").
    bool Select(std::uint32_t nameId = kNameId);

private:
    dbwrite::BuiltDatabase built_;
    std::unique_ptr<DatFileSet> files_;
};
