#include "zemvi_encap/swath_mgr/swathcut/ovrfile.h"

#include <fstream>
#include <iterator>

std::string OverrideFile::Path() const {
    std::lock_guard<std::mutex> guard(lock_);
    return path_;
}

void OverrideFile::SetPath(std::string path) {
    std::lock_guard<std::mutex> guard(lock_);
    path_ = std::move(path);
}

namespace {

// A drive-letter path names nothing on a system without drives; opening it
// as given would read a file of that odd name from the working directory.
bool Openable(const std::string& path) {
    if (path.empty()) return false;
#ifndef _WIN32
    if (path.size() >= 2 && path[1] == ':') return false;
#endif
    return true;
}

}  // namespace

std::shared_ptr<const std::vector<std::uint8_t>> OverrideFile::Read() const {
    const std::string path = Path();
    if (!Openable(path)) return nullptr;
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return nullptr;
    const std::streamoff size = file.tellg();
    if (size <= 0 || static_cast<std::uint64_t>(size) > kMaxFileSize) return nullptr;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes->data()), size)) return nullptr;
    return bytes;
}
