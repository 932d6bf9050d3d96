// The texts of the controls, exactly as the user interface shows them (odd
// spellings and quotes included), which of them start hidden, and the
// controls whose kind matters to the user interface.

#include <algorithm>
#include <cctype>
#include <map>

#include <gtest/gtest.h>

#include "ZeltuiModule.h"
#include "tools/zeltui-dump/ResourceListing.h"

using namespace zeltui_test;

namespace {

// What one dialog's controls must say. The rows name left-to-right templates, since the twin test
// already holds the others to the same controls; 174 has its own row because the main page's
// layouts differ.
struct TextsRow {
    std::uint32_t id;
    std::vector<std::u16string> texts;   // each must be there, as often as listed
    // Each control with such a text must be hidden, so a text that a visible control also carries
    // cannot be listed here.
    std::vector<std::u16string> hidden;  // texts whose controls start hidden
};

// Named once because the rows of 181 and 191 need it twice each, as a text that must be there and
// as one that starts hidden. The double quote inside the word is part of the expected text.
const std::u16string kDontShow = u"DON\"T SHOW ME THIS MESSAGE AGAIN";

// Gives the captions of a run of tiles, counted from 1: Pages(4) is PAGE 1, PAGE 2, PAGE 3, PAGE
// 4. A count of 0 gives an empty list.
std::vector<std::u16string> Pages(int count) {
    std::vector<std::u16string> pages;
    for (int i = 1; i <= count; ++i) {
        const std::string text = "PAGE " + std::to_string(i);
        // Widening char by char is enough here because the text is plain ASCII.
        pages.emplace_back(text.begin(), text.end());
    }
    return pages;
}

// Takes the first list by value so that it can be extended and handed back. For dialog 204 the
// four page captions are followed by seven further texts, eleven in all.
std::vector<std::u16string> Join(std::vector<std::u16string> a, const std::vector<std::u16string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The table is built on the first call, which comes from a running test, so kDontShow is already
// constructed when the rows copy it. Later calls return the same table.
const std::vector<TextsRow>& Rows() {
    static const std::vector<TextsRow> rows = {
        {101,
         {u"BASIC OPTIONS", u"PAPER &TYPE:", u"PAP&ER SOURCE:", u"P&RINT QUALITY:", u"PORTRAIT", u"PORTRAIT", u"LANDSCAPE",
          u"SI&ZE:", u"&BORDERLESS", u"RESOLUTION", u"SHOW PREVIE&W BEFORE PRINTING", u"PAPER SAVING OPTIONS",
          u"TWO-SIDED PRI&NTING:", u"FLIP PAGES &UP", u"PRESERVE LA&YOUT", u"&PAGES PER SHEET:", u"PA&GE ORDER:",
          u"BOO&KLET LAYOUT:", u"PR&INTER SERVICES", u"&HELP", u"COLOR OPTIONS", u"P&RINT IN COLOR",
          u"P&RINT IN GRAY SCALE", u"CO&LOR MANAGEMENT"},
         {u"PAP&ER SOURCE:", u"CO&LOR MANAGEMENT"}},
        {174,
         {u"BASIC OPTIONS", u"PAPER &TYPE:", u"PAP&ER SOURCE:", u"P&RINT QUALITY:", u"PORTRAIT", u"PORTRAIT", u"LANDSCAPE",
          u"SI&ZE:", u"&BORDERLESS", u"RESOLUTION", u"SHOW PREVIE&W BEFORE PRINTING", u"PAPER SAVING OPTIONS",
          u"TWO-SIDED PRI&NTING:", u"FLIP PAGES &UP", u"PRESERVE LA&YOUT", u"&PAGES PER SHEET:", u"PA&GE ORDER:",
          u"BOO&KLET LAYOUT:", u"PR&INTER SERVICES", u"&HELP", u"RESIZING OPTIONS", u"PRINT AT ACTUAL SIZE",
          u"SCALE TO PAPER SIZE", u"QV VERIDAN TECHNOLOGIES               ", u"REMOVE RED EYE", u"&FACTORY DEFAULTS"},
         {u"PAP&ER SOURCE:", u"REMOVE RED EYE", u"&FACTORY DEFAULTS"}},
        {103,
         {u"COLOR OPTIONS", u"P&RINT IN COLOR", u"P&RINT IN GRAY SCALE", u"CO&LOR MANAGEMENT", u"R&ENDERING INTENT",
          u"INSTALLED PRINT &CARTRIDGES", u"ICM PROFILE:", u"sRGB COLOR SPACE PROFILE.ICM", u"SHOW PREVIE&W BEFORE PRINTING",
          u"ADVANCED COLOR SETTINGS.", u"&FACTORY DEFAULTS", u"PR&INTER SERVICES", u"&HELP"},
         {u"CO&LOR MANAGEMENT", u"R&ENDERING INTENT", u"INSTALLED PRINT &CARTRIDGES", u"ICM PROFILE:",
          u"sRGB COLOR SPACE PROFILE.ICM", u"&FACTORY DEFAULTS"}},
        {104,
         {u"More Color Options", u"&Brightness:", u"Darker", u"Lighter", u"&Saturation:", u"Muted", u"Vibrant",
          u"Color &Tone:", u"Cooler", u"Warmer", u"CY&AN:", u"&Magenta:", u"&Yellow:", u"Blac&k:", u"-50", u"-50", u"-50",
          u"-50", u"0", u"0", u"0", u"0", u"50", u"50", u"50", u"50", u"Preview", u"Before:", u"After:", u"OK", u"Cancel"},
         {}},
        {107,
         {u"A printing shortcut is a collection of saved print settings that you can select with a single click",
          u"Printing Shortcuts:", u"Sa&ve", u"De&lete", u"Reset", u"PS_STATIC1", u"PS_STATIC2", u"PS_STATIC3", u"PS_STATIC4",
          u"PS_STATIC6", u"PS_STATIC6", u"PS_CHECK1", u"PS_CHECK2", u"PS_BUTTON", u"&Help"},
         {u"PS_STATIC1", u"PS_STATIC2", u"PS_STATIC3", u"PS_STATIC4", u"PS_STATIC6", u"PS_CHECK1", u"PS_CHECK2"}},
        {124,
         {u"Black Render DPI", u"Color Input DPI", u"Color Output", u":", u":", u":", u"", u"", u"",
          u"Maximum dpi may be enabled on the Advanced Tab", u"OK"},
         {}},
        {133,
         {u"Black Render DPI", u"Color Input DPI", u"Color Output", u":", u":", u":", u"RESOLUTION", u"RESOLUTION",
          u"RESOLUTION", u"Maximum dpi may be enabled on the Advanced Tab", u"OK"},
         {}},
        {162,
         {u"Black Render DPI", u"Color Input DPI", u"Color Output", u":", u":", u":", u"", u"", u"",
          u"Maximum dpi may be enabled on the Advanced Tab", u"OK"},
         {}},
        {125, {u"Button1", u"Button2"}, {}},
        {132, {u"MESSAGE", u"TEXT", u"Close"}, {}},
        {149, {u"NAME", u"TYPE A NEW PRINTING SHORTCUT NAME HERE", u"OK", u"CANCEL"}, {}},
        {180, {u"DISPLAY ONLY:", u"&METRIC", u"&ENGLISH", u"OK", u"Cancel"}, {}},
        {181, {u"STATIC TEXT", kDontShow, u"CLOSE"}, {kDontShow}},
        {191, {u"STATIC TEXT", u"STATIC TEXT", kDontShow, u"CLOSE"}, {kDontShow}},
        {193, {u"OK", u"Cancel"}, {}},
        {196,
         {u"Features", u"MINIMIZE MARZINS", u"ENABLE MAXIMUM DPI SETTING", u"ENABLE QV VERIDAN TECHNOLOGIES", u"INK VOLUME:",
          u"INKVOLUME CHANGE", u"DRY TIME:", u"DRYTIME CHANGE", u"POSTER_PRINTING:", u"SELECT TILES...", u"Layout Options",
          u"PAGE ORDER:", u"BACK TO FRONT", u"FRONT TO BACK"},
         {}},
        {198, {u"OVERSPRAY", u"DEAFAULT", u"LEAST", u"OK", u"Cancel"}, {}},
        {200, {u"Ink Volume", u"LIGHTER", u"HEAVIEST", u"OK", u"Cancel"}, {}},
        {202, {u"Dry Time", u"LESS", u"MORE", u"OK", u"Cancel"}, {}},
        {204,
         Join(Pages(4), {u"CLICK TO SELECT OR REMOVE TILES:", u"Number of tiles selected:", u"04", u"OK", u"CANCEL",
                         u"SELECT ALL", u"REMOVE ALL"}),
         {}},
        {206, Join(Pages(9), {u"Number of tiles Selected:", u"09", u"OK", u"Cancel", u"SELECT ALL", u"REMOVE ALL"}), {}},
        {208, Join(Pages(16), {u"Number of tiles selected:", u"16", u"OK", u"Cancel", u"SELECT ALL", u"REMOVE ALL"}), {}},
        {210, Join(Pages(25), {u"Number of tiles selected:", u"32", u"OK", u"Cancel", u"SELECT ALL", u"REMOVE ALL"}), {}},
        {212,
         {u"1", u"2", u"11", u"12", u"13", u"14", u"15", u"16", u"17", u"21", u"22", u"23", u"24", u"25", u"26", u"27", u"31",
          u"41", u"42", u"43", u"44", u"45", u"51", u"3865", u"OK", u"Cancel"},
         {}},
        {214, {u"1", u"41", u"42", u"43", u"44", u"45", u"51", u"3865", u"OK", u"Cancel"}, {}},
        {216, {u"OK"}, {}},
        {220, {u"STATIC TEXT", u"CHECK BOX", u"CLOSE"}, {}},
    };
    return rows;
}

// Looks each listed text up in the parsed template, first for presence and number, then for the
// hidden style.
TEST(ControlTexts, AreThereExactlyAsWrittenAndHiddenWhereTheyStartHidden) {
    for (const TextsRow& row : Rows()) {
        SCOPED_TRACE("dialog " + std::to_string(row.id));
        const DialogTemplate& d = Dialog(row.id);
        std::map<std::u16string, int> wanted;
        // Counting turns repeats in a row into a demand: 101 lists PORTRAIT twice, so two controls
        // must carry it, and 104 asks for four reading -50. The number is a minimum; further
        // controls with the same text are accepted.
        for (const std::u16string& t : row.texts) ++wanted[t];
        for (const auto& [text, count] : wanted)
            EXPECT_GE(ControlsWithText(d, text).size(), static_cast<std::size_t>(count)) << '"' << ToUtf8(text) << '"';
        for (const std::u16string& text : row.hidden) {
            const auto found = ControlsWithText(d, text);
            // Without this a text that no control carries would pass, since the loop after it
            // would have nothing to check.
            EXPECT_FALSE(found.empty()) << ToUtf8(text);
            for (const DialogControl* c : found) EXPECT_EQ(c->style & kWsVisible, 0u) << ToUtf8(text);
        }
    }
}

TEST(ControlTexts, PagesWhoseControlsAllStartHidden) {
    for (const std::uint32_t id : {196u, 197u}) {
        // An empty template would pass the loop below without a single check, so it is ruled out
        // first.
        ASSERT_FALSE(Dialog(id).controls.empty());
        for (const DialogControl& c : Dialog(id).controls) EXPECT_EQ(c.style & kWsVisible, 0u) << id << " " << c.id;
    }
    int hiddenLabels = 0;
    // Each comparison adds 0 or 1, so the sum is the number of static controls without the visible
    // style. The row for 216 names only its OK button; these labels are held by their count
    // instead.
    for (const DialogControl& c : Dialog(216).controls)
        hiddenLabels += c.ClassName() == u"Static" && (c.style & kWsVisible) == 0;
    EXPECT_EQ(hiddenLabels, 18);
    // The pair 165 and 173 is an embedded page with no controls of its own.
    EXPECT_TRUE(Dialog(165).controls.empty());
    EXPECT_TRUE(Dialog(173).controls.empty());
}

// What a tile dialog must hold. The count is text because it is compared with a control's title,
// leading zero included.
struct TilesRow {
    std::uint32_t id;
    int tiles;
    std::u16string count;
};

// The tiles are owner-drawn buttons, and the count beside its label is preset.
TEST(TileSelection, HasItsTilesAndPresetsItsCount) {
    // A button's type is a number in the low four bits of its style, not a set of flags, so the
    // bits are masked out and compared whole. Testing single bits would confuse kinds: 0xB
    // contains the bits of 0x3, an automatic check box.
    constexpr std::uint32_t kOwnerDraw = 0xB, kButtonTypeMask = 0xF;
    const TilesRow rows[] = {{204, 4, u"04"}, {206, 9, u"09"}, {208, 16, u"16"}, {210, 25, u"32"}};
    for (const TilesRow& row : rows) {
        const DialogTemplate& d = Dialog(row.id);
        int tiles = 0;
        for (const DialogControl& c : d.controls)
            if (c.ClassName() == u"Button" && (c.style & kButtonTypeMask) == kOwnerDraw) {
                ++tiles;
                EXPECT_EQ(c.title.text, Pages(row.tiles)[static_cast<std::size_t>(tiles - 1)]) << row.id;
            }
        EXPECT_EQ(tiles, row.tiles) << row.id;

        // Only the start of the label is matched because its ending varies: dialog 206 writes
        // Selected with a capital, the others do not.
        const auto label = std::find_if(d.controls.begin(), d.controls.end(), [](const DialogControl& c) {
            return c.title.text.starts_with(u"Number of tiles ");
        });
        // The label must be found before stepping past it, and a control must follow it before
        // that one is read; hence two checks in this order.
        ASSERT_NE(label, d.controls.end()) << row.id;
        ASSERT_NE(label + 1, d.controls.end()) << row.id;
        // The count is known only by its place, directly after the label in template order, so a
        // control put between the two would break this.
        EXPECT_EQ((label + 1)->title.text, row.count) << row.id;
        EXPECT_EQ((label + 1)->ClassName(), u"Static") << row.id;
    }
}

// Works byte by byte on the UTF-8 form, which suits the ASCII class names it is used for. The cast
// to unsigned char is needed because std::tolower is undefined for negative values.
std::string Lower(std::u16string_view text) {
    std::string out = ToUtf8(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The name must be given in lower case, as only the control's side is lowered; a capital in it
// would make the count 0.
int CountClass(std::uint32_t id, const std::string& lowerName) {
    const auto& controls = Dialog(id).controls;
    return static_cast<int>(std::count_if(controls.begin(), controls.end(),
                                          [&](const DialogControl& c) { return Lower(c.ClassName()) == lowerName; }));
}

// Window classes are matched without regard to case.
TEST(ControlKinds, SlidersTreesAndTheRunTimeForm) {
    // One slider each for brightness, saturation, tone, cyan, magenta, yellow and black.
    EXPECT_EQ(CountClass(104, "msctls_trackbar32"), 7);
    for (const std::uint32_t id : {198u, 200u, 202u}) EXPECT_EQ(CountClass(id, "msctls_trackbar32"), 1) << id;
    for (const std::uint32_t id : {180u, 193u}) EXPECT_EQ(CountClass(id, "systreeview32"), 1) << id;
    EXPECT_EQ(CountClass(104, "edit"), 7) << "a number field beside each slider";

    // The types exclude each other, so a button adds to one of the three counts at most; a style
    // ending in 0x7 counts as a group box only, and a plain push button counts nowhere.
    constexpr std::uint32_t kButtonTypeMask = 0xF, kGroupBox = 0x7, kAutoCheckBox = 0x3, kAutoRadio = 0x9;
    int groups = 0, checks = 0, radios = 0;
    for (const DialogControl& c : Dialog(125).controls) {
        // The low style bits mean something else in other window classes, so those controls must
        // not reach the type checks.
        if (c.ClassName() != u"Button") continue;
        groups += (c.style & kButtonTypeMask) == kGroupBox;
        checks += (c.style & kButtonTypeMask) == kAutoCheckBox;
        radios += (c.style & kButtonTypeMask) == kAutoRadio;
    }
    // The row for 125 lists only two texts, so the make-up of this form is held mainly by the
    // number of controls of each kind.
    EXPECT_EQ(groups, 4);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(radios, 2);
    EXPECT_EQ(CountClass(125, "edit"), 3);
}

}  // namespace
