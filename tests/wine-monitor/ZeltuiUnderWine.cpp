// zeltui.dll (beside this program) as the settings user interface maps it: as
// data, its resources found through the system's resource functions.  The one
// argument is the file version it must carry, as a.b.c.d.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "wine-monitor/Checks.h"
#include "wine-monitor/ProgramDirectory.h"

namespace {

BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names) {
    reinterpret_cast<std::vector<ULONG_PTR>*>(names)->push_back(reinterpret_cast<ULONG_PTR>(name));
    return TRUE;
}

// The numeric names of every resource of a type; a named one counts as 0.
std::vector<ULONG_PTR> Names(HMODULE module, LPCWSTR type) {
    std::vector<ULONG_PTR> names;
    EnumResourceNamesW(module, type, &CollectName, reinterpret_cast<LONG_PTR>(&names));
    for (ULONG_PTR& name : names)
        if (!IS_INTRESOURCE(name)) name = 0;
    return names;
}

// The bytes of a resource, empty when it cannot be found and loaded.
std::string Bytes(HMODULE module, LPCWSTR type, ULONG_PTR id) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) return {};
    const void* data = LockResource(LoadResource(module, found));
    DWORD size = SizeofResource(module, found);
    return data ? std::string(static_cast<const char*>(data), size) : std::string();
}

bool AllFound(HMODULE module, LPCWSTR type, const std::vector<ULONG_PTR>& names) {
    for (ULONG_PTR id : names)
        if (id == 0 || Bytes(module, type, id).empty()) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Checks checks("zeltui.dll as data");
    unsigned v[4] = {};
    if (!checks.Expect(argc == 2 && std::sscanf(argv[1], "%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]) == 4,
                       "usage: zeltui-under-wine A.B.C.D"))
        return checks.Finish();
    HMODULE module = LoadLibraryExW((ProgramDirectory() + L"zeltui.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!checks.Expect(module != nullptr, "zeltui.dll maps as a data file")) return checks.Finish();

    auto dialogs = Names(module, RT_DIALOG);
    checks.Expect(dialogs.size() == 56 && AllFound(module, RT_DIALOG, dialogs), "56 dialogs, each found and loaded");
    auto bitmaps = Names(module, RT_BITMAP);
    checks.Expect(bitmaps.size() == 42 && AllFound(module, RT_BITMAP, bitmaps), "42 bitmaps, each found and loaded");
    checks.Expect(Names(module, RT_GROUP_ICON) == std::vector<ULONG_PTR>{127} && !Names(module, RT_ICON).empty() &&
                      AllFound(module, RT_ICON, Names(module, RT_ICON)),
                  "icon 127 and its image");
    checks.Expect(Bytes(module, RT_MANIFEST, 2).find("<assembly") != std::string::npos,
                  "the manifest (resource 2)");

    // The fixed part of the version resource follows its key, aligned to four bytes.
    std::string version = Bytes(module, RT_VERSION, 1);
    const DWORD signature = 0xFEEF04BD;
    std::size_t at = version.find(std::string(reinterpret_cast<const char*>(&signature), 4));
    VS_FIXEDFILEINFO fixed{};
    bool whole = at != std::string::npos && at + sizeof fixed <= version.size();
    if (whole) std::memcpy(&fixed, version.data() + at, sizeof fixed);
    checks.Expect(whole && fixed.dwFileVersionMS == (v[0] << 16 | v[1]) && fixed.dwFileVersionLS == (v[2] << 16 | v[3]) &&
                      fixed.dwFileType == VFT_DLL,
                  std::string("the version resource: a DLL, file version ") + argv[1]);
    checks.Expect(FreeLibrary(module) != 0, "zeltui.dll unmaps");
    return checks.Finish();
}
