#pragma once

// The built zeltui.dll, read once by our own reader and shared by the tests.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/zeltui-dump/DialogTemplate.h"
#include "tools/zeltui-dump/PeImage.h"

namespace zeltui_test {

const std::vector<std::uint8_t>& ModuleBytes();
// Fails the calling test (fatally) when the file cannot be read.
const PeImage& Module();
// The US English resource of a numbered type, or a failed assertion.
const PeResource& Resource(std::uint32_t type, std::uint32_t id);
// The template of a dialog, parsed; a failed assertion when it is unreadable.
const DialogTemplate& Dialog(std::uint32_t id);

// Controls in template order whose text is exactly the given one.
std::vector<const DialogControl*> ControlsWithText(const DialogTemplate& dialog, std::u16string_view text);
std::vector<std::u16string> Texts(const DialogTemplate& dialog);

}  // namespace zeltui_test
