// The printer's packed mask layout and the conversions around it.  A mask is
// one byte per pixel (a threshold level, 0 = never); the printer takes it at
// 1, 2 or 4 bits per pixel, one block per sub-sweep, followed by a second copy
// with the columns mirrored for the other print direction.
//
// Every size is worked out in full width and checked against the layout's
// limits first: a mask the layout cannot hold gets size 0 and no buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct MaskShape {
    std::uint32_t rows = 0;     // nozzle rows R
    std::uint32_t columns = 0;  // columns C
};

struct PackFormat {
    std::uint16_t type = 0;       // levels T, 1..16
    std::uint16_t subSweeps = 1;  // S; row r belongs to sub-sweep r mod S
    std::uint16_t align = 0;      // alignment unit U in bytes, 0 = none
};

struct PackedMaskLayout {
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    std::uint32_t blockSize = 0;  // bytes of one sub-sweep's block
    std::uint32_t totalSize = 0;  // both halves
    std::uint16_t bitsPerPixel = 0;
};

// Blocks stay below 64 KiB; the bit planes below 64 KiB with fewer than 256
// plane bytes per row.
inline constexpr std::uint32_t kMaxPackedBlock = 0xFFFF;
inline constexpr std::uint32_t kMaxPlaneBuffer = 0xFFFF;
inline constexpr std::uint32_t kMaxPlaneRowBytes = 0xFF;

// The layout, or nothing when the mask type is outside 1..16 ("invalid number
// of levels"), S is 0, R is not a multiple of S, or the block would not fit.
// R or C of 0 is a valid empty layout of size 0.
std::optional<PackedMaskLayout> GetPackedMaskLayout(MaskShape mask, PackFormat format);
std::size_t GetPackedMaskSize(MaskShape mask, PackFormat format);

// A zero-filled buffer of the total size; returns the size (0 and no buffer
// for an empty or refused layout or a failed allocation).
std::size_t AllocPackedMask(MaskShape mask, PackFormat format, std::unique_ptr<std::uint8_t[]>& buffer);

// Packs R x C pixel bytes into a new zero-filled buffer; returns its size.
std::size_t PackMaskPlanes(std::span<const std::uint8_t> data, MaskShape mask, PackFormat format,
                           std::unique_ptr<std::uint8_t[]>& buffer);
std::size_t PackMask(std::span<const std::uint8_t> data, MaskShape mask, PackFormat format,
                     std::unique_ptr<std::uint8_t[]>& buffer);
// Packs into a buffer the caller allocated (AllocPackedMask); returns the
// size, 0 when the buffer is too small or the data too short.
std::size_t PackMaskInto(std::span<const std::uint8_t> data, MaskShape mask, PackFormat format,
                         std::span<std::uint8_t> buffer);

// The Kestrin module's word packer: the same layout gathered in 32-bit words
// stored little-endian, each pixel value taken whole.  Packs into a buffer
// allocated with AllocPackedMask; returns the size (0: "bytes not allocated").
std::size_t PackMaskWords(std::span<const std::uint8_t> data, MaskShape mask, PackFormat format,
                          std::span<std::uint8_t> buffer);

// Reverses the order of the U-byte groups inside every block of the second
// half.  Nothing to do for U = 0; false when the block is no multiple of U.
bool MirrorMaskRows(std::span<std::uint8_t> buffer, std::uint32_t blockSize, std::uint16_t align);

// Reads the first half of `packed` back into R x C bytes (0xFF where the
// layout holds no pixel); returns R x C, or 0 when `packed` is shorter than
// the first half or the layout is refused.
std::size_t UnpackMask(std::span<const std::uint8_t> packed, MaskShape mask, PackFormat format,
                       std::unique_ptr<std::uint8_t[]>& buffer);

// One thermometer bit plane per level 1..T-1 behind a 16-byte header
// {R, C/8, T-1, R x P} (little-endian u32, P = (T-1) x C/8); a pixel v sets
// its bit in plane i when 1 <= v <= i.  Returns the buffer size (a multiple
// of 4), 0 when C is not a multiple of 8 or a limit is passed.
std::size_t ThresholdMaskToPlanes(std::span<const std::uint8_t> data, MaskShape mask, std::uint16_t type,
                                  std::unique_ptr<std::uint8_t[]>& buffer);

// A mask of one byte a pixel (rows x columns, non-zero fires) in the mask-set
// form the sweep masker reads: a 16-byte header, then three sets of rows of
// whole 32-bit words.  Empty for an empty mask.
std::vector<std::uint8_t> PixelsToMaskSet(std::span<const std::uint8_t> pixels, int rows, int columns);
