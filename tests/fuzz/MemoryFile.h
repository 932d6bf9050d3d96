// A fuzz input as a file, for code that reads by path: a file in a private
// folder of this process (mode 0700, whose user the files service is told to
// trust as the owner of protected files), gone when the object is.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files.h"

class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) : path_(Folder().path + "/input") {
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) std::abort();
        for (std::size_t done = 0; done < size;) {
            const ssize_t wrote = write(fd, data + done, size - done);
            if (wrote <= 0) std::abort();
            done += static_cast<std::size_t>(wrote);
        }
        close(fd);
    }
    ~MemoryFile() { unlink(path_.c_str()); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::string Path() const { return path_; }

private:
    struct PrivateFolder {
        PrivateFolder() {
            path = (std::filesystem::temp_directory_path() / "zemvi-fuzz-XXXXXX").string();
            if (mkdtemp(path.data()) == nullptr) std::abort();
            win::SetTrustedFileOwner(static_cast<std::uint32_t>(getuid()));
        }
        ~PrivateFolder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        std::string path;
    };
    static PrivateFolder& Folder() {
        static PrivateFolder folder;
        return folder;
    }

    std::string path_;
};
