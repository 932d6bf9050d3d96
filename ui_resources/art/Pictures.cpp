/*
 * Paints fixed pictures out of Canvas shapes: helpers such as Page or Landscape draw a piece at a
 * given place, picture functions combine pieces, and kBitmaps ties each picture to an id, size and
 * colour depth. The caller walks Bitmaps(), makes a canvas of the stated size and passes it to
 * `draw`. Nothing is blended, so the order of calls within a function is the layering, back to
 * front. The 48 x 48 pictures use fixed coordinates, so changing their size in the table does not
 * rescale them.
 */
#include "Pictures.h"

#include <algorithm>
#include <array>

namespace {

constexpr Rgba kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255}, kGrey{128, 128, 128, 255},
    kLightGrey{192, 192, 192, 255}, kPale{232, 232, 232, 255}, kCyan{0, 255, 255, 255},
    kMagenta{255, 0, 255, 255}, kYellow{255, 255, 0, 255}, kRed{208, 32, 32, 255}, kBlue{40, 80, 200, 255},
    kSky{150, 200, 245, 255}, kSea{30, 110, 190, 255}, kSand{235, 210, 150, 255}, kGrass{60, 150, 60, 255},
    kSun{255, 210, 40, 255}, kWood{222, 184, 135, 255}, kSkin{240, 190, 150, 255}, kRoad{90, 90, 90, 255},
    kFrame{120, 80, 40, 255}, kText{96, 96, 96, 255}, kFaint{210, 210, 210, 255}, kBadge{40, 120, 200, 255}, kArrow{0, 0, 255, 255};

// ---- pieces ---------------------------------------------------------------

void Page(Canvas& c, int x, int y, int w, int h, Rgba border = kGrey) {
    // Offset by one and drawn first, so only its right and bottom edges stay visible; a page
    // therefore takes w + 1 by h + 1 pixels.
    c.FillRect(x + 1, y + 1, w, h, kLightGrey);  // shadow
    c.FillRect(x, y, w, h, kWhite);
    c.FrameRect(x, y, w, h, border);
}

void TextLines(Canvas& c, int x, int y, int w, int rows, Rgba ink = kText) {
    // Lines sit three pixels apart and each third one is cut to two thirds: w = 22 gives 22, 22,
    // 14. Eight rows span 22 pixels.
    for (int i = 0; i < rows; ++i) c.Line(x, y + 3 * i, x + (i % 3 == 2 ? w * 2 / 3 : w) - 1, y + 3 * i, ink);
}

// A landscape: sky, sun, hills.
void Landscape(Canvas& c, int x, int y, int w, int h) {
    c.FillRect(x, y, w, h, kSky);
    c.FillEllipse(x + w * 3 / 4, y + h / 4, h / 7 + 1, h / 7 + 1, kSun);
    c.FillPolygon({{x, y + h}, {x, y + h * 3 / 5}, {x + w / 3, y + h * 2 / 5}, {x + w * 2 / 3, y + h * 3 / 5},
                   {x + w, y + h / 2}, {x + w, y + h}},
                  kGrass);
}

// A page whose top-right corner is folded down.
void FoldedPage(Canvas& c, int x, int y, int w, int h) {
    const int fold = w / 3;
    c.FillPolygon({{x + 1, y + 1}, {x + w - fold + 1, y + 1}, {x + w + 1, y + fold + 1}, {x + w + 1, y + h + 1},
                   {x + 1, y + h + 1}},
                  kLightGrey);
    c.FillPolygon({{x, y}, {x + w - fold, y}, {x + w, y + fold}, {x + w, y + h}, {x, y + h}}, kWhite);
    c.Line(x, y, x + w - fold, y, kGrey);
    c.Line(x + w - fold, y, x + w - 1, y + fold - 1, kGrey);
    c.Line(x + w - 1, y + fold, x + w - 1, y + h - 1, kGrey);
    c.Line(x, y + h - 1, x + w - 1, y + h - 1, kGrey);
    c.Line(x, y, x, y + h - 1, kGrey);
    // The flap goes over the white page. Its fill stops just short of the diagonal but covers the
    // crease column x + w - fold, so the crease lines must come after it.
    c.FillPolygon({{x + w - fold, y}, {x + w - fold, y + fold}, {x + w, y + fold}}, kPale);
    c.Line(x + w - fold, y, x + w - fold, y + fold, kGrey);
    c.Line(x + w - fold, y + fold, x + w - 1, y + fold, kGrey);
}

