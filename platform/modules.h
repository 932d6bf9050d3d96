// Libraries and their exports by name.  Here a library is an entry of an
// in-process table that the stand-ins fill; tests can drop one export or a
// whole library to reach the "not found" paths of their callers.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/wintypes.h"
#include "platform/windows_macros.h"

namespace win {

struct ModuleObject;
using HMODULE = ModuleObject*;
using FARPROC = void (*)();

inline constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
inline constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x00000020;
inline constexpr DWORD LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x00000800;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;

// Null with ERROR_MOD_NOT_FOUND when no library of that name (any case)
// exists.  Here the table's libraries lie in the system folder: a name with a
// folder finds one only when that folder is the system folder.
HMODULE LoadLibraryExW(const WCHAR* name, DWORD flags);
// The system folder, as GetSystemDirectoryW gives it: the length written
// (terminator not counted), the room needed (terminator counted) when size is
// too small, 0 on failure.  Here it is "C:\Windows\System32".
DWORD GetSystemDirectoryW(WCHAR* buffer, DWORD size);
BOOL FreeLibrary(HMODULE module);
// Null with ERROR_PROC_NOT_FOUND when the library has no such export.
FARPROC GetProcAddress(HMODULE module, const char* name);

// Resources by numeric type and id, in a language.
using LANGID = WORD;
inline constexpr WORD RT_STRING = 6;
inline constexpr LANGID LANG_NEUTRAL = 0;
inline constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
struct ResourceBlock;
using HRSRC = const ResourceBlock*;
using HGLOBAL = const void*;

HRSRC FindResourceExW(HMODULE module, WORD type, WORD id, LANGID language);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
const void* LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
LANGID GetUserDefaultUILanguage();

template <typename Function>
FARPROC AsProc(Function* function) {
    return reinterpret_cast<FARPROC>(function);
}

// The test side of the table.
class ModuleTable {
public:
    static void Define(const WString& library, std::map<std::string, FARPROC> exports);
    static void Undefine(const WString& library);
    static void RemoveExport(const WString& library, const std::string& name);
    static int LoadedCount(const WString& library);
    static DWORD LastLoadFlags(const WString& library);
    // The name the library was last loaded by, as the caller gave it.
    static WString LastLoadName(const WString& library);
    static void DefineResource(const WString& library, WORD type, WORD id, LANGID language, std::vector<BYTE> bytes);
    static void SetUserUILanguage(LANGID language);  // 1033 unless set
};

}  // namespace win
