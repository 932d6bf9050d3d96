#include "platform/win32/windows_api.h"

#include <aclapi.h>

#include <atomic>

#include "platform/files.h"
#include "platform/wintypes.h"

namespace win {

namespace {

constexpr ::DWORD kReadControl = 0x00020000;  // READ_CONTROL: the owner and the access list

class FileHandle {
public:
    explicit FileHandle(::HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ::HANDLE Get() const { return handle_; }

private:
    ::HANDLE handle_;
};

// Frees what GetSecurityInfo allocated.
class SecurityInfo {
public:
    SecurityInfo() = default;
    ~SecurityInfo() {
        if (descriptor_ != nullptr) ::LocalFree(descriptor_);
    }
    SecurityInfo(const SecurityInfo&) = delete;
    SecurityInfo& operator=(const SecurityInfo&) = delete;
    bool Read(::HANDLE object) {
        return ::GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                 &owner_, nullptr, &dacl_, nullptr, &descriptor_) == win::ERROR_SUCCESS;
    }
    ::PSID Owner() const { return owner_; }
    ::PACL Dacl() const { return dacl_; }

private:
    ::PSID owner_ = nullptr;
    ::PACL dacl_ = nullptr;
    ::PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

// Rights that let an account change what the file holds or which file the
// name leads to: write or append data (add a file or a folder to a folder),
// delete, delete a folder's entries, change the permissions or the owner.
constexpr ::DWORD kChangingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                    WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// NT SERVICE\TrustedInstaller: S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464.
bool IsTrustedInstaller(::PSID sid) {
    ::SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    ::PSID installer = nullptr;
    if (!::AllocateAndInitializeSid(&nt, 6, 80, 956008885u, 3418522649u, 1831038044u, 1853292631u, 2271478464u, 0, 0,
                                    &installer)) {
        return false;
    }
    const bool same = ::EqualSid(sid, installer) != FALSE;
    ::FreeSid(installer);
    return same;
}

std::atomic<bool> trustProcessAccount{false};

bool IsProcessAccount(::PSID sid) {
    ::HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    alignas(::TOKEN_USER) ::BYTE user[sizeof(::TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    ::DWORD size = 0;
    const bool same = ::GetTokenInformation(token, TokenUser, user, sizeof user, &size) &&
                      ::EqualSid(sid, reinterpret_cast<::TOKEN_USER*>(user)->User.Sid);
    ::CloseHandle(token);
    return same;
}

bool IsSystemAccount(::PSID sid) {
    return sid != nullptr && ::IsValidSid(sid) &&
           (::IsWellKnownSid(sid, WinLocalSystemSid) || ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
            IsTrustedInstaller(sid) || (trustProcessAccount && IsProcessAccount(sid)));
}

// Why the object is not the system's alone; empty when it is.  Only the
// entries that apply to the object itself count; deny entries are not
// relied on, since an allow entry may come before them.
std::string Untrusted(::HANDLE object, const std::string& what) {
    SecurityInfo security;
    if (!security.Read(object)) return what + ": its owner and permissions cannot be read";
    if (!IsSystemAccount(security.Owner())) return what + " is not owned by SYSTEM, Administrators or TrustedInstaller";
    if (security.Dacl() == nullptr) return what + " has no access list: everyone may change it";
    ::ACL_SIZE_INFORMATION size{};
    if (!::GetAclInformation(security.Dacl(), &size, sizeof size, AclSizeInformation)) {
        return what + ": its access list cannot be read";
    }
    for (::DWORD i = 0; i < size.AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(security.Dacl(), i, &entry)) return what + ": its access list cannot be read";
        const auto* header = static_cast<const ::ACE_HEADER*>(entry);
        if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
        switch (header->AceType) {
        case ACCESS_ALLOWED_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
            // Both keep the mask and the account at the same places.
            auto* allowed = static_cast<::ACCESS_ALLOWED_ACE*>(entry);
            if ((allowed->Mask & kChangingRights) != 0 && !IsSystemAccount(&allowed->SidStart)) {
                return what + " may be changed by an account other than the system's";
            }
            break;
        }
        case ACCESS_ALLOWED_COMPOUND_ACE_TYPE:
        case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
            return what + " has an access entry of a kind that is not read here";
        default:
            break;  // denies, audits and labels grant nothing
        }
    }
    return {};
}

// The attributes of an opened file or folder; INVALID_FILE_ATTRIBUTES when unknown.
::DWORD AttributesOf(::HANDLE object) {
    ::BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(object, &info) ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

ProtectedFile Refused(std::string why) { return {nullptr, std::move(why)}; }

bool Missing(::DWORD error) {
    return error == win::ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
}

// Opening a pipe or a device by name can wait, so the path must name a
// file, not a directory, before it is opened.
bool NamesDiskFile(const std::string& path) {
    const ::DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// The whole of an opened file, checked again to be a disk file, or null.
std::shared_ptr<std::vector<std::uint8_t>> ReadOpened(::HANDLE file, std::uint64_t maxBytes) {
    if (::GetFileType(file) != FILE_TYPE_DISK) return nullptr;
    LARGE_INTEGER length{};
    if (!::GetFileSizeEx(file, &length) || length.QuadPart <= 0 || static_cast<std::uint64_t>(length.QuadPart) > maxBytes) {
        return nullptr;
    }
    const auto size = static_cast<std::size_t>(length.QuadPart);
    // One byte more than the file holds tells a file that grew while it was read.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(size + 1);
    std::size_t done = 0;
    while (done < bytes->size()) {
        ::DWORD got = 0;
        if (!::ReadFile(file, bytes->data() + done, static_cast<::DWORD>(bytes->size() - done), &got, nullptr)) {
            return nullptr;
        }
        if (got == 0) break;
        done += got;
    }
    if (done != size) return nullptr;  // the file changed under the read
    bytes->resize(size);
    return bytes;
}

}  // namespace

std::shared_ptr<std::vector<std::uint8_t>> ReadRegularFile(const std::string& path, std::uint64_t maxBytes) {
    if (!NamesDiskFile(path)) return nullptr;
    const FileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) return nullptr;
    return ReadOpened(file.Get(), maxBytes);
}

ProtectedFile ReadProtectedFile(const std::string& path, std::uint64_t maxBytes) {
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos || separator + 1 == path.size()) {
        return Refused("the path names no file in a folder");
    }
    // "c:\x" lives in "c:\", not in "c:".
    const std::string folderPath = path.substr(0, separator == 2 && path[1] == ':' ? 3 : separator);

