// The shared library the spooler loads: one export, callable by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/portmonitor.h"

namespace {

TEST(Export, SharedLibraryOffersInitializePrintMonitor2) {
    void* library = dlopen(ZEMVIMON_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Init = win::MONITOR2* (*)(win::MONITORINIT*, win::HANDLE*);
    auto init = reinterpret_cast<Init>(dlsym(library, "InitializePrintMonitor2"));
    ASSERT_NE(init, nullptr);
    // Its own process has no spooler library, so it cannot serve.
    win::MONITORINIT monitorInit{};
    win::HANDLE monitor = nullptr;
    EXPECT_EQ(init(&monitorInit, &monitor), nullptr);
    EXPECT_EQ(dlsym(library, "MonWritePort"), nullptr);
    dlclose(library);
}

}  // namespace
