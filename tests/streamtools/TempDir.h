// A fresh directory for one test's files, removed with everything in it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

class TempDir {
public:
    TempDir() {
        // mkdtemp rewrites the six X's in place, so pattern has to be a writable string, and it
        // holds the real directory name only after the call succeeds.
        std::string pattern = (std::filesystem::temp_directory_path() / "zemvi-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
        path_ = pattern;
    }
    ~TempDir() {
        // The error_code overload reports a failed removal through its argument instead of
        // throwing, since an exception leaving a destructor would end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Two copies would hold the same path_, and the first one destroyed would delete the files the
    // other still uses.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string Write(const std::string& name, std::string_view bytes) const {
        const std::string file = (path_ / name).string();
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        // The bytes go on by pointer and length, so zero bytes reach the file like others.
        return Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    std::string Path(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A file's whole content, as bytes; empty when it cannot be read.
inline std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
