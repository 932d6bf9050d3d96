// The netpbm reader takes any file a user names.  An image it accepts must
// agree with itself (size, channels, pixels) and halftone; anything else must
// be refused with the reader's own error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "fuzz/MemoryFile.h"
#include "tools/zemvi-image/ZemviImage.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MemoryFile file(data, size);
    Image image;
    try {
        image = ReadNetpbm(file.Path());
    } catch (const std::runtime_error&) {
        return 0;
    }
    Require(image.width > 0 && image.width <= kMaxImageSide);
    Require(image.height > 0 && image.height <= kMaxImageSide);
    Require(image.channels == 1 || image.channels == 3);
    const std::size_t samples = std::size_t(image.width) * std::size_t(image.height) * std::size_t(image.channels);
    Require(samples <= kMaxImageSamples && image.pixels.size() == samples);
    // A raster cannot hold more pixels than the file has bytes (8 per byte at most).
    Require(samples <= 8 * size);
    const auto planes = Halftone(image);
    Require(planes.size() == std::size_t(image.channels));
    for (const HalftonePlane& plane : planes) {
        Require(plane.rowBytes == (image.width + 7) / 8);
        Require(plane.bits.size() == std::size_t(plane.rowBytes) * std::size_t(image.height));
    }
    return 0;
}
