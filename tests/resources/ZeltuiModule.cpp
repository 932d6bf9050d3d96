/*
 * Reads the built library once and serves its parts to the tests by reference. Bytes are parsed
 * into an image, the image is searched for a resource, and a dialog resource is parsed into a
 * template, each step calling the one before it on demand. The results live in function-local
 * statics, so references stay valid while tests run. An unreadable image, an absent resource or a
 * bad template ends in an exception.
 */
#include "ZeltuiModule.h"

#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include <gtest/gtest.h>

namespace zeltui_test {

// A file that cannot be opened gives an empty vector here, and the failure surfaces when Module
// parses it.
const std::vector<std::uint8_t>& ModuleBytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::ifstream file(ZELTUI_DLL_PATH, std::ios::binary);
        return std::vector<std::uint8_t>{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }();
    return bytes;
}

const PeImage& Module() {
    // The parse runs once even when it fails: the reader's message is reported that one time, and
    // later calls find the null pointer and throw.
    static const std::unique_ptr<PeImage> image = [] {
        std::string error;
        std::optional<PeImage> parsed = PeImage::Parse(ModuleBytes(), error);
        EXPECT_TRUE(parsed) << ZELTUI_DLL_PATH << ": " << error;
        return parsed ? std::make_unique<PeImage>(std::move(*parsed)) : std::unique_ptr<PeImage>();
    }();
    if (!image) throw std::runtime_error("zeltui.dll is not readable");
    return *image;
}

const PeResource& Resource(std::uint32_t type, std::uint32_t id) {
    const PeResource* resource = Module().Find(type, id, kLanguageEnglishUs);
    if (!resource) throw std::runtime_error("no resource of type " + std::to_string(type) + " id " + std::to_string(id));
    return *resource;
}

const DialogTemplate& Dialog(std::uint32_t id) {
    // Map nodes do not move on insertion, so references handed out earlier survive later calls.
    static std::map<std::uint32_t, DialogTemplate> parsed;
    if (const auto found = parsed.find(id); found != parsed.end()) return found->second;
    std::string error;
    std::optional<DialogTemplate> dialog = ParseDialogTemplate(Resource(kRtDialog, id).data, error);
    if (!dialog) throw std::runtime_error("dialog " + std::to_string(id) + " unreadable: " + error);
    return parsed.emplace(id, std::move(*dialog)).first->second;
}

// The pointers lead into the dialog's own controls, so the dialog must outlive the result.
std::vector<const DialogControl*> ControlsWithText(const DialogTemplate& dialog, std::u16string_view text) {
    std::vector<const DialogControl*> found;
    for (const DialogControl& c : dialog.controls)
        if (!c.title.isOrdinal && c.title.text == text) found.push_back(&c);
    return found;
}

std::vector<std::u16string> Texts(const DialogTemplate& dialog) {
    std::vector<std::u16string> texts;
    for (const DialogControl& c : dialog.controls)
        if (!c.title.isOrdinal) texts.push_back(c.title.text);
    return texts;
}

}  // namespace zeltui_test
