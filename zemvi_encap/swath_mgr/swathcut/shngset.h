// A module's own firmware shinglers, built and driven in place of the
// factory's shingle selector lists: built once per print mode from its
// Shingler records, each sweep's pens take their masks from them, and the
// state machine sets and reads their passes by shingle selector.
#pragma once

#include <cstdint>
#include <memory>

#include "zemvi_encap/swath_mgr/swathcut/uber/nedd.h"

class CSweep;
class DatFileSet;

class CShinglerSet {
public:
    virtual ~CShinglerSet() = default;

    // From the chosen print mode's records; false when the mode cannot be
    // printed with them.
    virtual bool Build(DatFileSet* files, NeddTables deadNozzleTables, bool replacementOff) = 0;
    virtual void AttachShingles(CSweep& sweep) = 0;
    virtual void SetPass(std::uint32_t selector, std::uint32_t pass) = 0;
    // The selector's pass count; never 0.
    virtual int GetPassCount(std::uint32_t selector) const = 0;
};

using ShinglerSetMaker = std::unique_ptr<CShinglerSet> (*)();
