#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace win {

namespace {

std::atomic<std::uint32_t> trustedOwner{0};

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

// O_NONBLOCK: a FIFO opens at once, and is then refused as not regular.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The whole of an opened regular file, or null.
std::shared_ptr<std::vector<std::uint8_t>> ReadOpened(int fd, const struct stat& status, std::uint64_t maxBytes) {
    if (!S_ISREG(status.st_mode)) return nullptr;
    if (status.st_size <= 0 || static_cast<std::uint64_t>(status.st_size) > maxBytes) return nullptr;
    const auto size = static_cast<std::size_t>(status.st_size);
    // One byte more than the file holds tells a file that grew while it was read.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(size + 1);
    std::size_t done = 0;
    while (done < bytes->size()) {
        const ssize_t got = ::read(fd, bytes->data() + done, bytes->size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return nullptr;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    if (done != size) return nullptr;  // the file changed under the read
    bytes->resize(size);
    return bytes;
}

// Why an opened folder or file is not the system's alone; empty when it is.
std::string Untrusted(const struct stat& status, const char* what) {
    if (status.st_uid != trustedOwner.load()) return std::string(what) + " is not owned by the trusted owner";
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return std::string(what) + " may be written by group or others";
    return {};
}

ProtectedFile Refused(std::string why) { return {nullptr, std::move(why)}; }

}  // namespace

std::shared_ptr<std::vector<std::uint8_t>> ReadRegularFile(const std::string& path, std::uint64_t maxBytes) {
    const FileDescriptor file(::open(path.c_str(), kReadFlags));
    struct stat status {};
    if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0) return nullptr;
    return ReadOpened(file.Get(), status, maxBytes);
}

ProtectedFile ReadProtectedFile(const std::string& path, std::uint64_t maxBytes) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash + 1 == path.size()) return Refused("the path names no file in a folder");
    const std::string folderPath = slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);

    // The folder is held open from its check to the file's open: its entries
    // are then the ones the check allowed to change only to the trusted owner.
    const FileDescriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.Get() < 0) {
        if (errno == ENOENT) return {};
        return Refused(errno == ELOOP || errno == ENOTDIR ? "the folder is a link or no folder"
                                                          : "the folder cannot be opened");
    }
    struct stat status {};
    if (::fstat(folder.Get(), &status) != 0) return Refused("the folder cannot be examined");
    if (std::string why = Untrusted(status, "the folder"); !why.empty()) return Refused(why);

    const FileDescriptor file(::openat(folder.Get(), name.c_str(), kReadFlags | O_NOFOLLOW));
    if (file.Get() < 0) {
        if (errno == ENOENT) return {};
        return Refused(errno == ELOOP ? "the file is a link" : "the file cannot be opened");
    }
    if (::fstat(file.Get(), &status) != 0) return Refused("the file cannot be examined");
    if (!S_ISREG(status.st_mode)) return Refused("not a regular file");
    if (std::string why = Untrusted(status, "the file"); !why.empty()) return Refused(why);
    auto bytes = ReadOpened(file.Get(), status, maxBytes);
    if (!bytes) return Refused("empty, too large or changed while read");
    return {std::move(bytes), {}};
}

void SetTrustedFileOwner(std::uint32_t userId) { trustedOwner = userId; }

std::uint32_t TrustedFileOwner() { return trustedOwner; }

// Here the trusted owner is the seam.
void TrustProcessAccountWithFiles(bool) {}

}  // namespace win
