#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>

#include "zemvi_encap/CRenderModuleBase.h"
#include "zemvi_encap/CZeltException.h"

// The shared libraries as a host sees them: the factory by name, the render
// interface by the layout convention, and the module's exception by its type.
TEST(SharedModule, HostDrivesEachLibrary) {
    for (const char* path : {ORVELMOD_PATH, KESTRINMOD_PATH, DALMORMOD_PATH}) {
        SCOPED_TRACE(path);
        void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto factory = reinterpret_cast<RenderModuleFactory>(dlsym(library, kRenderModuleFactoryName));
        ASSERT_NE(factory, nullptr);
        CRenderModuleBase* module = factory();
        ASSERT_NE(module, nullptr);
        CRenderApi* api = RenderApiOf(module);
        long code = -1;
        try {
            api->StartPage();
        } catch (const CZeltException& e) {
            code = static_cast<long>(e.GetErrorCode());
        }
        EXPECT_EQ(code, 87);
        EXPECT_EQ(api->ReservedSlot7(0), win::E_FAIL);
        EXPECT_EQ(api->EndJob(), 0);
        EXPECT_EQ(api->Release(), 0);
        dlclose(library);
    }
}