void Car(Canvas& c, int x, int y, int w) {
    // Height of the body only: the wheels are centred on y + h and reach h / 3 + 1 further. For w
    // = 30 that is h = 10 and a lowest row of y + 14.
    const int h = w / 3;
    c.FillRect(x, y + h / 2, w, h / 2 + 1, kRed);
    c.FillPolygon({{x + w / 5, y + h / 2}, {x + w * 3 / 10, y}, {x + w * 7 / 10, y}, {x + w * 4 / 5, y + h / 2}}, kRed);
    c.FillPolygon({{x + w / 4 + 1, y + h / 2}, {x + w / 3, y + 2}, {x + w * 2 / 3, y + 2}, {x + w * 3 / 4 - 1, y + h / 2}},
                  kSky);
    c.FillEllipse(x + w / 4, y + h, h / 3 + 1, h / 3 + 1, kBlack);
    c.FillEllipse(x + w * 3 / 4, y + h, h / 3 + 1, h / 3 + 1, kBlack);
}

void CarPhotoIn(Canvas& c, int x, int y, int w, int h) {
    c.FillRect(x, y, w, h, kSky);
    c.FillRect(x, y + h * 2 / 3, w, h - h * 2 / 3, kRoad);
    Car(c, x + w / 8, y + h / 3, w * 3 / 4);
    c.FrameRect(x, y, w, h, kGrey);
}

void CornerMarks(Canvas& c, int x, int y, int w, int h) {
    constexpr int kArm = 5;
    const std::array<Point, 4> corners{{{x, y}, {x + w - 1, y}, {x, y + h - 1}, {x + w - 1, y + h - 1}}};
    for (const Point p : corners) {
        // Direction from the corner towards the inside. Each mark starts two pixels outside the
        // corner, so the photo needs that margin: corner (8, 12) gives arms from (6, 10) to (11,
        // 10) and to (6, 15).
        const int dx = p.x == x ? 1 : -1, dy = p.y == y ? 1 : -1;
        c.Line(p.x - 2 * dx, p.y - 2 * dy, p.x - 2 * dx + dx * kArm, p.y - 2 * dy, kBlack);
        c.Line(p.x - 2 * dx, p.y - 2 * dy, p.x - 2 * dx, p.y - 2 * dy + dy * kArm, kBlack);
    }
}

// ---- 48 x 48 pictures -------------------------------------------------------

void BlankSheet(Canvas& c) { Page(c, 10, 4, 28, 40); }

void Spread(Canvas& c) {
    // The left page comes first: its shadow would otherwise show in column 24, the first of the
    // right page.
    Page(c, 3, 8, 21, 32);
    Page(c, 24, 8, 21, 32);
    TextLines(c, 6, 12, 15, 8);
    TextLines(c, 27, 12, 15, 8);
}

void TiledPhoto(Canvas& c) {
    Landscape(c, 4, 8, 40, 32);
    // Two-pixel gaps leave four tiles of 19 x 15; the frame is drawn last to close the ends of the
    // gaps.
    c.FillRect(23, 8, 2, 32, kWhite);
    c.FillRect(4, 23, 40, 2, kWhite);
    c.FrameRect(4, 8, 40, 32, kGrey);
}

void DiscLabel(Canvas& c) {
    c.FillEllipse(24, 24, 21, 21, kLightGrey);
    c.FillEllipse(24, 24, 18, 18, kBlue);
    c.FillRect(10, 16, 28, 3, kYellow);
    c.FillEllipse(24, 24, 7, 7, kLightGrey);
    c.FillEllipse(24, 24, 3, 3, kWhite);
}

void FoldedDocument(Canvas& c) {
    FoldedPage(c, 9, 4, 30, 40);
    TextLines(c, 13, 18, 22, 8);
}

