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

// A file that decides what the modules do for every user of the machine is
// taken only from where no ordinary account can have put it: the file and its
// folder are owned by the system's own accounts (Windows: SYSTEM, the
// Administrators group or TrustedInstaller; Linux: the trusted owner, root
// unless a test says otherwise), no other account may write, delete or
// re-permission either (Linux: no write bit for group or others), and neither
// is a link.  The checks are made on the opened folder and file, so nothing
// can be swapped in between the check and the read.
struct ProtectedFile {
    std::shared_ptr<std::vector<std::uint8_t>> bytes;  // null when not read
    std::string refusal;  // why a file that is there was not read; empty when it is read or not there
};
ProtectedFile ReadProtectedFile(const std::string& path, std::uint64_t maxBytes);

// Tests only, where the platform cannot make a file the system's.  Linux:
// the owner (a user id) that ReadProtectedFile trusts in place of root.
void SetTrustedFileOwner(std::uint32_t userId);
std::uint32_t TrustedFileOwner();
// Windows: whether the account the process runs as is trusted beside the
// system's (under Wine every file is that account's).
void TrustProcessAccountWithFiles(bool trust);

}  // namespace win
