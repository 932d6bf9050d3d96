// A module's own shinglers, built and driven in place of the factory's
// shingle selector lists: built from the chosen print mode's Shingler records
// once the machine is wired, each new sweep's pens take their masks from
// them, and the state machine sets and reads their passes by shingle
// selector.
#pragma once

#include <cstdint>
#include <memory>

class CPrintModeConfig;
class CSweep;

class CShinglerSet {
public:
    virtual ~CShinglerSet() = default;

    // False when a record of the chosen print mode is refused: the mode
    // cannot be printed.
    virtual bool Build(CPrintModeConfig& config) = 0;
    virtual void AttachShingles(CSweep& sweep) = 0;
    virtual void SetPass(std::uint32_t selector, std::uint32_t pass) = 0;
    // The pass count of the selector's first shingle object; 1 without one.
    virtual int GetPlaneShingleField(std::uint32_t selector) const = 0;
};

using ShinglerSetMaker = std::unique_ptr<CShinglerSet> (*)();
