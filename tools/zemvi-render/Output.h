// Where the stream goes.  A new or regular file is written to a temporary
// file of a unique name, created exclusively beside it, which takes the
// file's name only once the whole job is written.  Standard output, devices
// and pipes are written directly.  Nothing but the tool's own temporary file
// is ever removed.
#pragma once

#include <cstdio>
#include <string>

class Output {
public:
    explicit Output(const std::string& path);  // "-": standard output
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    std::FILE* File() const { return file_; }

    // Everything is written: flush it and give a temporary file its name.
    void Commit();

private:
    void Adopt(std::FILE* file, std::string temporary, std::string target);

    std::FILE* file_ = nullptr;
    std::string temporary_;  // while it exists and is ours
    std::string target_;
};
