// Shinglers a module builds its own way from its own Shingler records, in
// place of the print-mode factory's: built once the machine is wired, they
// attach each new sweep's masks and move their passes.
#pragma once

#include <cstdint>

class CPrintModeConfig;
class CSweep;

class CModuleShinglers {
public:
    virtual ~CModuleShinglers() = default;
    // False when a record of the chosen print mode is refused: the mode
    // cannot be printed.
    virtual bool Build(CPrintModeConfig& config) = 0;
    virtual void AttachShingles(CSweep& sweep) = 0;
    virtual void SetPass(std::uint32_t selector, std::uint32_t pass) = 0;
    // The pass count of the selector's first shingle object; 1 without one.
    virtual int GetPlaneShingleField(std::uint32_t selector) const = 0;
};
