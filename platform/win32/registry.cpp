// The system registry: keys are the system's handles.
#include "platform/registry.h"

#include "platform/win32/windows_api.h"

namespace win {

namespace {

::HKEY Native(HKEY key) { return reinterpret_cast<::HKEY>(key); }
const wchar_t* Native(const WCHAR* text) { return reinterpret_cast<const wchar_t*>(text); }

}  // namespace

// The system's predefined handle (HKEY_LOCAL_MACHINE names our key here).
HKEY LocalMachineKey() { return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002)); }

// Both outputs are written whatever the result: unless the system sets them, the caller gets a
// null key and disposition 0. The return value, not the last error, tells success.
LONG RegCreateKeyExW(HKEY root, const WCHAR* subKey, DWORD options, REGSAM access, HKEY* key,
                     DWORD* disposition) {
    ::HKEY opened = nullptr;
    ::DWORD how = 0;
    LONG result = ::RegCreateKeyExW(Native(root), Native(subKey), 0, nullptr, options, access, nullptr, &opened, &how);
    if (key != nullptr) *key = reinterpret_cast<HKEY>(opened);
    if (disposition != nullptr) *disposition = how;
    return result;
}

// The size counts bytes, not characters: two 16-bit letters and their terminator make 6.
LONG RegSetValueExW(HKEY key, const WCHAR* name, DWORD type, const BYTE* data, DWORD size) {
    return ::RegSetValueExW(Native(key), Native(name), 0, type, data, size);
}

// The size goes in as the buffer's capacity and comes back as the value's length, on failure too.
// With a 4-byte buffer and a 10-byte binary value the result is ERROR_MORE_DATA and *size becomes
// 10, so the caller can retry with enough room.
LONG RegQueryValueExW(HKEY key, const WCHAR* name, DWORD* type, BYTE* data, DWORD* size) {
    ::DWORD gotType = 0;
    ::DWORD gotSize = size != nullptr ? *size : 0;
    LONG result = ::RegQueryValueExW(Native(key), Native(name), nullptr, &gotType, data, size != nullptr ? &gotSize : nullptr);
    if (type != nullptr) *type = gotType;
    if (size != nullptr) *size = gotSize;
    return result;
}

LONG RegDeleteValueW(HKEY key, const WCHAR* name) { return ::RegDeleteValueW(Native(key), Native(name)); }

LONG RegCloseKey(HKEY key) { return ::RegCloseKey(Native(key)); }

}  // namespace win
