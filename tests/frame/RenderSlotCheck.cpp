/*
 * Drives a render module by indexing the function tables of its objects, and checks each call's
 * result. CheckRenderSlots first provokes the exceptions, then runs a whole job slot by slot, and
 * JobByName repeats that job through named calls so that the two output streams can be compared.
 * Both runs take page, settings and sink from a Host of their own, which has to outlive the
 * module's use of it. CaughtCode turns a thrown exception into a number that a check can test.
 */
#include "frame/RenderSlotCheck.h"

#include <cstdint>
#include <cstring>

#include "platform/foreign_exceptions.h"
#include "tools/zemvi-render/RenderHost.h"
#include "tools/zemvi-streamcmp/StreamComparison.h"
#include "zemvi_encap/CZeltException.h"
#include "zemvi_encap/JobSettings.h"

// A host of another compiler calls a slot as a member function of that
// platform: on 32-bit Windows `this` travels in a register.
#if defined(_WIN32) && defined(__i386__)
#define SLOT_CALL __attribute__((thiscall))
#else
#define SLOT_CALL
#endif

namespace {

using AnyFunction = void (*)();

// gcc warns that the convention is meant for members; here it is asked for
// on purpose, for a free call that reaches one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
template <typename Result, typename... Arguments>
using SlotFunction = Result(SLOT_CALL*)(void*, Arguments...);
#pragma GCC diagnostic pop

// Arguments are deduced from what the caller passes and fix the type of the function called, so
// nothing is converted to the slot's real parameter types. Callers therefore cast pointers to the
// interface type and spell integers as std::uint32_t.
template <typename Result, typename... Arguments>
Result CallSlot(void* object, int slot, Arguments... arguments) {
    using Function = SlotFunction<Result, Arguments...>;
    // The object's first word is taken as the address of its table. A module's base and its render
    // interface start with different tables, so the same slot number means different operations on
    // each.
    const AnyFunction* table = *static_cast<const AnyFunction* const*>(object);
    return reinterpret_cast<Function>(table[slot])(object, arguments...);
}

class MemoryStream final : public COutputStream {
public:
    std::uint32_t Write(std::uint32_t length, const std::uint8_t* data) override {
        // Reporting the whole length tells the module that no write fell short.
        bytes.insert(bytes.end(), data, data + length);
        return length;
    }
    std::vector<std::uint8_t> bytes;
};

// A one-inch-square page in black, in three bands.
struct Host {
    // A row of one-bit pixels is rounded up to whole bytes: 600 dpi gives 75 and 1200 dpi gives
    // 150.
    explicit Host(int dpi) : source(1, 0, (dpi + 7) / 8, 3 * kBandRows, Resolution{dpi, dpi}, kBandRows) {
        properties.ints[HostProperty::Media] = 0;
        properties.enums[HostProperty::PrintQuality] = 1;
        properties.floats[HostProperty::PaperWidth] = 8.5f;
        properties.floats[HostProperty::PaperHeight] = 11.0f;
        properties.enums[HostProperty::PlaneLayout] = 2;
    }
    void FillBand() {
        // rowBytes has to be set before this runs: it starts at 0, and memset would then leave the
        // band as it was.
        for (int row = 0; row < kBandRows; ++row) std::memset(source.BandRow(0, row), 0xFF, rowBytes);
        source.SelectBand(kBandRows);
    }
    static constexpr int kBandRows = 16;
    HostProperties properties;
    JobSettings settings;
    PageRasterSource source;
    MemoryStream stream;
    int rowBytes = 0;
};

// What the module throws, as this host catches it whatever the module's
// compiler (on Windows the module raises it in the system's model).
template <typename Call>
long CaughtCode(Call call) {
    try {
        win::CallForeign([&] { call(); });
    } catch (const CZeltException& e) {
        return static_cast<long>(e.GetErrorCode());
    } catch (...) {
        // An exception of another type gives -2, which keeps it apart from the -1 for a call that
        // threw nothing.
        return -2;
    }
    return -1;
}

// The job every host drives, by name: its stream.
std::vector<std::uint8_t> JobByName(RenderModuleFactory factory, int dpi) {
    Host host(dpi);
    host.rowBytes = (dpi + 7) / 8;
    CRenderModuleBase* base = factory();
    CRenderApi* api = RenderApiOf(base);
    // This order of calls and the false given to RenderBand mirror the slot run in
    // CheckRenderSlots. A change to one has to be made in the other, or the streams differ for a
    // reason that has nothing to do with slots.
    api->SetHost(&host.properties, &host.stream);
    api->Attach(&host.settings, &host.source);
    api->StartJob();
    api->StartPage();
    host.FillBand();
    api->RenderBand(false);
    host.FillBand();
    api->ProcessBand();
    host.FillBand();
    api->FlushBand();
    api->EndPage();
    api->EndJob();
    api->Detach();
    api->Release();
    return host.stream.bytes;
}

}  // namespace

