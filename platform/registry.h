// The registry as a tree of keys with typed values, held in memory.  Keys are
// addressed by their full path below a root; names compare without case.
#pragma once

#include <optional>
#include <vector>

#include "platform/wintypes.h"
#include "platform/windows_macros.h"

namespace win {

using LONG = std::int32_t;
using REGSAM = DWORD;
struct RegistryKey;
using HKEY = RegistryKey*;

// HKEY_LOCAL_MACHINE (platform/windows_macros.h) names this key.
HKEY LocalMachineKey();

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;

LONG RegCreateKeyExW(HKEY root, const WCHAR* subKey, DWORD options, REGSAM access, HKEY* key,
                     DWORD* disposition);
LONG RegSetValueExW(HKEY key, const WCHAR* name, DWORD type, const BYTE* data, DWORD size);
// size in: room in data; out: the value's size.  ERROR_MORE_DATA when it does not fit.
LONG RegQueryValueExW(HKEY key, const WCHAR* name, DWORD* type, BYTE* data, DWORD* size);
LONG RegDeleteValueW(HKEY key, const WCHAR* name);
LONG RegCloseKey(HKEY key);

struct RegistryValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// The test side; paths are below HKEY_LOCAL_MACHINE.
class FakeRegistry {
public:
    static void Reset();
    static std::optional<RegistryValue> Value(const WString& keyPath, const WString& name);
    static void SetValue(const WString& keyPath, const WString& name, DWORD type, std::vector<BYTE> data);
    static void FailCreate(bool fail);
    static int OpenKeyCount();
    static REGSAM LastAccess();
};

}  // namespace win
