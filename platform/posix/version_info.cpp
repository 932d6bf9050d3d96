/*
 * Supplies file versions and the program's own file name. A version comes from a table filled by
 * SetFileVersion or, if the file has no entry there, from the first line of a text file beside it
 * with ".version" added to its name. Callers ask for the size, fetch a block into their own buffer
 * and then query that block for the fixed record. The mutex guards the table and the module name,
 * and is released before any file is read.
 */
#include "platform/version_info.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

namespace win {

namespace {

std::mutex versionMutex;
// An entry without a version means the file is known to have none, which differs from having no
// entry.
std::map<WString, std::optional<FileVersion>>& Versions() {
    static std::map<WString, std::optional<FileVersion>> versions;
    return versions;
}
WString& ModuleName() {
    static WString name;
    return name;
}

// What GetFileVersionInfoW hands out: a tagged fixed-information record.
struct VersionBlock {
    DWORD tag;
    VS_FIXEDFILEINFO fixed;
};
// Marks blocks filled by GetFileVersionInfoW, so VerQueryValueW can refuse other data.
constexpr DWORD kBlockTag = 0x5A56524Du;

std::optional<FileVersion> ParseVersion(const std::string& text) {
    unsigned parts[4];
    char tail = 0;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4) {
        return std::nullopt;
    }
    FileVersion version{};
    for (int i = 0; i < 4; ++i) {
        // Each part must fit in 16 bits, because two of them are later packed into one DWORD.
        if (parts[i] > 0xFFFF) return std::nullopt;
        version[static_cast<std::size_t>(i)] = static_cast<WORD>(parts[i]);
    }
    return version;
}

std::optional<FileVersion> VersionOf(const WString& fileName) {
    {
        std::lock_guard<std::mutex> lock(versionMutex);
        auto found = Versions().find(fileName);
        // An entry without a version also ends the search here, hiding any version file on disk.
        if (found != Versions().end()) return found->second;
    }
    std::ifstream file(Narrow(fileName) + ".version");
    std::string line;
    if (!file || !std::getline(file, line)) return std::nullopt;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return ParseVersion(line);
}

}  // namespace

DWORD GetModuleFileNameW(void* module, WCHAR* fileName, DWORD size) {
    if (module != nullptr || fileName == nullptr || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WString name;
    {
        std::lock_guard<std::mutex> lock(versionMutex);
        name = ModuleName();
    }
    // With no name set, the path of the running executable is used.
    if (name.empty()) {
        char path[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
        if (length <= 0) return 0;
        // readlink adds no terminator, so the string is built from the returned length.
        name = Widen(std::string(path, static_cast<std::size_t>(length)));
    }
    // One place is kept for the terminator. A 10-character name with size 5 gives 4 characters, a
    // zero, a return value of 4 and ERROR_INSUFFICIENT_BUFFER.
    DWORD copied = static_cast<DWORD>(std::min<std::size_t>(name.size(), size - 1));
    std::memcpy(fileName, name.data(), copied * sizeof(WCHAR));
    fileName[copied] = 0;
    if (copied < name.size()) SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return copied;
}

DWORD GetFileVersionInfoSizeW(const WCHAR* fileName, DWORD* handle) {
    if (handle != nullptr) *handle = 0;
    if (fileName == nullptr || !VersionOf(fileName)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    return sizeof(VersionBlock);
}

BOOL GetFileVersionInfoW(const WCHAR* fileName, DWORD, DWORD length, void* data) {
    if (fileName == nullptr || data == nullptr || length < sizeof(VersionBlock)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE_;
    }
    std::optional<FileVersion> version = VersionOf(fileName);
    if (!version) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE_;
    }
    VersionBlock block{};
    block.tag = kBlockTag;
    block.fixed.dwSignature = kFixedFileInfoSignature;
    block.fixed.dwStrucVersion = 0x00010000;
    // Two parts share a DWORD, the first in the high half: 5.1.2600.3 gives 0x00050001 here and
    // 0x0A280003 in the low field.
    block.fixed.dwFileVersionMS = static_cast<DWORD>((*version)[0]) << 16 | (*version)[1];
    block.fixed.dwFileVersionLS = static_cast<DWORD>((*version)[2]) << 16 | (*version)[3];
    block.fixed.dwProductVersionMS = block.fixed.dwFileVersionMS;
    block.fixed.dwProductVersionLS = block.fixed.dwFileVersionLS;
    std::memcpy(data, &block, sizeof block);
    return TRUE_;
}

BOOL VerQueryValueW(const void* block, const WCHAR* subBlock, void** buffer, UINT* length) {
    static const WCHAR root[] = u"\\";
    if (block == nullptr || subBlock == nullptr || buffer == nullptr || length == nullptr ||
        WString(subBlock) != root) {
        return FALSE_;
    }
    DWORD tag;
    std::memcpy(&tag, block, sizeof tag);
    // Checked before the block is treated as a VersionBlock. The result points into the caller's
    // block, so it lasts only as long as that block.
    if (tag != kBlockTag) return FALSE_;
    *buffer = const_cast<void*>(static_cast<const void*>(&static_cast<const VersionBlock*>(block)->fixed));
    *length = sizeof(VS_FIXEDFILEINFO);
    return TRUE_;
}

void SetFileVersion(const WString& fileName, std::optional<FileVersion> version) {
    std::lock_guard<std::mutex> lock(versionMutex);
    Versions()[fileName] = version;
}

void ClearFileVersions() {
    std::lock_guard<std::mutex> lock(versionMutex);
    Versions().clear();
}

void SetModuleFileName(const WString& fileName) {
    std::lock_guard<std::mutex> lock(versionMutex);
    // An empty name brings back the real executable path.
    ModuleName() = fileName;
}

}  // namespace win
