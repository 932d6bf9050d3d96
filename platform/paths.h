// Windows drive paths on this platform: "c:\dir\file" lives at
// "<drive root>/c/dir/file".  The root is a setting (default "/") so tests and
// installations can put a drive anywhere.
#pragma once

#include <string>

namespace win {

// A drive path mapped under the drive root; any other path is returned as it is.
std::string LocalPath(const std::string& windowsPath);

void SetDriveRoot(std::string root);
std::string DriveRoot();

}  // namespace win
