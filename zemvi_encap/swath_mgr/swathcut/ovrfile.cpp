#include "zemvi_encap/swath_mgr/swathcut/ovrfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/paths.h"

namespace {

// Closes the descriptor on every way out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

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
    // Without O_NONBLOCK, opening a FIFO waits for a writer, and a device can
    // wait or never end: only a regular file is read.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
    if (status.st_size <= 0 || static_cast<std::uint64_t>(status.st_size) > kMaxFileSize) return nullptr;
    const auto size = static_cast<std::size_t>(status.st_size);
    // One byte more than the file holds tells a file that grew while it was read.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(size + 1);
    std::size_t done = 0;
    while (done < bytes->size()) {
        const ssize_t got = ::read(file.Get(), bytes->data() + done, bytes->size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return nullptr;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    if (done != size) return nullptr;  // the file changed under the read
    bytes->resize(size);
    return bytes;
}
