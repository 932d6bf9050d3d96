// What LMTRVModule_Create returns.  The render interface is the object's
// second base and directly follows this one, which holds nothing but its
// table pointer; RenderApiOf is that layout convention for hosts.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"
#include "zemvi_encap/CRenderApi.h"

class CRenderModuleBase {
public:
    // Slot 0, as in the render interface.
    virtual void* DeletingDestructor(std::uint32_t flags) = 0;
    virtual win::HRESULT ForwardToPeer(std::uint32_t a, std::uint32_t b) = 0;

protected:
    ~CRenderModuleBase() = default;
};

inline CRenderApi* RenderApiOf(CRenderModuleBase* module) {
    if (module == nullptr) return nullptr;
    return reinterpret_cast<CRenderApi*>(reinterpret_cast<char*>(module) + sizeof(CRenderModuleBase));
}

using RenderModuleFactory = CRenderModuleBase* (*)();
inline constexpr const char* kRenderModuleFactoryName = "LMTRVModule_Create";
