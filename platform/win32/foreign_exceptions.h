// What both directions of the Windows exception boundary know: the system's
// form of a C++ exception as compilers of the system's model raise it, and
// the module's form of an exception the host raised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace win::cxx {

// A C++ exception raised in the system's model: this code, three parameters
// {kMagic, the thrown object, its ThrowInfo}.
inline constexpr std::uint32_t kExceptionCode = 0xE06D7363;
inline constexpr std::uint32_t kMagic = 0x19930520;
// Later compilers' magic values, with the same three parameters on 32 bits.
inline constexpr std::uint32_t kMagicLast = 0x19930522;
inline constexpr std::uint32_t kNonContinuable = 1;

// The records of that model, with absolute pointers as on 32-bit x86.
struct TypeDescriptor {
    const void* vftable;  // the type_info table; catching compares names only
    void* spare;
    char name[1];         // as long as the decorated name
};
struct PMD {
    std::int32_t mdisp;
    std::int32_t pdisp;
    std::int32_t vdisp;
};
struct CatchableType {
    std::uint32_t properties;  // kSimpleType, kHasVirtualBase
    const TypeDescriptor* type;
    PMD thisDisplacement;
    std::int32_t size;
    const void* copyFunction;  // thiscall (copy, source) or (copy, source, 1)
};
struct CatchableTypeArray {
    std::int32_t count;
    const CatchableType* types[1];
};
struct ThrowInfo {
    std::uint32_t attributes;
    const void* destroy;  // thiscall (object), or null
    const void* forwardCompat;
    const CatchableTypeArray* catchableTypes;
};
inline constexpr std::uint32_t kSimpleType = 1;
inline constexpr std::uint32_t kHasVirtualBase = 4;

}  // namespace win::cxx

namespace win {

// What the host raised into the module, carried through the module's frames
// as the module's own exception until RaiseToForeign gives it back.  For a C++
// exception of the host's model, object is a copy of the host's object made
// by the host's own copy function (the original is destroyed once copied);
// for any other structured exception, the record's code and parameters.
class ForeignException {
public:
    ForeignException() = default;
    ForeignException(ForeignException&& other) noexcept;
    ForeignException& operator=(ForeignException&&) = delete;
    ~ForeignException();

    std::uint32_t code = 0;
    std::uint32_t flags = 0;
    std::uint32_t parameterCount = 0;
    std::uintptr_t parameters[15] = {};
    const cxx::ThrowInfo* throwInfo = nullptr;
    void* object = nullptr;  // owned; allocated with ::operator new
};

// The copy and destroy entries of a thrown object, called as the system's
// runtime calls them: `this` in a register, the callee pops the arguments.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"  // thiscall asked for on purpose, on plain functions
using ThisCopy = void(__attribute__((thiscall))*)(void* copy, const void* source);
using ThisCopyVirtualBase = void(__attribute__((thiscall))*)(void* copy, const void* source, int mostDerived);
using ThisDestroy = void(__attribute__((thiscall))*)(void* object);
#pragma GCC diagnostic pop

inline void CopyThrownObject(const cxx::CatchableType& type, void* copy, const void* source) {
    if ((type.properties & cxx::kSimpleType) != 0 || type.copyFunction == nullptr) {
        std::memcpy(copy, source, static_cast<std::size_t>(type.size));
    } else if ((type.properties & cxx::kHasVirtualBase) != 0) {
        reinterpret_cast<ThisCopyVirtualBase>(type.copyFunction)(copy, source, 1);
    } else {
        reinterpret_cast<ThisCopy>(type.copyFunction)(copy, source);
    }
}

inline void DestroyThrownObject(const cxx::ThrowInfo& info, void* object) {
    if (info.destroy != nullptr) reinterpret_cast<ThisDestroy>(info.destroy)(object);
}

}  // namespace win
