// The module's one entry point for the rendering host.
#include "kestrin/KestrinProfile.h"
#include "zemvi_encap/CRenderModule.h"

extern "C" __attribute__((visibility("default"))) CRenderModuleBase* LMTRVModule_Create() {
    return CreateRenderModule(KestrinProfile());
}