void BeachPhoto(Canvas& c) {
    c.FillRect(3, 6, 42, 36, kFrame);
    c.FillRect(6, 9, 36, 30, kSky);
    c.FillRect(6, 22, 36, 7, kSea);
    c.FillRect(6, 29, 36, 10, kSand);
    c.FillEllipse(24, 19, 3, 3, kSkin);            // head
    c.FillRect(22, 23, 5, 8, kRed);                // swimsuit
    c.Line(22, 31, 21, 36, kSkin);                 // legs
    c.Line(26, 31, 27, 36, kSkin);
    c.FillEllipse(37, 13, 2, 2, kSun);
}

void FadedDocument(Canvas& c) {
    Page(c, 9, 4, 30, 40, kFaint);
    TextLines(c, 13, 9, 22, 11, kFaint);
}

void DocumentWithPicture(Canvas& c) {
    Page(c, 9, 4, 30, 40);
    TextLines(c, 13, 8, 22, 4);
    Landscape(c, 13, 20, 22, 12);
    TextLines(c, 13, 35, 22, 2);
}

void CardStack(Canvas& c) {
    // Back to front: i = 2 at (14, 18) is painted first, and the front card at (6, 8), the only
    // one with a blue strip, last.
    for (int i = 2; i >= 0; --i) {
        const int x = 6 + 4 * i, y = 8 + 5 * i;
        c.FillRect(x, y, 30, 20, kWhite);
        c.FrameRect(x, y, 30, 20, kGrey);
        c.FillRect(x + 2, y + 2, 26, 4, i == 0 ? kBlue : kPale);
    }
}

void CarPhoto(Canvas& c) { CarPhotoIn(c, 4, 10, 40, 28); }

void CarPhotoWithMarks(Canvas& c) {
    CarPhotoIn(c, 8, 12, 32, 24);
    CornerMarks(c, 8, 12, 32, 24);
}

void Postcard(Canvas& c) {
    // One fill serves as the card's face and, in row 38 below the frame, as its lower edge.
    c.FillRect(4, 11, 41, 28, kPale);
    c.FrameRect(3, 10, 42, 28, kGrey);
    Landscape(c, 6, 13, 17, 22);
    c.Line(25, 13, 25, 34, kLightGrey);
    c.FillRect(36, 13, 6, 7, kRed);
    TextLines(c, 28, 24, 14, 4);
}

void Slide(Canvas& c) {
    c.FillRect(3, 8, 42, 32, kWhite);
    c.FrameRect(3, 8, 42, 32, kGrey);
    c.FillRect(4, 9, 40, 5, kBlue);
    // Bars stand on the axis in row 37: a height of 19 starts at row 18 and ends at row 36.
    const std::array<int, 4> heights{8, 14, 11, 19};
    const std::array<Rgba, 4> colours{kRed, kGrass, kSun, kSea};
    for (std::size_t i = 0; i < heights.size(); ++i)
        c.FillRect(10 + 8 * static_cast<int>(i), 37 - heights[i], 6, heights[i], colours[i]);
    c.Line(8, 37, 41, 37, kBlack);
}

void FoldedDocumentWithPicture(Canvas& c) {
    FoldedPage(c, 9, 4, 30, 40);
    TextLines(c, 13, 18, 22, 3);
    Landscape(c, 13, 27, 22, 13);
}

// Two persons on a disc in the lower right corner.
void TwoPersonsBadge(Canvas& c) {
    c.FillEllipse(38, 38, 9, 9, kBadge);
    c.FillEllipse(35, 35, 2, 2, kWhite);
    c.FillEllipse(35, 42, 4, 3, kWhite);
    c.FillEllipse(41, 35, 2, 2, kYellow);
    c.FillEllipse(41, 42, 4, 3, kYellow);
}

template <void (*Picture)(Canvas&)>
void Badged(Canvas& c) {
    // The badge must come second, since it covers part of the picture. The picture is a template
    // argument because `draw` is a plain function pointer and cannot carry one along.
    Picture(c);
    TwoPersonsBadge(c);
}

// ---- other sizes ------------------------------------------------------------

