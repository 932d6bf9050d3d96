#include "zemvi_encap/swath_mgr/swathcut/ovrfile.h"

#include <fstream>
#include <iterator>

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
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return nullptr;
    const std::streamoff size = file.tellg();
    if (size <= 0 || static_cast<std::uint64_t>(size) > kMaxFileSize) return nullptr;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes->data()), size)) return nullptr;
    return bytes;
}
