// zemvi-wine-platform: the Windows forms of the render modules' platform
// services, run under Wine where they differ from the Linux stand-ins: the
// system's last error, GUIDs, local time, version resources, case folding,
// events and threads, whole-file reads in binary, the override databases'
// protected reads, drive paths as they are, and the spooler's printers.
// Prints each failure and a closing count.

#include "platform/win32/windows_api.h"

#include <aclapi.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/events.h"
#include "platform/files.h"
#include "platform/guid.h"
#include "platform/local_time.h"
#include "platform/paths.h"
#include "platform/printers.h"
#include "platform/threads.h"
#include "platform/version_info.h"
#include "platform/wintypes.h"
#include "platform/wstrings.h"

namespace {

constexpr win::DWORD kAccessDenied = 5;  // ERROR_ACCESS_DENIED

// Both are written by Expect alone. The exit status rests on failures; checks only supplies the
// number in the closing line.
int failures = 0;
int checks = 0;

// A failed check is printed and counted but does not stop the run, so code after a call still
// executes when the condition was false. The text states what should hold, and a line such as
// "failed: Sleep waits" means that it did not.
void Expect(bool holds, const char* what) {
    ++checks;
    if (!holds) {
        ++failures;
        std::printf("failed: %s\n", what);
    }
}

// Keeps the trailing separator so that callers can append a file name directly: C:\t\a.exe has its
// last separator at index 4, and the first 5 characters, C:\t\, are returned. Without a separator,
// npos + 1 wraps to 0 and the result is empty.
win::WString Directory(const win::WString& path) { return path.substr(0, path.find_last_of(u"\\/") + 1); }

// Each direction crosses the two interfaces, one setting and the other reading, so a wrapper that
// kept an error value of its own would fail here.
void LastError() {
    win::SetLastError(1234);
    Expect(::GetLastError() == 1234, "win::SetLastError sets the system's last error");
    ::SetLastError(win::ERROR_INVALID_PARAMETER);
    Expect(win::GetLastError() == win::ERROR_INVALID_PARAMETER, "win::GetLastError reads the system's");
}

void Guids() {
    win::GUID a{}, b{};
    Expect(win::CoCreateGuid(&a) == win::S_OK && win::CoCreateGuid(&b) == win::S_OK, "CoCreateGuid succeeds");
    Expect(std::memcmp(&a, &b, sizeof a) != 0 && a.Data1 != 0, "two GUIDs differ");
    // The version number sits in the top four bits of Data3, so a value such as 0x4ABC shifted
    // right by 12 gives 4.
    Expect((a.Data3 >> 12) == 4, "a random (version 4) GUID");
}

void LocalTime() {
    std::tm now{};
    SYSTEMTIME system{};
    ::GetLocalTime(&system);
    Expect(win::CurrentLocalTime(&now), "the local time is there");
    // std::tm counts years from 1900 and months from 0, while SYSTEMTIME holds calendar values:
    // March 2024 is 124 and 2 in the one, 2024 and 3 in the other. Only the date is compared, not
    // the time of day.
    Expect(now.tm_year + 1900 == system.wYear && now.tm_mon + 1 == system.wMonth && now.tm_mday == system.wDay,
           "the local date is the system's");
}

void VersionResource() {
    win::WCHAR self[MAX_PATH] = {};
    Expect(win::GetModuleFileNameW(nullptr, self, MAX_PATH) > 0, "the executable's own path");
    // The render program has to lie in the same folder as this executable, whatever the current
    // directory is.
    const win::WString host = Directory(self) + u"zemvi-render.exe";
    win::DWORD handle = 0;
    const win::DWORD size = win::GetFileVersionInfoSizeW(host.c_str(), &handle);
    Expect(size > 0, "zemvi-render.exe carries a version resource");
    std::string block(size, '\0');
    void* fixed = nullptr;
    win::UINT length = 0;
    // The order matters: the block must be filled before it is queried, and a size of 0 stops the
    // chain before the empty block is touched. On success fixed points into block, so block has to
    // outlive its use.
    const bool read = size > 0 && win::GetFileVersionInfoW(host.c_str(), handle, size, block.data()) &&
                      win::VerQueryValueW(block.data(), u"\\", &fixed, &length) &&
                      length >= sizeof(win::VS_FIXEDFILEINFO);
    Expect(read, "its fixed file information is found");
    if (read) {
        win::VS_FIXEDFILEINFO info;
        std::memcpy(&info, fixed, sizeof info);
        // Each half packs two 16-bit numbers, the higher one first: 0x00010000 is 1 and 0, and the
        // low half 0 adds .0.0.
        Expect(info.dwFileVersionMS == 0x00010000 && info.dwFileVersionLS == 0, "its file version is 1.0.0.0");
    }
    const win::WString missing = Directory(self) + u"no-such-file.exe";
    Expect(win::GetFileVersionInfoSizeW(missing.c_str(), &handle) == 0, "a missing file has no version");
}

void WideStrings() {
    Expect(win::lstrcmpiW(u"\u00C4RGER-Port", u"\u00E4rger-port") == 0, "case folds beyond ASCII");
    // The first pair needs folding to pass: by plain code units 'a' (0x61) comes after 'A' (0x41),
    // which would put "abc" last.
    Expect(win::lstrcmpiW(u"abc", u"ABD") < 0 && win::lstrcmpiW(u"b", u"A") > 0, "order with case folded");
    Expect(win::lstrcmpiW(nullptr, u"a") < 0, "null sorts first");
    // A length of -1 means the string ends at its null. Unlike lstrcmpiW, equality is reported as
    // CSTR_EQUAL and not as 0, which CompareStringW keeps for failure.
    Expect(win::CompareStringW(win::LOCALE_INVARIANT, win::NORM_IGNORECASE, u"/Printer/PenStatus", -1,
                               u"/printer/penstatus", -1) == win::CSTR_EQUAL,
           "CompareStringW ignores case when told");
    Expect(win::CompareStringW(win::LOCALE_INVARIANT, 0, u"Ab", -1, u"ab", -1) != win::CSTR_EQUAL,
           "CompareStringW keeps case otherwise");
    Expect(win::IsCharAlphaNumericW(u'\u00E9') && win::IsCharAlphaNumericW(u'7') && !win::IsCharAlphaNumericW(u'-'),
           "letters and digits beyond ASCII");
}

// Writes through the pointer given to CreateThread, which is a local variable of EventsAndThreads,
// so that function must wait for the thread before it reads the value or returns. The 42 shows
// that the parameter arrived, the 7 that the exit code comes back.
win::DWORD ThreadBody(void* parameter) {
    *static_cast<int*>(parameter) = 42;
    return 7;
}

void EventsAndThreads() {
    // Ordinary users get just the rights to signal and to wait; only LocalSystem gets full access.
    // The refused second creation and the successful OpenEventW below both depend on this split.
    win::SECURITY_DESCRIPTOR descriptor{{{win::Trustee::AuthenticatedUsers, win::EVENT_MODIFY_STATE | win::SYNCHRONIZE},
                                         {win::Trustee::LocalSystem, win::EVENT_ALL_ACCESS}}};
    win::SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, win::FALSE_};
    const win::WCHAR* name = u"Local\\zemvi-platform-check";
    // Manual reset and not signalled at first. With manual reset a successful wait leaves the
    // event set, which the later waits rely on.
    win::HANDLE event = win::CreateEventW(&attributes, win::TRUE_, win::FALSE_, name);
    Expect(event != nullptr, "a named event with an access list");
    // The system enforces the access list: this user may signal and wait,
    // so creating the same name again (all access) is refused.
    Expect(win::CreateEventW(nullptr, win::TRUE_, win::FALSE_, name) == nullptr &&
               win::GetLastError() == kAccessDenied,
           "the access list is enforced when the name is created again");
    const win::WCHAR* openName = u"Local\\zemvi-platform-check-open";
    win::HANDLE plain = win::CreateEventW(nullptr, win::TRUE_, win::FALSE_, openName);
    win::HANDLE again = win::CreateEventW(nullptr, win::TRUE_, win::FALSE_, openName);
    // ERROR_ALREADY_EXISTS comes with a valid handle, so the last error is the only sign that the
    // event was shared. It has to be read before another call can replace it.
    Expect(plain != nullptr && again != nullptr && win::GetLastError() == win::ERROR_ALREADY_EXISTS,
           "a name without an access list is shared");
    win::CloseHandle(plain);
    // Asks for no more than the access list grants, which is why this succeeds where creating the
    // name again was refused.
    win::HANDLE opened = win::OpenEventW(win::EVENT_MODIFY_STATE | win::SYNCHRONIZE, win::FALSE_, name);
    Expect(opened != nullptr, "the event opens by name");
    Expect(win::WaitForSingleObject(event, 0) == win::WAIT_TIMEOUT, "not signalled at first");
    Expect(win::SetEvent(opened) != 0 && win::WaitForSingleObject(event, 0) == win::WAIT_OBJECT_0,
           "set through one handle, seen through another");
    // The event that stays unsignalled comes first, so the expected answer is index 1 and cannot
    // be confused with a plain WAIT_OBJECT_0.
    win::HANDLE both[2] = {again, event};
    Expect(win::WaitForMultipleObjects(2, both, win::FALSE_, 0) == win::WAIT_OBJECT_0 + 1,
           "any-of wait: the index of the signalled one");
    Expect(win::ResetEvent(event) != 0 && win::WaitForMultipleObjects(2, both, win::FALSE_, 10) == win::WAIT_TIMEOUT,
           "reset, the wait times out");
    // The handle named plain was closed earlier and must not be closed again here.
    for (win::HANDLE handle : {event, again, opened}) win::CloseHandle(handle);

