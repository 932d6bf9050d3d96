// A shared object has no entry that can refuse the load: the monitor only
// remembers that it cannot serve.
#include "language_monitor/LibraryEntry.h"

namespace {

__attribute__((constructor)) void OnLoad() { zemvimon::AttachLibrary(); }

__attribute__((destructor)) void OnUnload() { zemvimon::DetachLibrary(); }

}  // namespace
