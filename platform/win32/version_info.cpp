/*
 * Reads version data through the system's calls, changing only pointer types. A caller asks for
 * the size, fills a block of that many bytes, then looks values up inside it.
 */
#include "platform/win32/windows_api.h"

#include "platform/version_info.h"

namespace win {

static_assert(sizeof(VS_FIXEDFILEINFO) == sizeof(::VS_FIXEDFILEINFO));

namespace {
const wchar_t* Wide(const WCHAR* text) { return reinterpret_cast<const wchar_t*>(text); }
}  // namespace

// The system's: a module's own path, and the version resource in the file.
DWORD GetModuleFileNameW(void* module, WCHAR* fileName, DWORD size) {
    return ::GetModuleFileNameW(static_cast<::HMODULE>(module), reinterpret_cast<wchar_t*>(fileName), size);
}

DWORD GetFileVersionInfoSizeW(const WCHAR* fileName, DWORD* handle) {
    return ::GetFileVersionInfoSizeW(Wide(fileName), reinterpret_cast<::DWORD*>(handle));
}

BOOL GetFileVersionInfoW(const WCHAR* fileName, DWORD handle, DWORD length, void* data) {
    return ::GetFileVersionInfoW(Wide(fileName), handle, length, data);
}

// The buffer receives a pointer into the block, not a copy, so the block must outlive every use of
// it.
BOOL VerQueryValueW(const void* block, const WCHAR* subBlock, void** buffer, UINT* length) {
    return ::VerQueryValueW(block, Wide(subBlock), buffer, reinterpret_cast<::UINT*>(length));
}

}  // namespace win