std::vector<std::string> CheckRenderSlots(RenderModuleFactory factory, int dpi) {
    using HRESULT = win::HRESULT;
    std::vector<std::string> failures;
    auto expect = [&](bool holds, const char* what) {
        if (!holds) failures.push_back(what);
    };
    // Every check that throws comes before the first job: see RenderSlotCheck.h.
    {
        HostProperties properties;
        MemoryStream stream;
        CRenderModuleBase* detached = factory();
        void* detachedApi = RenderApiOf(detached);
        // A raw slot call does no derived-to-base conversion, so the casts pick the interface
        // pointers the module expects.
        CallSlot<HRESULT>(detachedApi, 16, static_cast<CHostProperties*>(&properties),
                          static_cast<COutputStream*>(&stream));
        CallSlot<void>(detachedApi, 2);
        // The code tells two states apart: without the property bag StartPage throws 87, while
        // with a host but no job it returns 1, as checked further down.
        expect(CaughtCode([&] { CallSlot<HRESULT>(detachedApi, 13); }) == 87,
               "slot 2 (Detach) clears the property bag: StartPage then throws 87");
        RenderApiOf(detached)->Release();
    }

    Host host(dpi);
    host.rowBytes = (dpi + 7) / 8;
    CRenderModuleBase* base = factory();
    if (base == nullptr) return {"the factory made no module"};
    void* api = RenderApiOf(base);
    expect(CallSlot<HRESULT>(base, 1, std::uint32_t{1}, std::uint32_t{2}) == win::E_FAIL,
           "base slot 1 (ForwardToPeer) without a peer gives E_FAIL");
    expect(CallSlot<HRESULT>(api, 7, std::uint32_t{0}) == win::E_FAIL, "slot 7 gives E_FAIL");
    CallSlot<void>(api, 8, std::uint32_t{0});
    expect(CallSlot<HRESULT>(api, 9, std::uint32_t{0}) == 0, "slot 9 gives 0");
    expect(CallSlot<HRESULT>(api, 10, std::uint32_t{0}) == 0, "slot 10 gives 0");
    expect(CallSlot<HRESULT>(api, 11, std::uint32_t{0}) == 0, "slot 11 gives 0");
    // A typed null variable is needed because a bare nullptr would be deduced as std::nullptr_t
    // and give the function the wrong signature.
    JobSettings* noSettings = nullptr;
    expect(CaughtCode([&] { CallSlot<HRESULT>(api, 1, noSettings, static_cast<CRasterSource*>(&host.source)); }) == 87,
           "slot 1 (Attach) refuses null job settings with 87");
    COutputStream* noStream = nullptr;
    expect(CaughtCode([&] { CallSlot<HRESULT>(api, 16, static_cast<CHostProperties*>(&host.properties), noStream); }) ==
               87,
           "slot 16 (SetHost) refuses a null stream with 87");
    expect(CallSlot<HRESULT>(api, 16, static_cast<CHostProperties*>(&host.properties),
                             static_cast<COutputStream*>(&host.stream)) == 0,
           "slot 16 (SetHost) takes the host");
    // This has to stand between SetHost and Attach, the only stretch in which the module has a
    // host but no job.
    expect(CallSlot<HRESULT>(api, 13) == 1, "slot 13 (StartPage) gives 1 before Attach");
    expect(CallSlot<HRESULT>(api, 1, &host.settings, static_cast<CRasterSource*>(&host.source)) == 0,
           "slot 1 (Attach) takes the job");
    // Slots 8 and 17 return nothing, so the check is only that the calls come back.
    CallSlot<void>(api, 17, std::uint32_t{0});
    expect(CallSlot<HRESULT>(api, 12) == 0, "slot 12 (StartJob) gives 0");
    expect(CallSlot<HRESULT>(api, 13) == 0, "slot 13 (StartPage) gives 0 after Attach");
    host.FillBand();
    expect(CallSlot<HRESULT>(api, 4, false) == 0, "slot 4 (RenderBand) gives 0");
    host.FillBand();
    expect(CallSlot<HRESULT>(api, 5) == 0, "slot 5 (ProcessBand) gives 0");
    host.FillBand();
    expect(CallSlot<HRESULT>(api, 6) == 0, "slot 6 (FlushBand) gives 0");
    expect(CallSlot<HRESULT>(api, 14) == 0, "slot 14 (EndPage) gives 0");
    expect(CallSlot<HRESULT>(api, 15) == 0, "slot 15 (EndJob) gives 0");
    CallSlot<void>(api, 2);
    expect(CallSlot<HRESULT>(api, 3) == 0, "slot 3 (Release) gives 0");
    const StreamComparison compared = CompareZemviStreams(host.stream.bytes, JobByName(factory, dpi));
    // Two empty streams would compare as equal, so an empty one counts as a failure by itself.
    if (host.stream.bytes.empty() || !compared.Same()) {
        failures.push_back("the job through the slots writes the same stream as the same job by name, outside the "
                           "job id and the date: " + compared.text);
    }

    // Slot 0 of either table destroys and frees the whole object.
    CRenderModuleBase* second = factory();
    // The argument 1 asks the deleting destructor to free the memory as well. The result is
    // compared only as an address, since the object is gone by then.
    expect(CallSlot<void*>(second, 0, std::uint32_t{1}) == second, "base slot 0 deletes the object");
    CRenderModuleBase* third = factory();
    // Called through the interface pointer, the slot has to find its way back to the start of the
    // object: the address expected is third, not the one RenderApiOf gave.
    expect(CallSlot<void*>(RenderApiOf(third), 0, std::uint32_t{1}) == third,
           "slot 0 of the render interface deletes the whole object");
    return failures;
}

long NullStreamErrorCode(RenderModuleFactory factory) {
    HostProperties properties;
    CRenderModuleBase* base = factory();
    // -3 marks a factory that made no module, distinct from the -1 and -2 of CaughtCode.
    if (base == nullptr) return -3;
    void* api = RenderApiOf(base);
    COutputStream* noStream = nullptr;
    const long code =
        CaughtCode([&] { CallSlot<win::HRESULT>(api, 16, static_cast<CHostProperties*>(&properties), noStream); });
    RenderApiOf(base)->Release();
    return code;
}
