#include "platform/paths.h"

namespace win {

// Drive paths are this platform's own.
std::string LocalPath(const std::string& windowsPath) { return windowsPath; }

}  // namespace win