    // The folder stays open, without leave to delete it, from its check to
    // the file's: it can be neither renamed nor replaced in between.
    const FileHandle folder(::CreateFileA(folderPath.c_str(), kReadControl | FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (folder.Get() == INVALID_HANDLE_VALUE) {
        if (Missing(::GetLastError())) return {};
        return Refused("the folder cannot be opened");
    }
    const ::DWORD folderAttributes = AttributesOf(folder.Get());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES || (folderAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        (folderAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return Refused("the folder is a link or no folder");
    }
    if (std::string why = Untrusted(folder.Get(), "the folder"); !why.empty()) return Refused(why);

    const ::DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (Missing(::GetLastError())) return {};
        return Refused("the file cannot be examined");
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) return Refused("not a regular file");
    const FileHandle file(::CreateFileA(path.c_str(), GENERIC_READ | kReadControl, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) return Refused("the file cannot be opened");
    const ::DWORD fileAttributes = AttributesOf(file.Get());
    if (fileAttributes == INVALID_FILE_ATTRIBUTES ||
        (fileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        return Refused("the file is a link or no file");
    }
    if (std::string why = Untrusted(file.Get(), "the file"); !why.empty()) return Refused(why);
    auto bytes = ReadOpened(file.Get(), maxBytes);
    if (!bytes) return Refused("empty, too large, not a disk file or changed while read");
    return {std::move(bytes), {}};
}

void TrustProcessAccountWithFiles(bool trust) { trustProcessAccount = trust; }

}  // namespace win
