#include "zemvi_encap/swath_mgr/swathcut/ovrfile.h"

#include "platform/debugout.h"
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
    win::ProtectedFile file = win::ReadProtectedFile(path, kMaxFileSize);
    if (!file.refusal.empty()) {
        // The module goes on with its compiled-in databases; whoever put the
        // file there learns why it had no effect.
        win::OutputDebugStringA(("override database " + path + " ignored: " + file.refusal + "\n").c_str());
    }
    return file.bytes;
}
