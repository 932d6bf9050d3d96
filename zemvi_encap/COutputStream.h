// The host's output stream.  A write that cannot be completed throws; the
// module never looks at the result.
#pragma once

#include <cstdint>

class COutputStream {
public:
    virtual ~COutputStream() = default;
    virtual std::uint32_t Write(std::uint32_t length, const std::uint8_t* bytes) = 0;
};
