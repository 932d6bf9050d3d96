// An override database file: its path is a setting (default: the module's
// fixed path) and the file, when it is a regular file that only the system's
// own accounts can have put there, is read whole.
// Whether it is used is decided by validating it (DatFileSet::SetOverride);
// a missing file means no override.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class OverrideFile {
public:
    // A database is a few kilobytes; anything this large is not one.
    static constexpr std::size_t kMaxFileSize = 16u << 20;

    explicit OverrideFile(std::string defaultPath) : path_(std::move(defaultPath)) {}

    std::string Path() const;
    void SetPath(std::string path);

    // The file's bytes, or null when it is missing, not a regular file (a
    // FIFO, a device or a folder is never waited on), empty, larger than
    // kMaxFileSize, cannot be read whole, or it or its folder could have been
    // written by an ordinary account (the reason goes to the debug output).
    std::shared_ptr<const std::vector<std::uint8_t>> Read() const;

private:
    mutable std::mutex lock_;
    std::string path_;
};
