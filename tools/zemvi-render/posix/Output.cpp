/*
 * Opens the destination for writing and, for a missing or regular file, puts the result in place
 * only on Commit. Such a target gets a temporary file in its own directory, which Commit renames
 * over it; standard output and special files such as devices are written directly, with temporary_
 * left empty. The destructor removes a temporary that was not committed, and the signal handler
 * does the same through the shared gTemporary.
 */
#include "tools/zemvi-render/Output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace {

// The temporary output file, for a signal that ends the tool to remove.
char gTemporary[PATH_MAX + 32];

// Restores the default action and raises the signal again after the unlink, so the process still
// ends by that signal. The name is kept in a plain array that a handler can read without touching
// a std::string.
extern "C" void RemoveTemporaryAndDie(int signal) {
    if (gTemporary[0] != '\0') unlink(gTemporary);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void RemoveTemporaryOnSignals(const std::string& path) {
    if (path.size() >= sizeof gTemporary) return;
    std::memcpy(gTemporary, path.c_str(), path.size() + 1);
    // A signal the tool was started ignoring stays ignored.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
        if (std::signal(signal, RemoveTemporaryAndDie) == SIG_IGN) std::signal(signal, SIG_IGN);
    }
}

[[noreturn]] void FailOn(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

struct Created {
    std::FILE* file;
    std::string temporary;
};

// mode: that of the file replaced; a new file gets what the umask allows.
Created CreateBeside(const std::string& target, std::optional<mode_t> mode) {
    // The temporary shares the target's directory because rename cannot cross file systems: "a/b"
    // gives "a", "/b" gives "/" and "b" gives ".".
    const std::size_t slash = target.rfind('/');
    const std::string directory =
        slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    std::string name = directory + "/.zemvi-render-XXXXXX";
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) FailOn("cannot create", target);
    if (!mode) {
        // The mask can only be read by setting it, so it is cleared and put back at once; a mask
        // of 022 gives mode 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    std::FILE* file = fchmod(fd, *mode) == 0 ? fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        // close and unlink may change errno, which FailOn reports.
        const int error = errno;
        close(fd);
        unlink(name.c_str());
        errno = error;
        FailOn("cannot create", target);
    }
    RemoveTemporaryOnSignals(name);
    return {file, name};
}

}  // namespace

Output::Output(const std::string& path) {
    if (path == "-") {
        file_ = stdout;
        return;
    }
    std::string target = path;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) FailOn("cannot use", path);
        const Created created = CreateBeside(target, std::nullopt);
        Adopt(created.file, created.temporary, target);
        return;
    }
    // Resolving the link first makes the later rename replace the file it names, while the link
    // itself stays.
    if (S_ISLNK(info.st_mode)) {
        char* real = realpath(path.c_str(), nullptr);
        if (real == nullptr) FailOn("cannot follow the link", path);
        target = real;
        std::free(real);
        if (stat(target.c_str(), &info) != 0) FailOn("cannot use", path);
    }
    if (S_ISDIR(info.st_mode)) throw std::runtime_error(path + " is a directory");
    if (S_ISREG(info.st_mode)) {
        const Created created = CreateBeside(target, info.st_mode & 07777);
        Adopt(created.file, created.temporary, target);
        return;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) FailOn("cannot open", path);
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        close(fd);
        FailOn("cannot open", path);
    }
}

Output::~Output() {
    if (file_ != nullptr && file_ != stdout) std::fclose(file_);
    if (!temporary_.empty()) unlink(temporary_.c_str());
    gTemporary[0] = '\0';
}

void Output::Commit() {
    std::FILE* file = file_;
    // Cleared before closing because fclose ends the stream even when it fails, and the destructor
    // must not close it again.
    file_ = nullptr;
    const bool written = file == stdout ? std::fflush(file) == 0 && !std::ferror(file) : std::fclose(file) == 0;
    if (!written) throw std::runtime_error(std::string("cannot write the output: ") + std::strerror(errno));
    if (temporary_.empty()) return;
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) FailOn("cannot create", target_);
    temporary_.clear();
    gTemporary[0] = '\0';
}

void Output::Adopt(std::FILE* file, std::string temporary, std::string target) {
    file_ = file;
    temporary_ = std::move(temporary);
    target_ = std::move(target);
}
