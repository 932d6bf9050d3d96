// The library entry point of a render module: every notification is
// accepted, and nothing is kept that the module reads.
//
// The module carries its own copy of the compiler's unwinder.  When the
// process already holds the compiler's shared unwinder DLL (another library
// built by the same compiler, or a host of ours), the start-up code hands the
// module's unwind tables to that DLL instead, and the module's own unwinder
// could not find them: they are registered with it as well.
#include "platform/win32/windows_api.h"

extern "C" {
// The unwinder linked into the module.
void __register_frame_info(const void* begin, void* object);
const void* _Unwind_Find_FDE(void* pc, void* bases);
}

namespace {

// Room for the unwinder's record of one table (six words in its layouts).
void* tableRecord[16];

using FindFde = const void* (*)(void* pc, void* bases);

// The start of the section holding the unwind entry at `entry`: the module's
// unwind tables begin there.
const void* SectionStart(HINSTANCE module, const void* entry) {
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    const auto* at = static_cast<const unsigned char*>(entry);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        const unsigned char* start = base + section->VirtualAddress;
        if (at >= start && at < start + section->Misc.VirtualSize) return start;
    }
    return nullptr;
}

void RegisterUnwindTables(HINSTANCE module) {
    void* bases[3] = {};
    void* here = reinterpret_cast<void*>(&RegisterUnwindTables);
    if (_Unwind_Find_FDE(here, bases) != nullptr) return;
    // The shared unwinder holds them: it says where they are.
    HMODULE shared = ::GetModuleHandleA("libgcc_s_dw2-1.dll");
    if (shared == nullptr) return;
    const auto find = reinterpret_cast<FindFde>(reinterpret_cast<void*>(::GetProcAddress(shared, "_Unwind_Find_FDE")));
    const void* entry = find != nullptr ? find(here, bases) : nullptr;
    const void* tables = entry != nullptr ? SectionStart(module, entry) : nullptr;
    if (tables != nullptr) __register_frame_info(tables, tableRecord);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) RegisterUnwindTables(module);
    return TRUE;
}
