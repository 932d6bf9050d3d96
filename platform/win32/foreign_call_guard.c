/* The one frame of this side that the system's structured exception handling
 * sees: it runs a call into foreign code (the rendering host, for a module)
 * and stops whatever is raised there, C++ exceptions of the other compiler
 * included.  Built by a compiler of the system's own exception model (clang
 * in Microsoft mode), because this tree's compiler can neither catch such
 * exceptions nor set up a structured handler.  The filter looks at the
 * exception while the raising frames are still there; the system then unwinds
 * them, and the frames between here and the foreign code are left as they are
 * (they own nothing). */

typedef long (*zemvi_foreign_filter)(const void* record, void* context);

struct zemvi_exception_pointers {
    const void* record;
    const void* context;
};

/* 0: the call returned.  1: it raised, and filter(record, filter_context) saw
 * the exception first. */
int zemvi_guarded_foreign_call(void (*call)(void*), void* call_context, zemvi_foreign_filter filter,
                            void* filter_context) {
    __try {
        call(call_context);
    } __except (filter(((const struct zemvi_exception_pointers*)_exception_info())->record, filter_context)) {
        return 1;
    }
    return 0;
}
