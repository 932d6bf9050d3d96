// The host's output stream.  A write that cannot be completed throws; the
// module never looks at the result.  Slot 0 is the host's one destroying
// entry, never called by the module; Write is slot 1.
#pragma once

#include <cstdint>

class COutputStream {
public:
    virtual void* DeletingDestructor(std::uint32_t) { return this; }                     // 0
    virtual std::uint32_t Write(std::uint32_t length, const std::uint8_t* bytes) = 0;  // 1

protected:
    ~COutputStream() = default;
};
