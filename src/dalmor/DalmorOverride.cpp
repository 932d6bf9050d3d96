/*
 * Reads the override file through one shared object, created on first use.
 */
#include "dalmor/DalmorOverride.h"

OverrideFile& DalmorOverrideFile() {
    static OverrideFile file("c:\\dalmor\\firmware.dll");
    return file;
}

std::shared_ptr<const std::vector<std::uint8_t>> LoadDalmorOverride() { return DalmorOverrideFile().Read(); }
