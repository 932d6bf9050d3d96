// The host's objects as a host of another compiler lays them out, built from
// the contract's slot numbers alone: a table of functions per object, every
// slot the contract does not give the module a trap that records itself.
// Each module's shared library drives them through whole jobs, and what the
// host throws into the module crosses it as the contract says.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/zemvi-render/ModuleLibrary.h"

namespace {

using Slot = void (*)();
// Length of each table. The highest slot filled below is 27, so a call that lands up to four slots
// past it still meets a trap.
constexpr int kSlots = 32;
constexpr std::int32_t kEFail = static_cast<std::int32_t>(0x80004005);
constexpr std::uint32_t kOutOfMemory = 0x8007000E;

// These values index kKindNames and ContractHost::called, and kKinds is their count, so it has to
// stay last.
enum Kind { kProperties, kStream, kSource, kBand, kKinds };
const char* const kKindNames[kKinds] = {"property bag", "output stream", "raster source", "band object"};

// An exception of the host's own.
struct HostFault {
    std::uint32_t id;
};

struct ContractHost;

// What the module holds: a pointer to the table, then the host's state.
struct Object {
    // Has to stay the first member: the module treats the address of an Object as a C++ object
    // with virtual functions and looks for its table at the start.
    const Slot* table;
    ContractHost* host;
};

// State shared by the four objects the module sees. Each of them points back to this host, so a
// copied or moved host would still lead to the first one.
struct ContractHost {
    // Row bytes round up to whole bytes: 600 gives 75 and 1200 gives 150, both inside the 256
    // bytes of row.
    explicit ContractHost(int resolution) : dpi(resolution), rowBytes((resolution + 7) / 8), row(256, 0xFF) {}

    int dpi;
    int rowBytes;
    std::vector<std::uint8_t> row;
    bool black = true;
    // Good for one throw: Get clears it before throwing HostFault, so the next read of the same id
    // is answered.
    std::uint32_t throwOnProperty = 0;
    // This flag and throwFault act in GroupHasData and last until the test clears them; this one
    // is looked at first.
    bool throwUnsigned = false;
    bool throwFault = false;
    bool streamThrows = false;
    std::size_t written = 0;
    std::vector<std::string> trapped;
    std::array<std::set<int>, kKinds> called;
    std::array<std::uint8_t, 1024> settings{};
    // Ids asked for through a getter of another type.
    std::vector<std::uint32_t> wrongType;

