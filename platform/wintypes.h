// Fixed-width stand-ins for the Win32 scalar types the modules speak in, so the
// same code reads the same on every platform.
#pragma once

#include <cstdint>
#include <string>

#include "platform/windows_macros.h"

namespace win {

using DWORD = std::uint32_t;
using BOOL = std::int32_t;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using HRESULT = std::int32_t;
using WCHAR = char16_t;
using WString = std::u16string;
using HANDLE = void*;

inline constexpr BOOL TRUE_ = 1;
inline constexpr BOOL FALSE_ = 0;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_DATA = 13;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_LEVEL = 124;
inline constexpr DWORD ERROR_BUSY = 170;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_INVALID_PRINT_MONITOR = 3007;

// Per-thread last error, as SetLastError/GetLastError keep it.
void SetLastError(DWORD code);
DWORD GetLastError();

// ASCII letters folded to lower case: names the system compares without case.
WString Folded(const WString& text);

// UTF-8 <-> 16-bit wide text for the narrow corners of the stand-ins.
WString Widen(const std::string& text);
std::string Narrow(const WString& text);

}  // namespace win
