/*
 * States, as constant data, what 28 pairs of dialog templates must look like, each row describing
 * a left-to-right template and its right-to-left twin together. Tests walk kDialogTable, pick a
 * member of a pair by its identifier and compare the parsed template with the row. The constants
 * after the table name the templates that depart from the common rule, so a test can treat them
 * apart.
 */
#pragma once

// The dialog pairs of the settings user interface as the module must carry
// them: captions, sizes, fonts and the window flags.

#include <array>
#include <cstdint>
#include <string_view>

namespace zeltui_test {

// The two typefaces the templates ask for: MS Sans Serif and MS Shell Dlg.
enum class Font { Sans, Shell };

struct DialogRow {
    // Resource identifiers of the two members; the other fields hold for both alike.
    std::uint32_t ltr, rtl;
    std::u16string_view caption;  // empty: none
    // Dialog units, which follow the size of the dialog's font, not pixels.
    int cx, cy;
    Font font;
    // 400 is normal weight; 0, as in the row of 103, leaves the weight open.
    int weight;
    bool contextHelp;
    bool child;       // an embedded page; the others are pop-ups with a caption
    // Compared for pop-ups alone; it has no effect in a row whose child flag is set.
    bool noSystemMenu;
    bool visible;     // visible at creation
};

// The size is written out, so it must change with the rows: a row too many does not compile, but a
// row too few leaves a zeroed entry at the end, and the tests would then ask for dialog 0.
inline constexpr std::array<DialogRow, 28> kDialogTable{{
    {101, 174, u"", 393, 295, Font::Sans, 400, false, false, false, false},
    {103, 168, u"Color", 393, 295, Font::Sans, 0, false, false, false, false},
    {104, 175, u"copydll", 413, 279, Font::Shell, 400, true, false, false, false},
    {107, 167, u"Dialog", 393, 295, Font::Sans, 400, false, false, false, false},
    {124, 176, u"", 309, 98, Font::Shell, 400, true, false, false, false},
    {133, 185, u"", 309, 98, Font::Shell, 400, true, false, false, false},
    {162, 177, u"", 309, 98, Font::Shell, 400, true, false, false, false},
    {125, 169, u"Dialog", 297, 226, Font::Shell, 400, true, false, false, false},
    {132, 195, u"WARNING", 341, 134, Font::Shell, 400, false, false, false, true},
    {149, 170, u"Printing Shortcuts", 311, 87, Font::Shell, 400, false, false, false, false},
    {163, 171, u"", 292, 214, Font::Shell, 400, false, true, false, false},
    {165, 173, u"", 292, 214, Font::Shell, 400, false, true, false, false},
    {180, 218, u"SIZE IS:", 350, 238, Font::Shell, 400, true, false, false, false},
    {181, 219, u"MAXDPI", 341, 134, Font::Shell, 400, false, false, false, false},
    {191, 192, u"ADV_PHOTO_POPUP", 436, 135, Font::Shell, 400, false, false, false, false},
    {193, 194, u"PAPERTYPE TREEEVIEW POPUP", 240, 183, Font::Shell, 400, true, false, false, false},
    {196, 197, u"New Advanced Tab", 371, 284, Font::Sans, 400, true, false, false, false},
    {198, 199, u"OVERSPRAY", 203, 90, Font::Shell, 400, true, false, false, false},
    {200, 201, u"Ink Volume", 203, 90, Font::Shell, 400, true, false, false, false},
    {202, 203, u"Dialog", 203, 90, Font::Shell, 400, true, false, false, false},
    {204, 205, u"TILING SELECTION", 319, 252, Font::Shell, 400, true, false, false, false},
    {206, 207, u"TILING_3X3_SELECTION", 319, 252, Font::Shell, 400, true, false, false, false},
    {208, 209, u"TILING_4X4_SELECTION", 418, 292, Font::Shell, 400, true, false, false, false},
    {210, 211, u"TILINIG_5X5_SELECTION", 428, 294, Font::Shell, 400, true, false, false, false},
    {212, 213, u"For use in conjunction with support personel only", 274, 191, Font::Shell, 400, false, false, true, false},
    {214, 215, u"For use in conjunction with support personel only", 280, 103, Font::Shell, 400, false, false, true, false},
    {216, 217, u"Feature unavailable", 379, 156, Font::Shell, 400, false, false, false, false},
    {220, 221, u"Dialog", 341, 134, Font::Shell, 400, false, false, false, false},
}};

// The one right-to-left template that also reads right to left.
inline constexpr std::uint32_t kRtlReadingDialog = 197;
// The one pair whose members have different controls.
inline constexpr std::uint32_t kMainPage = 101, kMainPageRtl = 174;

}  // namespace zeltui_test
