/*
 * Maps drive-letter paths to local paths under a root folder and returns other paths unchanged.
 * The root comes from the environment on first use unless replaced later. LocalPath takes its copy
 * through DriveRoot, so the mutex is not held during the string work.
 */
#include "platform/paths.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

namespace win {

namespace {
std::mutex rootMutex;

// A process started by a test or an installation finds its drives where
// ZEMVI_DRIVE_ROOT says, else under "/".
std::string& Root() {
    static std::string root = [] {
        const char* given = std::getenv("ZEMVI_DRIVE_ROOT");
        return std::string(given != nullptr && given[0] != '\0' ? given : "/");
    }();
    return root;
}

bool IsDrivePath(const std::string& path) {
    // A separator must follow the colon, so "C:name" does not count as a drive path.
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
           (path[2] == '\\' || path[2] == '/');
}
}  // namespace

std::string LocalPath(const std::string& windowsPath) {
    if (!IsDrivePath(windowsPath)) return windowsPath;
    std::string root = DriveRoot();
    if (root.empty() || root.back() != '/') root.push_back('/');
    std::string rest = windowsPath.substr(3);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(windowsPath[0])));
    // With root "/", "C:\Temp\A.txt" becomes "/c/Temp/A.txt": the drive letter is lowered, the
    // rest keeps its case.
    return root + drive + '/' + rest;
}

void SetDriveRoot(std::string root) {
    std::lock_guard<std::mutex> lock(rootMutex);
    Root() = std::move(root);
}

std::string DriveRoot() {
    std::lock_guard<std::mutex> lock(rootMutex);
    return Root();
}

}  // namespace win
