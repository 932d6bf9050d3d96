/*
 * Turns the bytes of an extended dialog template into a DialogTemplate with its controls, or into
 * a reason why they are not one. ParseDialogTemplate reads the fields in file order through one
 * TemplateCursor, since each read starts where the last one ended. After the first fault the
 * fixed-size reads give zeros, so the parser need not test each field and asks for the error once
 * at the end.
 */
#include "tools/zeltui-dump/DialogTemplate.h"

#include "zemvi_encap/swath_mgr/swathcut/dbview.h"

namespace {

constexpr std::uint16_t kOrdinalMark = 0xFFFF;

// A cursor over the template that remembers the first fault.
class TemplateCursor {
public:
    explicit TemplateCursor(std::span<const std::uint8_t> bytes) : view_(bytes) {}

    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

    // Take moves at_ first, so the value lies just behind it: a 2-byte read at 6 leaves at_ at 8
    // and fetches from 6.
    std::uint8_t U8() { return Take(1) ? view_.U8(at_ - 1) : 0; }
    std::uint16_t U16() { return Take(2) ? view_.U16(at_ - 2) : 0; }
    std::uint32_t U32() { return Take(4) ? view_.U32(at_ - 4) : 0; }
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }

    std::u16string Text() {
        std::u16string text;
        for (char16_t c = static_cast<char16_t>(U16()); Ok() && c != 0; c = static_cast<char16_t>(U16())) text.push_back(c);
        return text;
    }
    TextOrOrdinal TextOrNumber() {
        // A first word of 0xFFFF announces an ordinal in the next word; a first word of zero is an
        // empty text. With fewer than 4 bytes left the mark goes to Text, which runs into the end
        // and fails.
        if (view_.U16(at_) == kOrdinalMark && view_.Has(at_, 4)) {
            at_ += 2;
            return {true, U16(), {}};
        }
        return {false, 0, Text()};
    }
    std::vector<std::uint8_t> Bytes(std::size_t count) {
        if (!Take(count)) return {};
        return {view_.Data() + at_ - count, view_.Data() + at_};
    }
    // Items start on 4-byte boundaries of the template.
    void AlignTo4() {
        // Rounds up from the start of the span: 30 becomes 32, and 32 stays. Going through Take
        // makes missing padding a fault.
        const std::size_t aligned = (at_ + 3) & ~static_cast<std::size_t>(3);
        Take(aligned - at_);
    }
    void Fail(const std::string& why) {
        if (error_.empty()) error_ = why;
    }

private:
    bool Take(std::size_t count) {
        if (!Ok()) return false;
        if (!view_.Has(at_, count)) {
            Fail("template cut short at byte " + std::to_string(at_));
            return false;
        }
        at_ += count;
        return true;
    }

    DbView view_;
    std::size_t at_ = 0;
    std::string error_;
};

}  // namespace

std::u16string DialogControl::ClassName() const {
    if (!windowClass.isOrdinal) return windowClass.text;
    switch (windowClass.ordinal) {
    case 0x80: return u"Button";
    case 0x81: return u"Edit";
    case 0x82: return u"Static";
    case 0x83: return u"ListBox";
    case 0x84: return u"ScrollBar";
    case 0x85: return u"ComboBox";
    default: {
        const std::string number = std::to_string(windowClass.ordinal);
        // The digits are ASCII, so they widen one by one: ordinal 0x86 gives "#134".
        return u"#" + std::u16string(number.begin(), number.end());
    }
    }
}

std::optional<DialogTemplate> ParseDialogTemplate(std::span<const std::uint8_t> bytes, std::string& error) {
    TemplateCursor in(bytes);
    DialogTemplate dialog;
    const std::uint16_t version = in.U16(), signature = in.U16();
    if (in.Ok() && (version != 1 || signature != 0xFFFF)) in.Fail("not an extended dialog template");
    dialog.helpId = in.U32();
    dialog.exStyle = in.U32();
    dialog.style = in.U32();
    const std::uint16_t count = in.U16();
    dialog.x = in.I16();
    dialog.y = in.I16();
    dialog.cx = in.I16();
    dialog.cy = in.I16();
    dialog.menu = in.TextOrNumber();
    dialog.windowClass = in.TextOrNumber();
    dialog.caption = in.Text();
    // Without this bit the font fields are absent, and reading them would swallow the start of the
    // first item.
    if ((dialog.style & kDsSetFont) != 0) {
        dialog.hasFont = true;
        dialog.pointSize = in.U16();
        dialog.weight = in.U16();
        dialog.italic = in.U8();
        dialog.charset = in.U8();
        dialog.typeface = in.Text();
    }
    // Testing Ok() keeps a large count from appending blank controls after a fault.
    for (std::uint16_t i = 0; i < count && in.Ok(); ++i) {
        // Aligning before each item, not after it, means the last one needs no padding behind it.
        in.AlignTo4();
        DialogControl control;
        control.helpId = in.U32();
        control.exStyle = in.U32();
        control.style = in.U32();
        control.x = in.I16();
        control.y = in.I16();
        control.cx = in.I16();
        control.cy = in.I16();
        control.id = static_cast<std::int32_t>(in.U32());
        control.windowClass = in.TextOrNumber();
        control.title = in.TextOrNumber();
        const std::uint16_t extra = in.U16();
        control.creationData = in.Bytes(extra);
        dialog.controls.push_back(std::move(control));
    }
    if (!in.Ok()) {
        error = in.Error();
        return std::nullopt;
    }
    return dialog;
}