    Object properties{nullptr, this};
    Object stream{nullptr, this};
    Object source{nullptr, this};
    Object band{nullptr, this};
};

ContractHost& HostOf(void* self) { return *static_cast<Object*>(self)->host; }

// A separate function per kind and slot, so that the address reached tells which call went astray:
// Trap<kBand, 5> records "band object slot 5".
template <int K, int N>
void Trap(void* self) {
    HostOf(self).trapped.push_back(std::string(kKindNames[K]) + " slot " + std::to_string(N));
}

template <int K, std::size_t... N>
std::array<Slot, kSlots> TrapTable(std::index_sequence<N...>) {
    // The pack runs from 0 to 31, so entry N holds the trap that reports N.
    return {reinterpret_cast<Slot>(&Trap<K, static_cast<int>(N)>)...};
}

// Property types as the contract lists them.
char PropertyType(std::uint32_t id) {
    switch (id) {
        case 100: return 'b';
        case 10: case 11: case 20: case 21: case 22: case 23: return 'f';
        case 103: case 121: return 'e';
        default: return 'i';
    }
}

// The properties this host has; the others are absent.
std::optional<std::int32_t> PropertyValue(const ContractHost& host, std::uint32_t id) {
    static const std::map<std::uint32_t, std::int32_t> kValues = {
        {2003, 0}, {103, 1}, {121, 2}, {100, 0}, {1920, 300}, {1921, 300}, {1963, 2550}, {1964, 3300},
        {1965, 75}, {1966, 30}, {1967, 60}, {1968, 90}, {1989, 2}};
    // These two ids answer with the host's resolution, and so agree with what BandValue answers in
    // slots 8 and 9.
    if (id == 1985 || id == 1986) return host.dpi;
    const auto found = kValues.find(id);
    if (found == kValues.end()) return std::nullopt;
    return found->second;
}

template <int N, char Type, typename T>
std::uint8_t Get(void* self, std::uint32_t id, T* value, std::uint32_t, std::uint32_t) {
    ContractHost& host = HostOf(self);
    host.called[kProperties].insert(N);
    if (id == host.throwOnProperty) {
        host.throwOnProperty = 0;
        throw HostFault{id};
    }
    // The id is noted and reported absent, so the job goes on and the test finds the mistake in
    // wrongType at the end.
    if (PropertyType(id) != Type) {
        host.wrongType.push_back(id);
        return 0;
    }
    if constexpr (Type == 'f') {
        // Ids 20 to 23 are also of type f but absent here: 0 is returned and value is left as it
        // was.
        if (id != 10 && id != 11) return 0;
        *value = id == 10 ? 8.5f : 11.0f;
    } else {
        const std::optional<std::int32_t> found = PropertyValue(host, id);
        if (!found) return 0;
        *value = static_cast<T>(*found);
    }
    return 1;
}

std::uint32_t Write(void* self, std::uint32_t length, const std::uint8_t*) {
    ContractHost& host = HostOf(self);
    host.called[kStream].insert(1);
    // Thrown before the count, so lost bytes do not show in written.
    if (host.streamThrows) throw 0x80070070u;
    host.written += length;
    return length;
}

std::int32_t IsGroupPresent(void* self, std::int32_t group) {
    ContractHost& host = HostOf(self);
    host.called[kSource].insert(9);
    return group == 1 && host.black ? 1 : 0;
}
std::int32_t GroupHasData(void* self, std::int32_t group) {
    ContractHost& host = HostOf(self);
    host.called[kSource].insert(10);
    // FlushBand reaches this call, which is how the test makes it meet both kinds of exception.
    if (host.throwUnsigned) throw kOutOfMemory;
    if (host.throwFault) throw HostFault{0};
    return group == 1 && host.black ? 1 : 0;
}
void* GetGroupBand(void* self, std::int32_t group) {
    ContractHost& host = HostOf(self);
    host.called[kSource].insert(11);
    return group == 1 && host.black ? &host.band : nullptr;
}

template <int N>
std::int32_t BandValue(void* self) {
    ContractHost& host = HostOf(self);
    host.called[kBand].insert(N);
    switch (N) {
        case 4: return 16;  // rows
        case 8: case 9: return host.dpi;
        case 15: return 1;  // planes
        default: return 0;
    }
}
template <int N>
std::int32_t BandValueOf(void* self, std::int32_t) {
    ContractHost& host = HostOf(self);
    host.called[kBand].insert(N);
    switch (N) {
        case 18: return 2;  // levels
        case 21: return 1;  // lines per row
        default: return host.rowBytes;
    }
}
const std::uint8_t* LineAddress(void* self, std::int32_t row, std::int32_t plane, std::int32_t line) {
    ContractHost& host = HostOf(self);
    host.called[kBand].insert(27);
    // The 16 rows match what slot 4 answers. They share one buffer of 0xFF bytes; any other row,
    // plane or line gets null.
    return row >= 0 && row < 16 && plane == 0 && line == 0 ? host.row.data() : nullptr;
}

template <typename F>
Slot AsSlot(F* function) {
    // The table needs one pointer type; the real signature is supplied by the caller, so each
    // function's parameters must match its slot.
    return reinterpret_cast<Slot>(function);
}

struct Tables {
    Tables() {
        // The kind travels as a type, since a lambda's argument cannot itself serve as a template
        // argument.
        const auto traps = [](auto kind) { return TrapTable<decltype(kind)::value>(std::make_index_sequence<kSlots>()); };
        properties = traps(std::integral_constant<int, kProperties>());
        stream = traps(std::integral_constant<int, kStream>());
        source = traps(std::integral_constant<int, kSource>());
        band = traps(std::integral_constant<int, kBand>());
        // The contract's slots replace traps, so this has to follow the four assignments above,
        // which overwrite whole tables.
        properties[7] = AsSlot(&Get<7, 'b', std::uint8_t>);
        properties[10] = AsSlot(&Get<10, 'i', std::int32_t>);
        properties[11] = AsSlot(&Get<11, 'f', float>);
        properties[13] = AsSlot(&Get<13, 'e', std::int32_t>);
        stream[1] = AsSlot(&Write);
        source[9] = AsSlot(&IsGroupPresent);
        source[10] = AsSlot(&GroupHasData);
        source[11] = AsSlot(&GetGroupBand);
        band[4] = AsSlot(&BandValue<4>);
        band[8] = AsSlot(&BandValue<8>);
        band[9] = AsSlot(&BandValue<9>);
        band[15] = AsSlot(&BandValue<15>);
        band[18] = AsSlot(&BandValueOf<18>);
        band[21] = AsSlot(&BandValueOf<21>);
        band[22] = AsSlot(&BandValueOf<22>);
        band[27] = AsSlot(&LineAddress);
    }
    std::array<Slot, kSlots> properties, stream, source, band;
};

// Built once on first use and shared by the sessions; what differs between hosts lives in
// ContractHost.
const Tables& ContractTables() {
    static const Tables tables;
    return tables;
}

// A module of a shared library with the contract's host handed over.
struct Session {
    Session(const char* name, ContractHost& contractHost) : library(name), host(contractHost) {
        // The table pointers are null in a new host and must be set before SetHost and Attach hand
        // the objects over.
        const Tables& tables = ContractTables();
        host.properties.table = tables.properties.data();
        host.stream.table = tables.stream.data();
        host.source.table = tables.source.data();
        host.band.table = tables.band.data();
        base = library.Factory()();
        api = RenderApiOf(base);
        api->SetHost(reinterpret_cast<CHostProperties*>(&host.properties), reinterpret_cast<COutputStream*>(&host.stream));
        api->Attach(reinterpret_cast<JobSettings*>(host.settings.data()), reinterpret_cast<CRasterSource*>(&host.source));
    }
    ~Session() {
        // The host is let go of before the module is released, and both run while library is still
        // alive, since members are destroyed after this body.
        api->Detach();
        api->Release();
    }
    // One page of three bands, ended.
    void PageOfBands() {
        EXPECT_EQ(api->StartPage(), 0);
        for (int band = 0; band < 3; ++band) EXPECT_EQ(api->RenderBand(band == 2), 0);
        EXPECT_EQ(api->EndPage(), 0);
    }

