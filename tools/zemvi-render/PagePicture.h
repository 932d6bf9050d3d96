// One printed page as a colour picture: each pen's dots drawn in its ink's
// colour, inks that overprint mixed as inks mix (each takes away the light
// it absorbs), `scale` times smaller each way (each pixel the mean of the
// scale x scale it stands for).  Written as PNG.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "printer/PrinterModel.h"

class PagePicture {
public:
    using Rgb = std::array<std::uint8_t, 3>;

    PagePicture(const printer::PrintedPage& page, int scale);

    // The ink a pen slot prints: black, cyan, magenta, yellow, then the light
    // cyan, magenta and yellow of a photo pen; any other slot grey.
    static Rgb InkOf(int slot);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Row y of the picture, 3 bytes a pixel.
    void Row(int y, std::vector<std::uint8_t>& rgb) const;

    // False, with the reason in `error`, when the PNG cannot be written
    // whole; the caller owns `file` and closes it.
    bool WritePng(std::FILE* file, std::string& error) const;

private:
    const printer::PrintedPage& page_;
    int scale_;
    // The finest resolution of the page's planes: one pixel a dot of it.
    std::uint32_t xResolution_ = 0;
    std::uint32_t yResolution_ = 0;
    int width_ = 0;
    int height_ = 0;
};
