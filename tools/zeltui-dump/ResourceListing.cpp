/*
 * Turns a parsed image into text for a person to read. DescribeImage writes a header line, then
 * walks the resources in the order the image gives them and picks a formatter by type number. The
 * formatters append to the one output string they are handed, and data that fails to parse becomes
 * an "unreadable" line, so a bad resource does not stop the listing. ListResources takes the
 * shorter path and prints the tree without looking into the data. Names and captions are UTF-16 in
 * the image and go through ToUtf8 on their way out.
 */
#include "tools/zeltui-dump/ResourceListing.h"

#include <cstdio>

#include "tools/zeltui-dump/DialogTemplate.h"
#include "tools/zeltui-dump/ImageResources.h"
#include "zemvi_encap/swath_mgr/swathcut/dbview.h"

namespace {

// The listing is built by appending each piece to the text in place.  A
// literal put in front of a temporary string (`"#" + text`) becomes an insert
// at the string's front, in which g++ 12 at -O3 sees an overlapping copy that
// cannot happen and fails the build.
template <typename... Pieces>
void Append(std::string& out, const Pieces&... pieces) {
    (out.append(pieces), ...);
}

// Pads to eight digits, so 0x50 prints as 0x00000050. The longest result is ten characters and a
// terminator, which fits the 16-byte buffer.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

std::string NameText(const ResourceName& name) { return name.isNumber ? std::to_string(name.number) : ToUtf8(name.text); }

// Quoted, with quotes and backslashes escaped, so trailing spaces show.
std::string Quoted(std::u16string_view text) {
    std::string out = "\"";
    for (const char c : ToUtf8(text)) {
        // The test may run on UTF-8 bytes because the bytes of a multi-byte character are all 0x80
        // or above and cannot be mistaken for a quote or a backslash.
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// Keeps the two kinds of title apart: ordinal 5 prints as #5, while a title whose text is "#5"
// prints inside quotes.
std::string TitleText(const TextOrOrdinal& title) {
    if (!title.isOrdinal) return Quoted(title.text);
    std::string out = "#";
    Append(out, std::to_string(title.ordinal));
    return out;
}

std::string Geometry(int x, int y, int cx, int cy) {
    std::string out;
    Append(out, std::to_string(x), ",", std::to_string(y), " ", std::to_string(cx), "x", std::to_string(cy));
    return out;
}

// Names the set styles in the fixed order of the tests below, one space between them, and gives an
// empty string when none is set.
std::string DialogFlags(const DialogTemplate& d) {
    std::string flags;
    auto add = [&flags](bool on, const char* name) {
        if (!on) return;
        if (!flags.empty()) flags += ' ';
        flags += name;
    };
    add((d.style & kWsPopup) != 0, "popup");
    add((d.style & kWsChild) != 0, "child");
    // The caption style is two bits, border and dialog frame, so the whole mask is compared. A
    // dialog with just a border would pass a "not zero" test.
    add((d.style & kWsCaption) == kWsCaption, "caption");
    add((d.style & kWsSysMenu) != 0, "system-menu");
    add((d.style & kWsVisible) != 0, "visible");
    add((d.exStyle & kWsExContextHelp) != 0, "context-help");
    add((d.exStyle & kWsExLayoutRtl) != 0, "right-to-left");
    add((d.exStyle & kWsExRtlReading) != 0, "rtl-reading");
    return flags;
}

void DescribeDialog(std::string& out, const PeResource& resource) {
    std::string error;
    const std::optional<DialogTemplate> d = ParseDialogTemplate(resource.data, error);
    Append(out, "dialog ", NameText(resource.name));
    // The name is already in the text here, so a failure reads "dialog 101: unreadable: ..." and
    // still tells which resource it was.
    if (!d) {
        Append(out, ": unreadable: ", error, "\n");
        return;
    }
    Append(out, " ", Quoted(d->caption), " ", std::to_string(d->cx), "x", std::to_string(d->cy));
    if (d->hasFont)
        Append(out, " font ", Quoted(d->typeface), " ", std::to_string(d->pointSize), " weight ",
               std::to_string(d->weight));
    Append(out, " style ", Hex(d->style), " exstyle ", Hex(d->exStyle), " [", DialogFlags(*d), "] ",
           std::to_string(d->controls.size()), " controls\n");
    for (const DialogControl& c : d->controls) {
        Append(out, "    ", std::to_string(c.id), " ", ToUtf8(c.ClassName()), " ", TitleText(c.title), " ",
               Geometry(c.x, c.y, c.cx, c.cy), " style ", Hex(c.style));
        if (c.exStyle != 0) Append(out, " exstyle ", Hex(c.exStyle));
        if ((c.style & kWsVisible) == 0) out += " hidden";
        out += "\n";
    }
}

// Serves bitmaps and icon images alike, since both hold a device-independent bitmap; kind is the
// label that tells them apart in the listing.
void DescribeBitmap(std::string& out, const PeResource& resource, const char* kind) {
    std::string error;
    const std::optional<DibInfo> info = ParseDib(resource.data, error);
    Append(out, kind, " ", NameText(resource.name), ": ");
    if (!info) {
        Append(out, "unreadable: ", error, "\n");
        return;
    }
    Append(out, std::to_string(info->width), "x", std::to_string(info->height), ", ", std::to_string(info->bitCount),
           " bits a pixel\n");
}

void DescribeIconGroup(std::string& out, const PeResource& resource) {
    std::string error;
    const auto entries = ParseIconGroup(resource.data, error);
    Append(out, "icon group ", NameText(resource.name), ":");
    if (!entries) {
        Append(out, " unreadable: ", error, "\n");
        return;
    }
    // An icon directory stores width and height in one byte, where 0 stands for 256: a stored 48
    // prints as 48, a stored 0 as 256.
    for (const IconGroupEntry& e : *entries)
        Append(out, " image ", std::to_string(e.iconId), " ", std::to_string(e.width ? e.width : 256), "x",
               std::to_string(e.height ? e.height : 256), " ", std::to_string(e.colourCount), " colours ",
               std::to_string(e.bitCount), " bits;");
    out += "\n";
}

void DescribeVersion(std::string& out, const PeResource& resource) {
    // VS_VERSIONINFO: lengths and the key "VS_VERSION_INFO", then the fixed
    // information on a 4-byte boundary.
    const DbView view(resource.data);
    constexpr std::size_t kFixedAt = 40;  // 6 + 32 bytes of key, aligned to 4
    Append(out, "version ", NameText(resource.name), ": ");
    // 52 bytes is the whole fixed block and the constant is its signature. The bounds test comes
    // first, so neither the signature nor the version words below are read past the data.
    if (!view.Has(kFixedAt, 52) || view.U32(kFixedAt) != 0xFEEF04BDu) {
        out += "unreadable\n";
        return;
    }
    // Each word packs two parts of the version, the high half first: ms 0x00050002 with ls
    // 0x0A280000 prints as 5.2.2600.0.
    const std::uint32_t ms = view.U32(kFixedAt + 8), ls = view.U32(kFixedAt + 12);
    Append(out, "file version ", std::to_string(ms >> 16), ".", std::to_string(ms & 0xFFFF), ".",
           std::to_string(ls >> 16), ".", std::to_string(ls & 0xFFFF), "\n");
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = text[i];
        // Joins a surrogate pair into one code point, and the ++i in the sum consumes the second
        // half. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The size test keeps a high
        // surrogate at the end of the text from reading past it.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // Shifts bind tighter than & and |, so the bits are moved before they are masked or
            // merged. 0xE9 becomes C3 A9.
            out.push_back(static_cast<char>(0xC0 | c >> 6));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // 0x20AC becomes E2 82 AC: the top four bits, then two groups of six.
            out.push_back(static_cast<char>(0xE0 | c >> 12));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | c >> 18));
            out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string ListResources(const PeImage& image) {
    std::string out;
    for (const PeResource& r : image.Resources())
        Append(out, NameText(r.type), " ", NameText(r.name), " ", std::to_string(r.language), " ",
               std::to_string(r.data.size()), "\n");
    return out;
}

std::string DescribeImage(const PeImage& image) {
    std::string out;
    Append(out, "image: machine ", Hex(image.Machine()), image.IsDll() ? ", DLL" : ", not a DLL", ", entry ",
           Hex(image.EntryPoint()), ", imports:");
    if (image.Imports().empty()) out += " none";
    for (const std::string& name : image.Imports()) Append(out, " ", name);
    out += "\n";
    for (const PeResource& r : image.Resources()) {
        // Types named by text have no formatter and are left out here; ListResources still shows
        // them.
        if (!r.type.isNumber) continue;
        // Written before the switch so that it opens the same line the formatter continues, as in
        // "(language 1031) dialog 101 ...".
        if (r.language != kLanguageEnglishUs) Append(out, "(language ", std::to_string(r.language), ") ");
        switch (r.type.number) {
        case kRtDialog: DescribeDialog(out, r); break;
        case kRtBitmap: DescribeBitmap(out, r, "bitmap"); break;
        case kRtIcon: DescribeBitmap(out, r, "icon image"); break;
        case kRtGroupIcon: DescribeIconGroup(out, r); break;
        case kRtVersion: DescribeVersion(out, r); break;
        case kRtManifest:
            Append(out, "manifest ", NameText(r.name), ":\n");
            out.append(r.data.begin(), r.data.end());
            // Manifest bytes are copied as they are, so a missing final newline is added to start
            // the next resource on its own line. An empty manifest leaves just its heading.
            if (!r.data.empty() && r.data.back() != '\n') out += "\n";
            break;
        default: Append(out, "resource type ", NameText(r.type), " ", NameText(r.name), "\n"); break;
        }
    }
    return out;
}