    int value = 0;
    win::DWORD id = 0;
    win::HANDLE thread = win::CreateThread(nullptr, 0, ThreadBody, &value, 0, &id);
    Expect(thread != nullptr && win::WaitForSingleObject(thread, 5000) == win::WAIT_OBJECT_0, "a thread runs and ends");
    win::DWORD code = 0;
    // Both values are read after the wait, once the thread has ended; before that
    // GetExitCodeThread would report it as still active and value might not be written yet.
    Expect(win::GetExitCodeThread(thread, &code) != 0 && code == 7 && value == 42, "its result and its work");
    win::CloseHandle(thread);

    LARGE_INTEGER frequency{}, before{}, after{};
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&before);
    win::Sleep(30);
    ::QueryPerformanceCounter(&after);
    const double elapsed = static_cast<double>(after.QuadPart - before.QuadPart) / static_cast<double>(frequency.QuadPart);
    // The tick difference divided by the frequency gives seconds. Sleep follows the system's timer
    // tick and may end slightly early, so 20 ms is enough for a request of 30.
    Expect(elapsed >= 0.02, "Sleep waits");
}

void Files() {
    char directory[MAX_PATH];
    ::GetTempPathA(MAX_PATH, directory);
    const std::string path = std::string(directory) + "zemvi-platform-check.bin";
    // A read in text mode would turn the \r\n pair into one character and stop at 0x1A, and string
    // handling would stop at the 0. The final 'c' shows that reading went past them all.
    const char bytes[] = {'a', '\r', '\n', 'b', 0x1A, 0, 'c'};
    std::FILE* file = std::fopen(path.c_str(), "wb");
    Expect(file != nullptr && std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes && std::fclose(file) == 0,
           "a file to read");
    const auto read = win::ReadRegularFile(path, 1024);
    Expect(read != nullptr && read->size() == sizeof bytes && std::memcmp(read->data(), bytes, sizeof bytes) == 0,
           "read whole and in binary (line ends and end-of-file marks kept)");
    // The limit is 6 for a file of 7 bytes, the nearest size that must fail.
    Expect(win::ReadRegularFile(path, sizeof bytes - 1) == nullptr, "a file above the limit is refused");
    Expect(win::ReadRegularFile(directory, 1024) == nullptr, "a directory is refused");
    Expect(win::ReadRegularFile("NUL", 1024) == nullptr, "a device is refused");
    ::DeleteFileA(path.c_str());
    Expect(win::ReadRegularFile(path, 1024) == nullptr, "a missing file is refused");
    Expect(win::LocalPath("c:\\windows\\system32\\x.dat") == "c:\\windows\\system32\\x.dat", "drive paths as they are");
}

