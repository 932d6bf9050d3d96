// The module's one entry point for the rendering host.
#include "kestrin/KestrinProfile.h"

extern "C" __attribute__((visibility("default"))) void* LMTRVModule_Create() {
    (void)KestrinProfile();
    return nullptr;
}
