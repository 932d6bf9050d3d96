// The module's one entry point for the rendering host.
#include "orvel/OrvelProfile.h"

extern "C" __attribute__((visibility("default"))) void* LMTRVModule_Create() {
    (void)OrvelProfile();
    return nullptr;
}
