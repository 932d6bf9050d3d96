#include "zemvi_encap/swath_mgr/swathcut/ovrfile.h"

#include "platform/files.h"
#include "platform/paths.h"

std::string OverrideFile::Path() const {
    std::lock_guard<std::mutex> guard(lock_);
    return path_;
}

void OverrideFile::SetPath(std::string path) {
    std::lock_guard<std::mutex> guard(lock_);
    path_ = std::move(path);
}

std::shared_ptr<const std::vector<std::uint8_t>> OverrideFile::Read() const {
    // A drive path is looked up under the platform's drive root, never as a
    // file of that odd name in the working directory.
    const std::string path = win::LocalPath(Path());
    if (path.empty()) return nullptr;
    return win::ReadRegularFile(path, kMaxFileSize);
}
