// A fresh folder only the test's own user may write (mode 0700), removed with
// everything in it.  While it lives, the files service trusts that user as
// the owner of protected files, as it trusts root outside the tests, so that
// an override database written here is read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TrustedFolder {
public:
    TrustedFolder();
    ~TrustedFolder();
    TrustedFolder(const TrustedFolder&) = delete;
    TrustedFolder& operator=(const TrustedFolder&) = delete;

    const std::string& Folder() const { return folder_; }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    // Writes the file, mode 0644; returns its path.
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

private:
    std::string folder_;
    std::uint32_t savedOwner_;
};
