// Libraries and resources through the system loader.
#include "platform/modules.h"

#include "platform/win32/windows_api.h"

namespace win {

namespace {

::HMODULE Native(HMODULE module) { return reinterpret_cast<::HMODULE>(module); }

}  // namespace

// Both handle types are pointers, so the result is only cast: a null from the system stays null,
// and the reason stays in the thread's last error.
HMODULE LoadLibraryExW(const WCHAR* name, DWORD flags) {
    return reinterpret_cast<HMODULE>(::LoadLibraryExW(reinterpret_cast<const wchar_t*>(name), nullptr, flags));
}

BOOL FreeLibrary(HMODULE module) { return ::FreeLibrary(Native(module)); }

DWORD GetSystemDirectoryW(WCHAR* buffer, DWORD size) {
    return ::GetSystemDirectoryW(reinterpret_cast<wchar_t*>(buffer), size);
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(::GetProcAddress(Native(module), name)));
}

// WORD ids fit the low word that MAKEINTRESOURCEW packs into a pointer, so resources named by text
// cannot be asked for here. The order is type, then id, as the system expects.
HRSRC FindResourceExW(HMODULE module, WORD type, WORD id, LANGID language) {
    return reinterpret_cast<HRSRC>(
        ::FindResourceExW(Native(module), MAKEINTRESOURCEW(type), MAKEINTRESOURCEW(id), language));
}

// The platform's HRSRC points to const data and the system's does not, so const is dropped just to
// pass the handle on.
HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    return ::LoadResource(Native(module), reinterpret_cast<::HRSRC>(const_cast<ResourceBlock*>(resource)));
}

const void* LockResource(HGLOBAL data) { return ::LockResource(const_cast<void*>(data)); }

DWORD SizeofResource(HMODULE module, HRSRC resource) {
    return ::SizeofResource(Native(module), reinterpret_cast<::HRSRC>(const_cast<ResourceBlock*>(resource)));
}

LANGID GetUserDefaultUILanguage() { return ::GetUserDefaultUILanguage(); }

}  // namespace win