// Adds an entry to the access list of a file or folder that lets everyone
// change it.
bool LetEveryoneChange(const std::string& path) {
    ::PACL old = nullptr;
    ::PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The old list points into descriptor, so descriptor may be freed only after SetEntriesInAclA
    // has merged the list. On failure there is nothing to free yet.
    if (::GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &old,
                                nullptr, &descriptor) != win::ERROR_SUCCESS)
        return false;
    ::EXPLICIT_ACCESSA everyone{};
    everyone.grfAccessPermissions = 0x001F01FF;  // FILE_ALL_ACCESS
    // Merges the new entry with the existing list instead of replacing it.
    everyone.grfAccessMode = GRANT_ACCESS;
    everyone.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    everyone.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    char world[] = "EVERYONE";
    everyone.Trustee.ptstrName = world;
    ::PACL changed = nullptr;
    // The new list is applied only if it was built. Otherwise changed is still null, which
    // LocalFree accepts.
    bool done = ::SetEntriesInAclA(1, &everyone, old, &changed) == win::ERROR_SUCCESS &&
                ::SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                        nullptr, nullptr, changed, nullptr) == win::ERROR_SUCCESS;
    ::LocalFree(changed);
    ::LocalFree(descriptor);
    return done;
}

// The override databases' rule.  Wine makes every file the running account's
// and derives the access list from the file's mode, so no file here is the
// system's: what it can show is that such a file is refused, and, with the
// running account trusted as a stand-in, that an access list letting anyone
// change the folder or the file is refused too.
void ProtectedFiles() {
    char temp[MAX_PATH];
    ::GetTempPathA(MAX_PATH, temp);
    const std::string base = std::string(temp) + "zemvi-protected-";
    const char bytes[] = {'d', 'b', 0, '\r', '\n'};
    // Gives each case a folder of its own, so loosening one access list cannot affect the others.
    // It returns the file's path; callers cut it at the last backslash to get the folder.
    auto makeFile = [&](const std::string& tag) {
        const std::string folder = base + tag;
        ::CreateDirectoryA(folder.c_str(), nullptr);
        const std::string path = folder + "\\firmware.dll";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        Expect(file != nullptr && std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes && std::fclose(file) == 0,
               "a protected file to read");
        return path;
    };
    // The file goes first, because RemoveDirectoryA removes only empty folders.
    auto remove = [](const std::string& path) {
        ::DeleteFileA(path.c_str());
        ::RemoveDirectoryA(path.substr(0, path.find_last_of('\\')).c_str());
    };
    const std::string own = makeFile("own"), openFolder = makeFile("open-folder"), openFile = makeFile("open-file");
    Expect(LetEveryoneChange(openFolder.substr(0, openFolder.find_last_of('\\'))) && LetEveryoneChange(openFile),
           "access lists that let everyone change a folder and a file");

    // Must run before the running account is trusted below, since the refusal expected here is
    // about the folder's owner.
    win::ProtectedFile read = win::ReadProtectedFile(own, 1024);
    Expect(read.bytes == nullptr && read.refusal == "the folder is not owned by SYSTEM, Administrators or TrustedInstaller",
           "a folder an ordinary account owns is refused");
    win::TrustProcessAccountWithFiles(true);
    read = win::ReadProtectedFile(own, 1024);
    Expect(read.bytes != nullptr && read.bytes->size() == sizeof bytes &&
               std::memcmp(read.bytes->data(), bytes, sizeof bytes) == 0 && read.refusal.empty(),
           "a file and folder that only trusted accounts may change are read");
    read = win::ReadProtectedFile(openFolder, 1024);
    Expect(read.bytes == nullptr && read.refusal == "the folder may be changed by an account other than the system's",
           "a folder anyone may change is refused");
    read = win::ReadProtectedFile(openFile, 1024);
    Expect(read.bytes == nullptr && read.refusal == "the file may be changed by an account other than the system's",
           "a file anyone may change is refused");
    // Missing files give null bytes with an empty refusal, which lets a caller tell absence from a
    // rejected file.
    read = win::ReadProtectedFile(base + "own\\missing.dll", 1024);
    Expect(read.bytes == nullptr && read.refusal.empty(), "a missing file is no refusal");
    read = win::ReadProtectedFile(base + "missing\\firmware.dll", 1024);
    Expect(read.bytes == nullptr && read.refusal.empty(), "a missing folder is no refusal");
    // The trust is a switch that stays on between reads, so it is turned off again before the
    // other checks run.
    win::TrustProcessAccountWithFiles(false);
    for (const std::string& path : {own, openFolder, openFile}) remove(path);
}

void Printers() {
    winspool::HANDLE printer = nullptr;
    // Covers only the failing path, so no printer has to be installed and there is no handle to
    // close.
    Expect(winspool::OpenPrinterW(u"zemvi no such printer", &printer, nullptr) == win::FALSE_,
           "an unknown printer does not open");
}

}  // namespace

int main() {
    // First, before any thread has come and gone: 32-bit Wine under qemu-user
    // was seen to crash now and then in these file and security calls after one.
    ProtectedFiles();
    LastError();
    Guids();
    LocalTime();
    VersionResource();
    WideStrings();
    EventsAndThreads();
    Files();
    Printers();
    if (failures == 0) std::printf("all %d platform checks passed\n", checks);
    return failures == 0 ? 0 : 1;
}
