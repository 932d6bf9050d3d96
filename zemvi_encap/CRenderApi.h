// The render interface a rendering host drives, in its slot order.  Slot 0 is
// one entry that destroys the object (and frees it when bit 0 of the flags is
// set), as hosts built by any compiler expect; a C++ virtual destructor would
// take two entries with some compilers and push every operation one slot on.
// Objects are therefore never deleted through this interface, only released.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"
#include "zemvi_encap/CHostProperties.h"
#include "zemvi_encap/COutputStream.h"
#include "zemvi_encap/CRasterSource.h"
#include "zemvi_encap/JobSettings.h"

class CRenderApiCore {
public:
    static constexpr std::uint32_t kDeleteFlag = 1;
    virtual void* DeletingDestructor(std::uint32_t flags) = 0;                  // 0
    virtual win::HRESULT Attach(JobSettings* settings, CRasterSource* source) = 0;  // 1
    virtual void Detach() = 0;                                                  // 2
    virtual win::HRESULT Release() = 0;                                         // 3
    virtual win::HRESULT RenderBand(bool last) = 0;                             // 4
    virtual win::HRESULT ProcessBand() = 0;                                     // 5
    virtual win::HRESULT FlushBand() = 0;                                       // 6
    virtual win::HRESULT ReservedSlot7(std::uint32_t) { return win::E_FAIL; }
    virtual void ReservedSlot8(std::uint32_t) {}
    virtual win::HRESULT ReservedSlot9(std::uint32_t) { return win::S_OK; }
    virtual win::HRESULT ReservedSlot10(std::uint32_t) { return win::S_OK; }
    virtual win::HRESULT ReservedSlot11(std::uint32_t) { return win::S_OK; }

protected:
    ~CRenderApiCore() = default;
};

class CRenderApi : public CRenderApiCore {
public:
    virtual win::HRESULT StartJob() = 0;                                                 // 12
    virtual win::HRESULT StartPage() = 0;                                                // 13
    virtual win::HRESULT EndPage() = 0;                                                  // 14
    virtual win::HRESULT EndJob() = 0;                                                   // 15
    virtual win::HRESULT SetHost(CHostProperties* properties, COutputStream* stream) = 0;  // 16
    virtual void SetEngineOption(std::uint32_t value) = 0;                               // 17

protected:
    ~CRenderApi() = default;
};