void ColouredPencils(Canvas& c) {
    c.Gradient(0, 0, c.Width(), c.Height(), Rgba{250, 245, 235, 255}, Rgba{200, 190, 175, 255});
    const std::array<Rgba, 8> colours{kRed, Rgba{255, 140, 0, 255}, kSun, kGrass, kSea, kBlue,
                                      Rgba{130, 50, 160, 255}, Rgba{90, 60, 40, 255}};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        // 18 apart and 12 wide, the eight pencils run from column 10 to 147 of 160; the tops cycle
        // through 16, 24 and 32.
        const int x = 10 + 18 * static_cast<int>(i), top = 16 + static_cast<int>(i % 3) * 8, w = 12;
        c.FillRect(x, top + 18, w, c.Height() - top - 18, colours[i]);      // painted body
        c.FillRect(x + w / 3, top + 18, 2, c.Height() - top - 18, kPale);    // highlight
        c.FillPolygon({{x, top + 18}, {x + w / 2, top}, {x + w, top + 18}}, kWood);
        // Same apex and slope as the wood (2 across in 6 rows, 6 in 18), so the lead fills its tip
        // exactly.
        c.FillPolygon({{x + w / 2 - 2, top + 6}, {x + w / 2, top}, {x + w / 2 + 2, top + 6}}, colours[i]);
    }
}

// A page with its lower-right corner curled and an arrow across it.
enum class Arrow { Up, Down, Left, Right };
template <Arrow direction, bool landscape>
void PageWithArrow(Canvas& c) {
    const int w = landscape ? 20 : 14, h = landscape ? 14 : 20;
    // Centres the page on a 24 x 24 canvas: upright it starts at (5, 2), landscape at (2, 5).
    const int x = (24 - w) / 2, y = (24 - h) / 2;
    // kPale is not a standard colour: at 4 bits the encoder stores it as white, 23 away per
    // channel against 40 from light grey.
    c.FillPolygon({{x, y}, {x + w, y}, {x + w, y + h - 5}, {x + w - 5, y + h}, {x, y + h}}, kPale);
    c.Line(x, y, x + w - 1, y, kBlack);
    c.Line(x, y, x, y + h - 1, kBlack);
    c.Line(x, y + h - 1, x + w - 6, y + h - 1, kBlack);
    c.Line(x + w - 1, y, x + w - 1, y + h - 6, kBlack);
    c.FillPolygon({{x + w - 5, y + h}, {x + w - 5, y + h - 5}, {x + w, y + h - 5}}, kLightGrey);
    c.Line(x + w - 5, y + h - 1, x + w - 1, y + h - 5, kBlack);
    const int cx = 12, cy = 12;
    switch (direction) {
    case Arrow::Up:
        // Shaft columns 11 to 13 meet the head at row 10. Corners lie on pixel edges, so an apex
        // at 13 leaves a one-pixel tip in column 12. The other cases mirror or turn this shape.
        c.FillRect(cx - 1, cy - 2, 3, 8, kArrow);
        c.FillPolygon({{cx - 4, cy - 2}, {cx + 1, cy - 7}, {cx + 5, cy - 2}}, kArrow);
        break;
    case Arrow::Down:
        c.FillRect(cx - 1, cy - 6, 3, 8, kArrow);
        c.FillPolygon({{cx - 4, cy + 2}, {cx + 1, cy + 7}, {cx + 5, cy + 2}}, kArrow);
        break;
    case Arrow::Left:
        c.FillRect(cx - 2, cy - 1, 8, 3, kArrow);
        c.FillPolygon({{cx - 2, cy - 4}, {cx - 7, cy + 1}, {cx - 2, cy + 5}}, kArrow);
        break;
    case Arrow::Right:
        c.FillRect(cx - 6, cy - 1, 8, 3, kArrow);
        c.FillPolygon({{cx + 2, cy - 4}, {cx + 7, cy + 1}, {cx + 2, cy + 5}}, kArrow);
        break;
    }
}

// A reference argument needs an object with static storage, which the colour constants above are.
template <const Rgba& colour>
void Swatch(Canvas& c) {
    c.FillRect(0, 0, c.Width(), c.Height(), colour);
}

