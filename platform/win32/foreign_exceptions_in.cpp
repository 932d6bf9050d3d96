// Exceptions coming in, Windows form: every call into the other side (the
// rendering host's objects, for a module; the module, for the tree's own
// hosts) runs under the one structured handler of foreign_call_guard.c.  What
// is raised there, a C++ exception of the other compiler or any structured
// exception, is looked at by the filter while the raising frames are still
// there, then thrown again in this side's own model from CallForeignCode, so
// that this side's frames unwind with their destructors and locks run.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "platform/foreign_exceptions.h"
#include "platform/win32/foreign_exceptions.h"
#include "platform/win32/windows_api.h"
#include "zemvi_encap/CZeltException.h"

extern "C" int zemvi_guarded_foreign_call(void (*call)(void*), void* callContext,
                                       long (*filter)(const void* record, void* context), void* filterContext);

namespace win {

namespace {

// What the filter learnt.  The exceptions both sides know by their contract
// come out as this side's own: an HRESULT thrown as an unsigned integer
// (unsigned int or unsigned long, 32 bits here), CZeltException (its code
// is its first field) and std::bad_alloc.  Anything else is carried as a
// ForeignException, to be given back as it came.
struct Fault {
    enum class Kind { Unsigned, Zelt, BadAlloc, Other } kind = Kind::Other;
    std::uint32_t value = 0;
    ForeignException exception;
};

Fault::Kind KnownKind(const cxx::CatchableType& type) {
    if (type.type == nullptr) return Fault::Kind::Other;
    const char* name = type.type->name;
    if ((std::strcmp(name, ".I") == 0 || std::strcmp(name, ".K") == 0) && type.size == 4) return Fault::Kind::Unsigned;
    if (std::strcmp(name, ".?AVCZeltException@@") == 0 && type.size >= 4) return Fault::Kind::Zelt;
    if (std::strcmp(name, ".?AVbad_alloc@std@@") == 0) return Fault::Kind::BadAlloc;
    return Fault::Kind::Other;
}

const cxx::ThrowInfo* CxxThrowInfo(const EXCEPTION_RECORD& record) {
    if (record.ExceptionCode != cxx::kExceptionCode || record.NumberParameters < 3) return nullptr;
    if (record.ExceptionInformation[0] < cxx::kMagic || record.ExceptionInformation[0] > cxx::kMagicLast) return nullptr;
    return reinterpret_cast<const cxx::ThrowInfo*>(record.ExceptionInformation[2]);
}

// Runs on top of the raising frames, before any of them is unwound: the only
// moment the thrown object can be read.  Every exception is handled here.
long Filter(const void* raw, void* context) noexcept {
    const auto& record = *static_cast<const EXCEPTION_RECORD*>(raw);
    Fault& fault = *static_cast<Fault*>(context);
    ForeignException& out = fault.exception;
    out.code = record.ExceptionCode;
    out.flags = record.ExceptionFlags;
    out.parameterCount = std::min<DWORD>(record.NumberParameters, EXCEPTION_MAXIMUM_PARAMETERS);
    for (std::uint32_t i = 0; i < out.parameterCount; ++i) out.parameters[i] = record.ExceptionInformation[i];

    const cxx::ThrowInfo* info = CxxThrowInfo(record);
    void* object = reinterpret_cast<void*>(record.ExceptionInformation[1]);
    if (info == nullptr || object == nullptr || info->catchableTypes == nullptr || info->catchableTypes->count < 1)
        return EXCEPTION_EXECUTE_HANDLER;
    // The first catchable type is the thrown object's own.
    const cxx::CatchableType& type = *info->catchableTypes->types[0];
    fault.kind = KnownKind(type);
    if (fault.kind == Fault::Kind::Unsigned || fault.kind == Fault::Kind::Zelt) {
        std::memcpy(&fault.value, object, 4);
    } else if (fault.kind == Fault::Kind::Other) {
        out.object = ::operator new(static_cast<std::size_t>(std::max(type.size, 1)), std::nothrow);
        if (out.object != nullptr) {
            CopyThrownObject(type, out.object, object);
            out.throwInfo = info;
        } else {
            fault.kind = Fault::Kind::BadAlloc;
        }
    }
    // Handled: the raising side's runtime will not destroy its object now.
    DestroyThrownObject(*info, object);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

ForeignException::ForeignException(ForeignException&& other) noexcept
    : code(other.code),
      flags(other.flags),
      parameterCount(other.parameterCount),
      throwInfo(std::exchange(other.throwInfo, nullptr)),
      object(std::exchange(other.object, nullptr)) {
    std::memcpy(parameters, other.parameters, sizeof parameters);
}

ForeignException::~ForeignException() {
    if (object == nullptr) return;
    if (throwInfo != nullptr) DestroyThrownObject(*throwInfo, object);
    ::operator delete(object);
}

void CallForeignCode(void (*call)(void*), void* context) {
    Fault fault;
    if (zemvi_guarded_foreign_call(call, context, &Filter, &fault) == 0) return;
    switch (fault.kind) {
        case Fault::Kind::Unsigned: throw static_cast<unsigned int>(fault.value);
        case Fault::Kind::Zelt: throw CZeltException(fault.value);
        case Fault::Kind::BadAlloc: throw std::bad_alloc();
        case Fault::Kind::Other: break;
    }
    throw ForeignException(std::move(fault.exception));
}

}  // namespace win
