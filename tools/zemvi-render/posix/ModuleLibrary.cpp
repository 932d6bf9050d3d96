/*
 * Loads a render module from the lib folder that sits beside the executable's folder and looks up
 * its factory function. The library stays open as long as the object lives.
 */
#include "tools/zemvi-render/ModuleLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <stdexcept>

namespace {

std::string ExecutableDirectory() {
    char path[PATH_MAX];
    // readlink adds no terminating NUL, so the string below is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) throw std::runtime_error("cannot find the tool's own path");
    std::string self(path, static_cast<std::size_t>(length));
    return self.substr(0, self.rfind('/'));
}

}  // namespace

ModuleLibrary::ModuleLibrary(const std::string& name) : path_(ExecutableDirectory() + "/../lib/" + name + "mod.so") {
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw std::runtime_error("cannot load " + path_ + ": " + dlerror());
    void* symbol = dlsym(handle_, kRenderModuleFactoryName);
    if (symbol == nullptr) {
        // The destructor does not run when a constructor throws, so the handle is closed here.
        dlclose(handle_);
        throw std::runtime_error(path_ + " has no " + kRenderModuleFactoryName);
    }
    factory_ = reinterpret_cast<RenderModuleFactory>(symbol);
}

ModuleLibrary::~ModuleLibrary() { dlclose(handle_); }
