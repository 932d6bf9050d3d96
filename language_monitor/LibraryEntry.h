// The library's load and unload, as its platform entry reports them.
#pragma once

namespace zemvimon {

// False when the monitor cannot serve (no spooler library); the load fails then.
bool AttachLibrary();
void DetachLibrary();

}  // namespace zemvimon
