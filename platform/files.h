// Whole files read at once, as the override database is.  Only a regular
// file is read: opening a FIFO waits for a writer, and a device can wait or
// never end.  Bytes are read as they are (no text-mode translation).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace win {

// The bytes of the regular file at path (a path of this platform) when it
// holds 1 to maxBytes bytes and kept its size while it was read; else null.
std::shared_ptr<std::vector<std::uint8_t>> ReadRegularFile(const std::string& path, std::uint64_t maxBytes);

}  // namespace win
