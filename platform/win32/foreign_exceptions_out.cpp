// Exceptions going out, Windows form: the rendering host's compiler catches in
// the system's model, so an exception leaving a render-interface operation is
// raised as that compiler raises one (code 0xE06D7363 with the object and its
// ThrowInfo), from the operation's outermost frame, once the module's own
// exception has been caught, looked at and destroyed.  The tree's own hosts
// raise what their objects throw into a module the same way.
//
// The records describing the module's exception types are built here by hand:
// CZeltException by its fields (no base, no virtual operations), and
// std::bad_alloc in the layout of the system compiler's own library (a table
// pointer, the text, whether to free it), catchable as std::exception too.
// The object raised lives in the raising frame.  In the system's model a
// catch block runs on top of the frames of the raise, which are left only when
// it ends, after the host's runtime has destroyed the object through the
// ThrowInfo; a host that handles it in a structured handler only reads it in
// its filter, while the frame is also still there.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <type_traits>

#include "platform/foreign_exceptions.h"
#include "platform/win32/foreign_exceptions.h"
#include "platform/win32/windows_api.h"
#include "platform/wintypes.h"
#include "zemvi_encap/CZeltException.h"

// The host reads these fields by the layout of the exception it was built for.
static_assert(sizeof(void*) == 4, "the records below hold 32-bit absolute pointers");
static_assert(std::is_standard_layout_v<CZeltException> && sizeof(CZeltException) == 20,
              "CZeltException: code, first text, second text, detail value, third text");

