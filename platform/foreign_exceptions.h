// Exceptions between code of this tree and foreign code it calls or is called
// by, whose compiler may throw and catch in another model: a render module
// and its rendering host, seen from either side.  One direction each: calls
// into the other side go through CallForeign, and each entry whose exceptions
// reach the other side ends in PassToForeign.  Where both sides share one
// model (Linux), both only let exceptions through; the Windows form
// translates to and from the system's model, in one file per direction.
#pragma once

#include <exception>
#include <type_traits>
#include <utility>

namespace win {

// Runs call(context), a call into foreign code.  What that code throws comes
// out in this side's own model: an HRESULT thrown as an unsigned integer as
// that unsigned int, anything else as an exception that only RaiseToForeign
// looks into.  The frames between the foreign code and this function must own
// nothing: where the models differ, they are left without unwinding.
void CallForeignCode(void (*call)(void*), void* context);

// Hands a caught exception to the foreign caller in the caller's model and
// does not return.  Called outside every catch block, with nothing left to
// destroy in this side's frames.
[[noreturn]] void RaiseToForeign(std::exception_ptr caught);

// call(), a call of a foreign object, through CallForeignCode.
template <class Call>
auto CallForeign(Call call) -> decltype(call()) {
    using Result = decltype(call());
    if constexpr (std::is_void_v<Result>) {
        CallForeignCode([](void* context) { (*static_cast<Call*>(context))(); }, &call);
    } else {
        static_assert(std::is_trivially_destructible_v<Result>, "the frames of a foreign call own nothing");
        struct Context {
            Call* call;
            Result result;
        } context{&call, Result{}};
        CallForeignCode(
            [](void* c) {
                auto* in = static_cast<Context*>(c);
                in->result = (*in->call)();
            },
            &context);
        return context.result;
    }
}

// The outermost frame of an entry that foreign code calls and whose
// exceptions reach it: entry() runs, and what it throws goes to the caller in
// the caller's model, once this side's frames have been unwound.
template <class Entry>
auto PassToForeign(Entry entry) -> decltype(entry()) {
    std::exception_ptr caught;
    try {
        return entry();
    } catch (...) {
        caught = std::current_exception();
    }
    RaiseToForeign(std::move(caught));
}

}  // namespace win
