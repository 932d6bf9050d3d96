#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace win {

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

std::shared_ptr<std::vector<std::uint8_t>> ReadRegularFile(const std::string& path, std::uint64_t maxBytes) {
    // O_NONBLOCK: a FIFO opens at once, and is then refused as not regular.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
    if (status.st_size <= 0 || static_cast<std::uint64_t>(status.st_size) > maxBytes) return nullptr;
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

}  // namespace win
