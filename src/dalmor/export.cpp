// The module's one entry point for the rendering host.
#include "dalmor/DalmorProfile.h"

extern "C" __attribute__((visibility("default"))) void* LMTRVModule_Create() {
    (void)DalmorProfile();
    return nullptr;
}
