/*
 * Makes a private temporary folder and switches the file service's accepted owner to the current
 * user for as long as the object lives, so the two must be undone together.
 */
#include "support/TrustedFolder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/files.h"

TrustedFolder::TrustedFolder() : savedOwner_(win::TrustedFileOwner()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zemvi-trusted-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a private folder");
    folder_ = pattern;
    // This comes last because a constructor that throws gets no destructor call, and an owner
    // changed earlier would then stay changed.
    win::SetTrustedFileOwner(static_cast<std::uint32_t>(::getuid()));
}

TrustedFolder::~TrustedFolder() {
    win::SetTrustedFileOwner(savedOwner_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string TrustedFolder::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const std::string path = Path(name);
    // The unnamed stream closes at the end of this statement, so the content is written out before
    // the mode is set and the path returned.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Whatever the umask: group and others may read, not write.
    using std::filesystem::perms;
    std::filesystem::permissions(path, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
    return path;
}
