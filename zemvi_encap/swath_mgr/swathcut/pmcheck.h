// Checks every resource print mode of a database whole: its PMSpec, Shingler
// and Transition records load within their bytes and build the state machine
// its PMSpec names.  Run over databases as they are written and over files
// before they are used; a database with a fault is not to be used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/datfiles.h"

struct ShinglerServices;

struct PrintModeFault {
    std::uint32_t nameId = 0;
    std::string what;
};

std::vector<PrintModeFault> CheckPrintModes(const DatTable& table, const EngineProfile& profile,
                                            const ShinglerServices* services = nullptr);
