// Windows drive paths on Linux: "c:\dir\file" lives at
// "<drive root>/c/dir/file".  The root is a setting (default: the environment
// variable ZEMVI_DRIVE_ROOT, else "/") so tests and installations can put a
// drive anywhere.  On Windows paths are used as they
// are and there is no root to set.
#pragma once

#include <string>

namespace win {

// A drive path mapped under the drive root; any other path is returned as it is.
std::string LocalPath(const std::string& windowsPath);

// Linux only.
void SetDriveRoot(std::string root);
std::string DriveRoot();

}  // namespace win
