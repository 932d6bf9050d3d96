/*
 * Plays the system's library loader from two maps keyed by folded name. Libraries() owns every
 * object ever defined, while Defined() lists those a load can find now. LoadLibraryExW searches
 * the second, counts the load and returns the object's address as the handle, through which
 * exports and resources are then looked up. Tests fill the maps through ModuleTable, whose queries
 * read Libraries() and so still answer after Undefine. One mutex guards the maps, the objects'
 * contents and the user language during lookups and changes.
 */
#include "platform/modules.h"

#include <memory>
#include <mutex>
#include <tuple>

namespace win {

// Its address is the HRSRC. Map entries do not move, so that address stays good as resources are
// added, but a data pointer lasts only until the same type, id and language are defined again.
struct ResourceBlock {
    std::vector<BYTE> bytes;
};

struct ModuleObject {
    std::map<std::string, FARPROC> exports;
    std::map<std::tuple<WORD, WORD, LANGID>, ResourceBlock> resources;
    int loads = 0;
    DWORD lastFlags = 0;
    WString lastName;
};

namespace {

std::mutex tableMutex;
LANGID userUILanguage = 1033;

// Objects stay alive for the process so that a handle never dangles, even
// when a test redefines the library under it.
std::map<std::u16string, std::shared_ptr<ModuleObject>>& Libraries() {
    static std::map<std::u16string, std::shared_ptr<ModuleObject>> libraries;
    return libraries;
}
std::map<std::u16string, std::shared_ptr<ModuleObject>>& Defined() {
    static std::map<std::u16string, std::shared_ptr<ModuleObject>> defined;
    return defined;
}

constexpr const WCHAR* kSystemFolder = u"C:\\Windows\\System32";

// A library defined by the name as given (a bare name or a full path), or
// one defined by its bare name that the name finds in the system folder.
std::shared_ptr<ModuleObject> FindDefined(const WString& name) {
    // The whole name is tried first, so a library defined by its full path is found by that path.
    auto found = Defined().find(Folded(name));
    if (found != Defined().end()) return found->second;
    const std::size_t separator = name.find_last_of(u"\\/");
    // For "C:\Windows\System32\a.dll" the folder part matches and "a.dll" is looked up next; for
    // "D:\a.dll" it does not, and the search ends.
    if (separator == WString::npos || Folded(name.substr(0, separator)) != Folded(kSystemFolder)) return nullptr;
    found = Defined().find(Folded(name.substr(separator + 1)));
    return found != Defined().end() ? found->second : nullptr;
}

}  // namespace

HMODULE LoadLibraryExW(const WCHAR* name, DWORD flags) {
    std::lock_guard<std::mutex> lock(tableMutex);
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::shared_ptr<ModuleObject> found = FindDefined(name);
    if (!found) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Repeated loads return the same handle, and each needs its own FreeLibrary to bring the count
    // back to 0.
    ++found->loads;
    found->lastFlags = flags;
    found->lastName = name;
    return found.get();
}

DWORD GetSystemDirectoryW(WCHAR* buffer, DWORD size) {
    const WString folder = kSystemFolder;
    // The folder has 19 characters: a size of 19 leaves no room for the terminator and returns 20
    // with nothing written, while a size of 20 writes it and returns 19.
    if (buffer == nullptr || size <= folder.size()) return static_cast<DWORD>(folder.size() + 1);
    folder.copy(buffer, folder.size());
    buffer[folder.size()] = 0;
    return static_cast<DWORD>(folder.size());
}

BOOL FreeLibrary(HMODULE module) {
    std::lock_guard<std::mutex> lock(tableMutex);
    if (module == nullptr || module->loads == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    // Only the count drops; the object and its exports remain, even at 0.
    --module->loads;
    return TRUE_;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    std::lock_guard<std::mutex> lock(tableMutex);
    if (module == nullptr || name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto found = module->exports.find(name);
    if (found == module->exports.end()) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return found->second;
}

HRSRC FindResourceExW(HMODULE module, WORD type, WORD id, LANGID language) {
    std::lock_guard<std::mutex> lock(tableMutex);
    if (module == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The match is exact, with no fall-back to another language, so a caller that wants the
    // neutral one has to ask for it.
    auto found = module->resources.find({type, id, language});
    if (found == module->resources.end()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return &found->second;
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    if (module == nullptr || resource == nullptr) return nullptr;
    // An empty resource may give null here, although it was found and has size 0.
    return resource->bytes.data();
}

// The handle from LoadResource is already the address of the bytes.
const void* LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE module, HRSRC resource) {
    if (module == nullptr || resource == nullptr) return 0;
    return static_cast<DWORD>(resource->bytes.size());
}

LANGID GetUserDefaultUILanguage() {
    std::lock_guard<std::mutex> lock(tableMutex);
    return userUILanguage;
}

void ModuleTable::Define(const WString& library, std::map<std::string, FARPROC> exports) {
    std::lock_guard<std::mutex> lock(tableMutex);
    // An existing object is reused, so handles taken earlier see the new exports. The export list
    // is replaced as a whole, while resources and load counts are kept.
    auto& object = Libraries()[Folded(library)];
    if (!object) object = std::make_shared<ModuleObject>();
    object->exports = std::move(exports);
    // Also makes a library that was undefined available to loads again.
    Defined()[Folded(library)] = object;
}

void ModuleTable::Undefine(const WString& library) {
    std::lock_guard<std::mutex> lock(tableMutex);
    // Only new loads are stopped; handles already given out keep working, because Libraries()
    // still owns the object.
    Defined().erase(Folded(library));
}

void ModuleTable::RemoveExport(const WString& library, const std::string& name) {
    std::lock_guard<std::mutex> lock(tableMutex);
    auto found = Libraries().find(Folded(library));
    // The search covers undefined libraries too, so an export can vanish under a handle that is
    // still open. Function pointers fetched before are not affected.
    if (found != Libraries().end()) found->second->exports.erase(name);
}

int ModuleTable::LoadedCount(const WString& library) {
    std::lock_guard<std::mutex> lock(tableMutex);
    auto found = Libraries().find(Folded(library));
    return found == Libraries().end() ? 0 : found->second->loads;
}

void ModuleTable::DefineResource(const WString& library, WORD type, WORD id, LANGID language,
                                 std::vector<BYTE> bytes) {
    std::lock_guard<std::mutex> lock(tableMutex);
    // A library not yet known is created without exports, so a resource-only library needs no call
    // to Define.
    auto& object = Libraries()[Folded(library)];
    if (!object) object = std::make_shared<ModuleObject>();
    object->resources[{type, id, language}] = ResourceBlock{std::move(bytes)};
    Defined()[Folded(library)] = object;
}

void ModuleTable::SetUserUILanguage(LANGID language) {
    std::lock_guard<std::mutex> lock(tableMutex);
    userUILanguage = language;
}

DWORD ModuleTable::LastLoadFlags(const WString& library) {
    std::lock_guard<std::mutex> lock(tableMutex);
    auto found = Libraries().find(Folded(library));
    // The result is 0 for an unknown library, for one never loaded and for one loaded with no
    // flags; LoadedCount helps tell them apart.
    return found == Libraries().end() ? 0 : found->second->lastFlags;
}

WString ModuleTable::LastLoadName(const WString& library) {
    std::lock_guard<std::mutex> lock(tableMutex);
    auto found = Libraries().find(Folded(library));
    return found == Libraries().end() ? WString() : found->second->lastName;
}

}  // namespace win
