/*
 * Keeps one override file object, created on first use, and reads through it.
 */
#include "kestrin/KestrinOverride.h"

OverrideFile& KestrinOverrideFile() {
    static OverrideFile file("c:\\fennix\\firmware.dll");
    return file;
}

std::shared_ptr<const std::vector<std::uint8_t>> LoadKestrinOverride() { return KestrinOverrideFile().Read(); }
