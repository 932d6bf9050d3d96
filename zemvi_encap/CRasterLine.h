// One line of a raster band: bytes in the band's buffer and the extent of its
// non-zero 32-bit words.
#pragma once

#include <cstdint>
#include <vector>

class CRasterLine {
public:
    enum Mode { kCopy = 0, kEmpty = 1 };

    CRasterLine(std::uint8_t* data, std::uint32_t capacity) : capacity_(capacity), data_(data) {}

    // Copies length bytes (cut to the capacity) and zero-pads to a whole word;
    // in empty mode copies nothing and marks the line empty.
    void Store(const std::uint8_t* bytes, std::uint32_t length, Mode mode);

    std::uint32_t Capacity() const { return capacity_; }
    const std::uint8_t* Data() const { return data_; }
    std::uint16_t DataStart() const { return dataStart_; }
    std::uint32_t DataEnd() const { return dataEnd_; }
    std::uint32_t StoredLength() const { return storedLength_; }
    bool HasData() const { return dataStart_ < dataEnd_; }

    // What the sweeps fired of the line, kept beside its data so that a line
    // leaving the store with ink never fired fails its page.  The record is
    // the sweeps' bookkeeping, not the line's data, so it is kept on const
    // lines.  `bits` holds `bytes` bytes of the line from byte `at` on.
    void NoteFired(std::uint32_t at, const std::uint8_t* bits, std::uint32_t bytes) const;
    // A sweep masked the line in a form whose fired dots are not recorded:
    // the line is not judged.
    void NoteUnjudged() const { unjudged_ = true; }
    // False when a sweep masked the line and some of its ink within the
    // columns the sweeps masked was never fired.
    bool FiredWhole() const;

private:
    std::uint32_t capacity_;
    std::uint8_t* data_;
    std::uint16_t dataStart_ = 0;
    std::uint32_t dataEnd_ = 0;
    std::uint32_t storedLength_ = 0;
    mutable std::vector<std::uint8_t> fired_;  // from byte firedFrom_ on
    mutable std::uint32_t firedFrom_ = 0;
    mutable std::uint32_t firedTo_ = 0;
    mutable bool unjudged_ = false;
};
