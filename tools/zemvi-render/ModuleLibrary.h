// A render module's library, loaded from where the host installs it (beside
// it on Windows, in ../lib on Linux) and closed last.
#pragma once

#include <string>

#include "zemvi_encap/CRenderModuleBase.h"

class ModuleLibrary {
public:
    // name: orvel, kestrin or dalmor.
    explicit ModuleLibrary(const std::string& name);
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    RenderModuleFactory Factory() const { return factory_; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    void* handle_ = nullptr;
    RenderModuleFactory factory_ = nullptr;
};
