/*
 * Writes either to standard output or to a temporary file in the target's directory, which Commit
 * closes and moves over the target. Until that move the target keeps its old content, and the
 * destructor deletes a temporary that was not committed. An empty temporary_ marks standard
 * output, which is only flushed.
 */
#include "tools/zemvi-render/Output.h"

#include <fcntl.h>
#include <io.h>

#include <stdexcept>

#include "platform/win32/windows_api.h"

namespace {

[[noreturn]] void FailOn(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " " + path + ": error " + std::to_string(::GetLastError()));
}

}  // namespace

Output::Output(const std::string& path) {
    if (path == "-") {
        // The stream is bytes: no line-end translation.
        _setmode(_fileno(stdout), _O_BINARY);
        file_ = stdout;
        return;
    }
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw std::runtime_error(path + " is a directory");
    }
    const std::size_t slash = path.find_last_of("\\/");
    // The separator is kept so that "C:\a" gives the root "C:\" and not "C:", which means the
    // drive's current directory.
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    char name[MAX_PATH];
    // Creates the file, exclusively, under a name no other file has.
    if (::GetTempFileNameA(directory.c_str(), "zmv", 0, name) == 0) FailOn("cannot create", path);
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr) {
        ::DeleteFileA(name);
        FailOn("cannot create", path);
    }
    Adopt(file, name, path);
}

Output::~Output() {
    if (file_ != nullptr && file_ != stdout) std::fclose(file_);
    if (!temporary_.empty()) ::DeleteFileA(temporary_.c_str());
}

void Output::Commit() {
    std::FILE* file = file_;
    // Cleared first so that the destructor does not close the stream a second time when the close
    // below fails.
    file_ = nullptr;
    const bool written = file == stdout ? std::fflush(file) == 0 && !std::ferror(file) : std::fclose(file) == 0;
    if (!written) throw std::runtime_error("cannot write the output");
    if (temporary_.empty()) return;
    // Without the replace flag the move would fail when the target already exists.
    if (!::MoveFileExA(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) FailOn("cannot create", target_);
    temporary_.clear();
}

void Output::Adopt(std::FILE* file, std::string temporary, std::string target) {
    file_ = file;
    temporary_ = std::move(temporary);
    target_ = std::move(target);
}
