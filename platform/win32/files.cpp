#include "platform/win32/windows_api.h"

#include "platform/files.h"

namespace win {

namespace {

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

}  // namespace

std::shared_ptr<std::vector<std::uint8_t>> ReadRegularFile(const std::string& path, std::uint64_t maxBytes) {
    // Opening a pipe or a device by name can wait, so the path must name a
    // file, not a directory, before it is opened; the handle is checked again.
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return nullptr;
    }
    const FileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE || ::GetFileType(file.Get()) != FILE_TYPE_DISK) return nullptr;
    LARGE_INTEGER length{};
    if (!::GetFileSizeEx(file.Get(), &length) || length.QuadPart <= 0 ||
        static_cast<std::uint64_t>(length.QuadPart) > maxBytes) {
        return nullptr;
    }
    const auto size = static_cast<std::size_t>(length.QuadPart);
    // One byte more than the file holds tells a file that grew while it was read.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(size + 1);
    std::size_t done = 0;
    while (done < bytes->size()) {
        DWORD got = 0;
        if (!::ReadFile(file.Get(), bytes->data() + done, static_cast<DWORD>(bytes->size() - done), &got, nullptr)) {
            return nullptr;
        }
        if (got == 0) break;
        done += got;
    }
    if (done != size) return nullptr;  // the file changed under the read
    bytes->resize(size);
    return bytes;
}

}  // namespace win
