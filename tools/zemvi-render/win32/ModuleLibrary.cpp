/*
 * Loads a render module DLL from the executable's own folder and looks up its factory function.
 * The path is built in wide characters for the system calls and kept in UTF-8 for error messages.
 */
#include "tools/zemvi-render/ModuleLibrary.h"

#include <stdexcept>

#include "platform/win32/windows_api.h"

namespace {

std::wstring ExecutableDirectory() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) throw std::runtime_error("cannot find the tool's own path");
        // A length equal to the buffer size means the path was cut short, so the buffer doubles,
        // from 260 to 520 characters at first, and the call is repeated.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L"\\/"));
}

std::string Narrow(const std::wstring& text) {
    // With -1 as the length, size counts the terminating NUL, which the resize below drops; a
    // failed conversion ends as an empty string.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

}  // namespace

// By full path, so no other directory's library of the same name is taken.
ModuleLibrary::ModuleLibrary(const std::string& name) {
    const std::wstring path = ExecutableDirectory() + L"\\" + std::wstring(name.begin(), name.end()) + L"mod.dll";
    path_ = Narrow(path);
    // Given a full path, this flag starts the search for the module's own dependencies in the
    // module's folder.
    HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        throw std::runtime_error("cannot load " + path_ + ": error " + std::to_string(::GetLastError()));
    }
    FARPROC symbol = ::GetProcAddress(module, kRenderModuleFactoryName);
    if (symbol == nullptr) {
        ::FreeLibrary(module);
        throw std::runtime_error(path_ + " has no " + kRenderModuleFactoryName);
    }
    handle_ = module;
    factory_ = reinterpret_cast<RenderModuleFactory>(reinterpret_cast<void*>(symbol));
}

ModuleLibrary::~ModuleLibrary() { ::FreeLibrary(static_cast<HMODULE>(handle_)); }