// The brand mark: three overlapping ink drops.
void Logo(Canvas& c) {
    // Three drops span 14/3 of a radius: fit them to the width and the height.
    const int r = std::min(c.Height() / 3, 3 * (c.Width() - 2) / 14);
    // Centres are less than two radii apart, so neighbours overlap. A 68 x 58 canvas gives r = 14,
    // step = 18, cx = 16: columns 2 to 66.
    const int cy = c.Height() / 2, step = r * 4 / 3;
    const int cx = c.Width() / 2 - step;
    c.FillEllipse(cx, cy, r, r, kCyan);
    c.FillEllipse(cx + step, cy, r, r, kMagenta);
    c.FillEllipse(cx + 2 * step, cy, r, r, kYellow);
}

// Keep the count equal to the entries: a larger one adds zeroed entries with a null `draw`, which
// the caller invokes. Ids name the output files, so a repeated id overwrites the earlier picture.
constexpr std::array<PictureSpec, 42> kBitmaps{{
    {109, 160, 120, 24, ColouredPencils},
    {115, 24, 24, 4, PageWithArrow<Arrow::Up, false>},
    {116, 24, 24, 4, PageWithArrow<Arrow::Up, true>},
    {117, 24, 24, 4, PageWithArrow<Arrow::Left, false>},
    {118, 24, 24, 4, PageWithArrow<Arrow::Right, false>},
    {119, 24, 24, 4, PageWithArrow<Arrow::Right, true>},
    {120, 24, 24, 4, PageWithArrow<Arrow::Left, true>},
    {121, 24, 24, 4, PageWithArrow<Arrow::Down, false>},
    {129, 37, 22, 24, Logo},
    {142, 28, 28, 4, Swatch<kBlack>},
    {143, 28, 27, 4, Swatch<kCyan>},
    {144, 28, 28, 4, Swatch<kMagenta>},
    {145, 27, 28, 4, Swatch<kYellow>},
    {150, 48, 48, 24, BlankSheet},
    {151, 48, 48, 24, Badged<Spread>},
    {152, 48, 48, 24, Badged<DocumentWithPicture>},
    {153, 48, 48, 24, Badged<FadedDocument>},
    {154, 48, 48, 24, Badged<FoldedDocument>},
    {155, 48, 48, 24, Badged<Slide>},
    {156, 48, 48, 24, Badged<CarPhoto>},
    {157, 48, 48, 24, Badged<CarPhotoWithMarks>},
    {158, 48, 48, 24, Badged<TiledPhoto>},
    {159, 48, 48, 24, Badged<BlankSheet>},
    {160, 48, 48, 32, Spread},
    {161, 48, 48, 32, TiledPhoto},
    {164, 68, 58, 24, Logo},
    {182, 48, 48, 24, DiscLabel},
    {183, 48, 48, 24, Badged<Postcard>},
    {184, 48, 48, 24, Badged<DiscLabel>},
    {188, 48, 48, 32, Badged<CardStack>},
    {234, 48, 48, 24, FoldedDocument},
    {235, 48, 48, 24, Badged<FoldedDocument>},
    {236, 48, 48, 24, BeachPhoto},
    {237, 48, 48, 24, Badged<BeachPhoto>},
    {989, 48, 48, 32, FadedDocument},
    {990, 48, 48, 24, DocumentWithPicture},
    {991, 48, 48, 32, CardStack},
    {992, 48, 48, 32, CarPhoto},
    {993, 48, 48, 32, CarPhotoWithMarks},
    {994, 48, 48, 32, Postcard},
    {996, 48, 48, 32, Slide},
    {997, 48, 48, 24, FoldedDocumentWithPicture},
}};

}  // namespace

std::span<const PictureSpec> Bitmaps() { return kBitmaps; }

Canvas DrawWarningIcon() {
    Canvas c(32, 32, kClear);
    c.FillPolygon({{16, 2}, {31, 29}, {1, 29}}, kBlack);
    // Inset in the black triangle, so a black border remains; pixels outside both stay kClear and
    // end up in the icon's mask.
    c.FillPolygon({{16, 5}, {28, 27}, {4, 27}}, kYellow);
    c.FillRect(15, 11, 3, 10, kBlack);
    c.FillRect(15, 23, 3, 2, kBlack);
    return c;
}
