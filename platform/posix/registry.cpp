/*
 * Keeps registry keys and values in memory, as a map from folded key path to a map from folded
 * value name to value. A handle is a small heap object holding a path, so several handles to one
 * key share its values, and closing one leaves the values in place. The set of open handles
 * decides which handles the calls accept. One mutex guards all of this state, and the FakeRegistry
 * methods prepare and inspect the same maps.
 */
#include "platform/registry.h"

#include <map>
#include <mutex>
#include <set>

namespace win {

struct RegistryKey {
    std::u16string path;  // folded
};

namespace {

struct State {
    std::mutex mutex;
    std::map<std::u16string, std::map<std::u16string, RegistryValue>> keys;
    std::set<HKEY> open;
    bool failCreate = false;
    REGSAM lastAccess = 0;
};

State& S() {
    static State state;
    return state;
}

// Serves as a root for RegCreateKeyExW by its address alone. It is never put in the open set, so
// the value calls and RegCloseKey refuse it and it is never deleted.
RegistryKey localMachine{u""};

// The caller must hold the mutex. The pointer is looked up but not dereferenced, so a closed
// handle can be tested.
bool Usable(HKEY key) { return key != nullptr && S().open.count(key) != 0; }

}  // namespace

HKEY LocalMachineKey() { return &localMachine; }

LONG RegCreateKeyExW(HKEY root, const WCHAR* subKey, DWORD, REGSAM access, HKEY* key, DWORD* disposition) {
    std::lock_guard<std::mutex> lock(S().mutex);
    if (root != &localMachine || subKey == nullptr || key == nullptr) return ERROR_INVALID_PARAMETER;
    // Recorded before the forced failure is tested, so LastAccess also shows the rights asked for
    // by a refused call.
    S().lastAccess = access;
    if (S().failCreate) return ERROR_ACCESS_DENIED;
    std::u16string path = Folded(subKey);
    bool existed = S().keys.count(path) != 0;
    // Indexing creates an empty key if the path is new, which is why existence is checked first.
    S().keys[path];
    auto* made = new RegistryKey{path};
    S().open.insert(made);
    *key = made;
    if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key, const WCHAR* name, DWORD type, const BYTE* data, DWORD size) {
    std::lock_guard<std::mutex> lock(S().mutex);
    if (!Usable(key) || (data == nullptr && size != 0)) return ERROR_INVALID_PARAMETER;
    RegistryValue value{type, std::vector<BYTE>(data, data + size)};
    // A null name and an empty name address the same value.
    S().keys[key->path][Folded(name ? name : u"")] = std::move(value);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, const WCHAR* name, DWORD* type, BYTE* data, DWORD* size) {
    std::lock_guard<std::mutex> lock(S().mutex);
    if (!Usable(key)) return ERROR_INVALID_PARAMETER;
    auto& values = S().keys[key->path];
    auto found = values.find(Folded(name ? name : u""));
    if (found == values.end()) return ERROR_FILE_NOT_FOUND;
    const RegistryValue& value = found->second;
    if (type) *type = value.type;
    // The caller's capacity must be read before the same variable is overwritten with the actual
    // size.
    DWORD room = size ? *size : 0;
    if (size) *size = static_cast<DWORD>(value.data.size());
    // Without a buffer this is a size query and succeeds. With a buffer but no size, the capacity
    // counts as 0, so a value that has data gives ERROR_MORE_DATA.
    if (data == nullptr) return ERROR_SUCCESS;
    if (room < value.data.size()) return ERROR_MORE_DATA;
    std::copy(value.data.begin(), value.data.end(), data);
    return ERROR_SUCCESS;
}

LONG RegDeleteValueW(HKEY key, const WCHAR* name) {
    std::lock_guard<std::mutex> lock(S().mutex);
    if (!Usable(key)) return ERROR_INVALID_PARAMETER;
    return S().keys[key->path].erase(Folded(name ? name : u"")) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG RegCloseKey(HKEY key) {
    std::lock_guard<std::mutex> lock(S().mutex);
    if (!Usable(key)) return ERROR_INVALID_PARAMETER;
    S().open.erase(key);
    delete key;
    return ERROR_SUCCESS;
}

void FakeRegistry::Reset() {
    std::lock_guard<std::mutex> lock(S().mutex);
    // Handles still open are freed here, so they must not be used or closed afterwards.
    for (HKEY key : S().open) delete key;
    S().open.clear();
    S().keys.clear();
    S().failCreate = false;
    S().lastAccess = 0;
}

std::optional<RegistryValue> FakeRegistry::Value(const WString& keyPath, const WString& name) {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto key = S().keys.find(Folded(keyPath));
    if (key == S().keys.end()) return std::nullopt;
    auto value = key->second.find(Folded(name));
    if (value == key->second.end()) return std::nullopt;
    return value->second;
}

void FakeRegistry::SetValue(const WString& keyPath, const WString& name, DWORD type, std::vector<BYTE> data) {
    std::lock_guard<std::mutex> lock(S().mutex);
    // Creates the key if needed, after which RegCreateKeyExW reports that path as existing.
    S().keys[Folded(keyPath)][Folded(name)] = RegistryValue{type, std::move(data)};
}

void FakeRegistry::FailCreate(bool fail) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().failCreate = fail;
}

int FakeRegistry::OpenKeyCount() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return static_cast<int>(S().open.size());
}

REGSAM FakeRegistry::LastAccess() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().lastAccess;
}

}  // namespace win