namespace win {

namespace {

using namespace cxx;

template <std::size_t N>
struct NamedType {
    const void* vftable;
    void* spare;
    char name[N];
    const TypeDescriptor* Descriptor() const { return reinterpret_cast<const TypeDescriptor*>(this); }
};

// Catching compares the decorated names; the table pointer is never followed.
constexpr NamedType<sizeof ".?AVCZeltException@@"> kZeltType{nullptr, nullptr, ".?AVCZeltException@@"};
constexpr NamedType<sizeof ".?AVbad_alloc@std@@"> kBadAllocType{nullptr, nullptr, ".?AVbad_alloc@std@@"};
constexpr NamedType<sizeof ".?AVexception@std@@"> kExceptionType{nullptr, nullptr, ".?AVexception@std@@"};
constexpr NamedType<sizeof ".I"> kUnsignedType{nullptr, nullptr, ".I"};

// std::bad_alloc as the system compiler's library lays it out, with a table
// of its two virtual operations: the deleting destructor, then what().
struct SystemBadAlloc {
    const void* const* vftable;
    const char* what;
    std::uint8_t freeWhat;  // never: the text is static
};
static_assert(sizeof(SystemBadAlloc) == 12);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"  // thiscall asked for on purpose, on plain functions
__attribute__((thiscall)) void DestroyZelt(void* object) { static_cast<CZeltException*>(object)->~CZeltException(); }
__attribute__((thiscall)) void CopyZelt(void* copy, const void* source) {
    new (copy) CZeltException(*static_cast<const CZeltException*>(source));
}
__attribute__((thiscall)) void CopyBadAlloc(void* copy, const void* source) {
    new (copy) SystemBadAlloc(*static_cast<const SystemBadAlloc*>(source));
}
// A host never frees a thrown object through its table; nothing to release.
__attribute__((thiscall)) void* BadAllocDeletingDestructor(void* object, unsigned) { return object; }
__attribute__((thiscall)) const char* BadAllocWhat(const void* object) {
    return static_cast<const SystemBadAlloc*>(object)->what;
}
#pragma GCC diagnostic pop

// The table pointer points past the slot that names the type's layout
// information, which no host built without it reads.
struct BadAllocTable {
    const void* locator;
    const void* slots[2];
};
const BadAllocTable kBadAllocTable{nullptr,
                                   {reinterpret_cast<const void*>(&BadAllocDeletingDestructor),
                                    reinterpret_cast<const void*>(&BadAllocWhat)}};

const CatchableType kZeltCatch{0, kZeltType.Descriptor(), {0, -1, 0}, sizeof(CZeltException),
                               reinterpret_cast<const void*>(&CopyZelt)};
const CatchableType kBadAllocCatch{0, kBadAllocType.Descriptor(), {0, -1, 0}, sizeof(SystemBadAlloc),
                                   reinterpret_cast<const void*>(&CopyBadAlloc)};
const CatchableType kExceptionCatch{0, kExceptionType.Descriptor(), {0, -1, 0}, sizeof(SystemBadAlloc),
                                    reinterpret_cast<const void*>(&CopyBadAlloc)};
const CatchableType kUnsignedCatch{kSimpleType, kUnsignedType.Descriptor(), {0, -1, 0}, 4, nullptr};

template <std::size_t N>
struct TypeList {
    std::int32_t count;
    const CatchableType* types[N];
    const CatchableTypeArray* Array() const { return reinterpret_cast<const CatchableTypeArray*>(this); }
};
const TypeList<1> kZeltTypes{1, {&kZeltCatch}};
const TypeList<2> kBadAllocTypes{2, {&kBadAllocCatch, &kExceptionCatch}};
const TypeList<1> kUnsignedTypes{1, {&kUnsignedCatch}};

const ThrowInfo kZeltThrow{0, reinterpret_cast<const void*>(&DestroyZelt), nullptr, kZeltTypes.Array()};
const ThrowInfo kBadAllocThrow{0, nullptr, nullptr, kBadAllocTypes.Array()};
const ThrowInfo kUnsignedThrow{0, nullptr, nullptr, kUnsignedTypes.Array()};

// What the module's exception was, kept once it is destroyed.
struct Outgoing {
    enum class Kind { Zelt, BadAlloc, Unsigned, Host } kind = Kind::Zelt;
    std::uint32_t value = 0;
    std::optional<ForeignException> host;
};

// The module never throws anything else across its interface; whatever else
// came is a page that cannot be printed.
Outgoing Classify(std::exception_ptr caught) {
    Outgoing out;
    out.value = win::ERROR_INVALID_DATA;
    try {
        std::rethrow_exception(std::move(caught));
    } catch (const CZeltException& e) {
        out.value = e.GetErrorCode();
    } catch (const std::bad_alloc&) {
        out.kind = Outgoing::Kind::BadAlloc;
    } catch (unsigned int value) {
        out.kind = Outgoing::Kind::Unsigned;
        out.value = value;
    } catch (ForeignException& e) {
        out.kind = Outgoing::Kind::Host;
        out.host.emplace(std::move(e));
    } catch (...) {
    }
    return out;
}

// Room in the raising frame for the object; a host's object larger than this
// stays in the module's heap, and is lost once the host is done with it.
constexpr std::size_t kObjectRoom = 256;

}  // namespace

void RaiseToForeign(std::exception_ptr caught) {
    alignas(16) unsigned char room[kObjectRoom];
    DWORD code = kExceptionCode;
    DWORD count = 3;
    ULONG_PTR parameters[EXCEPTION_MAXIMUM_PARAMETERS] = {kMagic, reinterpret_cast<ULONG_PTR>(room), 0};
    {
        Outgoing out = Classify(std::move(caught));
        switch (out.kind) {
            case Outgoing::Kind::Zelt:
                new (room) CZeltException(out.value);
                parameters[2] = reinterpret_cast<ULONG_PTR>(&kZeltThrow);
                break;
            case Outgoing::Kind::BadAlloc:
                new (room) SystemBadAlloc{&kBadAllocTable.slots[0], "bad allocation", 0};
                parameters[2] = reinterpret_cast<ULONG_PTR>(&kBadAllocThrow);
                break;
            case Outgoing::Kind::Unsigned:
                std::memcpy(room, &out.value, sizeof out.value);
                parameters[2] = reinterpret_cast<ULONG_PTR>(&kUnsignedThrow);
                break;
            case Outgoing::Kind::Host: {
                ForeignException& host = *out.host;
                if (host.throwInfo == nullptr) {
                    // A structured exception: raised again as it came.
                    code = host.code;
                    count = host.parameterCount;
                    for (DWORD i = 0; i < count; ++i) parameters[i] = host.parameters[i];
                    break;
                }
                const CatchableType& type = *host.throwInfo->catchableTypes->types[0];
                void* object = host.object;
                if (static_cast<std::size_t>(type.size) <= kObjectRoom) {
                    CopyThrownObject(type, room, host.object);
                    object = room;
                } else {
                    host.object = nullptr;
                }
                parameters[1] = reinterpret_cast<ULONG_PTR>(object);
                parameters[2] = reinterpret_cast<ULONG_PTR>(host.throwInfo);
                break;
            }
        }
    }
    ::RaiseException(code, kNonContinuable, count, parameters);
    // A handler that asked to go on where nothing can go on.
    std::abort();
}

}  // namespace win
