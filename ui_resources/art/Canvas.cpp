/*
 * Draws shapes by overwriting pixels in one row-major array, with no blending, so later calls
 * cover earlier ones. Every shape ends in Plot, directly or through Line or FillRect, and Plot
 * drops points off the surface, so callers may pass shapes that cross the edges.
 */
#include "Canvas.h"

#include <algorithm>
#include <cstdlib>

Canvas::Canvas(int width, int height, Rgba background)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height), background) {}

void Canvas::Plot(int x, int y, Rgba colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<std::size_t>(y * width_ + x)] = colour;
}

void Canvas::FillRect(int x, int y, int w, int h, Rgba colour) {
    for (int row = std::max(y, 0); row < std::min(y + h, height_); ++row)
        for (int col = std::max(x, 0); col < std::min(x + w, width_); ++col) Plot(col, row, colour);
}

void Canvas::FrameRect(int x, int y, int w, int h, Rgba colour) {
    Line(x, y, x + w - 1, y, colour);
    Line(x, y + h - 1, x + w - 1, y + h - 1, colour);
    Line(x, y, x, y + h - 1, colour);
    Line(x + w - 1, y, x + w - 1, y + h - 1, colour);
}

void Canvas::Line(int x0, int y0, int x1, int y1, Rgba colour) {
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    // Bresenham's line: both tests use the same `twice`, so one pass can step in x and y together.
    // From (0,0) to (3,1) the error starts at 2 and the pixels are (0,0), (1,0), (2,1), (3,1).
    int error = dx + dy;
    for (;;) {
        Plot(x0, y0, colour);
        if (x0 == x1 && y0 == y1) return;
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

void Canvas::FillEllipse(int cx, int cy, int rx, int ry, Rgba colour) {
    if (rx <= 0 || ry <= 0) return;
    for (int y = cy - ry; y <= cy + ry; ++y)
        for (int x = cx - rx; x <= cx + rx; ++x) {
            const double nx = (x - cx) / static_cast<double>(rx), ny = (y - cy) / static_cast<double>(ry);
            if (nx * nx + ny * ny <= 1.0) Plot(x, y, colour);
        }
}

void Canvas::FillPolygon(std::initializer_list<Point> corners, Rgba colour) {
    const std::vector<Point> p(corners);
    if (p.size() < 3) return;
    for (int y = 0; y < height_; ++y) {
        // Corners have whole coordinates, so a row centre never meets one: level edges are skipped
        // and the division below never has a zero divisor.
        const double cy = y + 0.5;
        std::vector<double> crossings;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const Point a = p[i], b = p[(i + 1) % p.size()];
            if ((a.y <= cy) == (b.y <= cy)) continue;
            crossings.push_back(a.x + (cy - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y));
        }
        std::sort(crossings.begin(), crossings.end());
        // Each pair bounds a filled run, half-open: crossings at 0 and 4 fill columns 0 to 3, so
        // polygons sharing an edge do not overlap.
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2)
            for (int x = 0; x < width_; ++x)
                if (x + 0.5 >= crossings[i] && x + 0.5 < crossings[i + 1]) Plot(x, y, colour);
    }
}

void Canvas::Gradient(int x, int y, int w, int h, Rgba top, Rgba bottom) {
    auto mix = [](std::uint8_t a, std::uint8_t b, int i, int n) {
        // The last row gets exactly `b`; the max keeps a one-row gradient from dividing by zero.
        return static_cast<std::uint8_t>(a + (b - a) * i / std::max(n - 1, 1));
    };
    for (int i = 0; i < h; ++i)
        FillRect(x, y + i, w, 1,
                 Rgba{mix(top.r, bottom.r, i, h), mix(top.g, bottom.g, i, h), mix(top.b, bottom.b, i, h), 255});
}