    ModuleLibrary library;
    ContractHost& host;
    CRenderModuleBase* base = nullptr;
    CRenderApi* api = nullptr;
};

const char* const kModules[] = {"orvel", "kestrin", "dalmor"};
int ResolutionOf(const std::string& name) { return name == "orvel" ? 1200 : 600; }

TEST(HostSlots, EveryHostCallLandsOnTheSlotOfItsOperation) {
    for (const char* name : kModules) {
        SCOPED_TRACE(name);
        ContractHost host(ResolutionOf(name));
        {
            // The inner block ends the session before the checks, so calls made during Detach and
            // Release are recorded too.
            Session session(name, host);
            ASSERT_EQ(session.api->StartJob(), 0);
            host.black = false;
            EXPECT_EQ(session.api->StartPage(), 0);
            EXPECT_EQ(session.api->EndPage(), 0);  // an empty page
            host.black = true;
            session.PageOfBands();
            EXPECT_EQ(session.api->EndJob(), 0);
        }
        EXPECT_EQ(host.trapped, std::vector<std::string>{});
        EXPECT_EQ(host.wrongType, std::vector<std::uint32_t>{});
        EXPECT_GT(host.written, 0u);
        // Exact sets: an operation the module does not call fails the test just as a trap does.
        EXPECT_EQ(host.called[kProperties], (std::set<int>{7, 10, 11, 13}));
        EXPECT_EQ(host.called[kStream], std::set<int>{1});
        EXPECT_EQ(host.called[kSource], (std::set<int>{9, 10, 11}));
        EXPECT_EQ(host.called[kBand], (std::set<int>{4, 8, 9, 15, 18, 21, 22, 27}));
    }
}

TEST(HostSlots, WhatTheHostThrowsCrossesTheModuleAsTheContractSays) {
    for (const char* name : kModules) {
        SCOPED_TRACE(name);
        ContractHost host(ResolutionOf(name));
        Session session(name, host);
        ASSERT_EQ(session.api->StartJob(), 0);

        // From an operation that lets exceptions through: the host's own
        // exception comes back, and the object prints the next page.
        host.throwOnProperty = 2003;
        EXPECT_EQ(session.api->StartPage(), 0);
        std::uint32_t faultId = 0;
        try {
            // StartPage has already succeeded, so the read of 2003 that throws falls within this
            // call.
            session.api->RenderBand(false);
        } catch (const HostFault& fault) {
            faultId = fault.id;
        }
        EXPECT_EQ(faultId, 2003u);
        const std::size_t before = host.written;
        // The broken page was not ended; a new StartPage has to work all the same.
        session.PageOfBands();
        EXPECT_GT(host.written, before);

        // From FlushBand: a thrown HRESULT is its result, anything else E_FAIL.
        EXPECT_EQ(session.api->StartPage(), 0);
        EXPECT_EQ(session.api->RenderBand(false), 0);
        host.throwUnsigned = true;
        EXPECT_EQ(session.api->FlushBand(), static_cast<std::int32_t>(kOutOfMemory));
        host.throwUnsigned = false;
        host.throwFault = true;
        EXPECT_EQ(session.api->FlushBand(), kEFail);
        host.throwFault = false;
        EXPECT_EQ(session.api->EndPage(), 0);
        EXPECT_EQ(session.api->EndJob(), 0);

        // From the stream, on the module's writer thread too: the job's
        // output is reported lost, and the module goes on.
        ASSERT_EQ(session.api->StartJob(), 0);
        // Set only once the job is open, so the loss has to surface from a page call or from
        // EndJob.
        host.streamThrows = true;
        bool reported = false;
        try {
            session.PageOfBands();
        } catch (...) {
            reported = true;
        }
        // EndJob stands on the left of the || so that it runs even when a page call has already
        // thrown.
        reported = session.api->EndJob() != 0 || reported;
        EXPECT_TRUE(reported);
        EXPECT_EQ(host.trapped, std::vector<std::string>{});
    }
}

}  // namespace
