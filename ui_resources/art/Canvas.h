#pragma once

// A small RGBA drawing surface for the bitmaps and the icon of zeltui: filled
// shapes and lines in whole pixels, clipped to the surface.  Row 0 is the top.

#include <cstdint>
#include <initializer_list>
#include <vector>

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Fully transparent, with colour bits zero as premultiplied alpha wants.
inline constexpr Rgba kClear{0, 0, 0, 0};

struct Point {
    int x = 0, y = 0;
};

class Canvas {
public:
    Canvas(int width, int height, Rgba background);

    int Width() const { return width_; }
    int Height() const { return height_; }
    Rgba At(int x, int y) const { return pixels_[static_cast<std::size_t>(y * width_ + x)]; }

    void Plot(int x, int y, Rgba colour);
    void FillRect(int x, int y, int w, int h, Rgba colour);
    void FrameRect(int x, int y, int w, int h, Rgba colour);
    void Line(int x0, int y0, int x1, int y1, Rgba colour);
    // Pixels whose centres lie inside the ellipse centred on (cx, cy).
    void FillEllipse(int cx, int cy, int rx, int ry, Rgba colour);
    // Pixels whose centres lie inside the polygon (even-odd rule).
    void FillPolygon(std::initializer_list<Point> corners, Rgba colour);
    // Vertical blend from top to bottom over a rectangle.
    void Gradient(int x, int y, int w, int h, Rgba top, Rgba bottom);

private:
    int width_;
    int height_;
    std::vector<Rgba> pixels_;
};
