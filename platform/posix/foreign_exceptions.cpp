// Both sides share the platform's one exception model here: the other side's
// exceptions pass through this side's frames, and this side's reach it as
// they are.
#include "platform/foreign_exceptions.h"

namespace win {

void CallForeignCode(void (*call)(void*), void* context) { call(context); }

void RaiseToForeign(std::exception_ptr caught) { std::rethrow_exception(std::move(caught)); }

}  // namespace win
