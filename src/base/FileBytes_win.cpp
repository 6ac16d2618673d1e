#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/ErrorText.h"
#include "base/FileBytes.h"
#include "base/WideText.h"

namespace pokopon {

namespace {

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

std::nullopt_t failWith(int error, std::string* whyNot) {
    if (whyNot) *whyNot = fileErrorText(error);
    errno = error;
    return std::nullopt;
}

}  // namespace

std::string fileErrorText(int error) {
    return error == EINVAL ? "not a regular file" : errorText(error);
}

std::optional<InputFile> InputFile::open(const std::string& path, std::string* whyNot) {
    const std::wstring wide = wideFromUtf8(path);
    // A folder cannot be opened as a file here; say so as on Linux.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return failWith(EISDIR, whyNot);
    }
    // Others may go on reading, writing and renaming the file while it is read, as on Linux.
    const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return failWith(errnoFromWindowsError(::GetLastError()), whyNot);
    // A device or a pipe could keep a read waiting for ever: regular files only.
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        return failWith(EINVAL, whyNot);
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        const int err = errno;
        ::CloseHandle(handle);
        return failWith(err, whyNot);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int err = errno;
        ::_close(fd);
        return failWith(err, whyNot);
    }
    return InputFile(fd, status);
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), status_(other.status_) {}

InputFile::~InputFile() {
    if (fd_ < 0) return;
    const int err = errno;
    ::_close(fd_);
    errno = err;
}

std::optional<std::string> InputFile::readToEnd(std::size_t maxBytes) {
    if (static_cast<std::uintmax_t>(status_.st_size) > maxBytes) {
        errno = EFBIG;
        return std::nullopt;
    }
    std::string bytes;
    char buffer[8192];
    while (true) {
        const int n = ::_read(fd_, buffer, sizeof buffer);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        if (static_cast<std::size_t>(n) > maxBytes - bytes.size()) {
            errno = EFBIG;
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

std::optional<std::string> InputFile::readAt(std::uint64_t offset, std::size_t count) const {
    std::string bytes(count, '\0');
    std::size_t done = 0;
    // A read at an offset moves the handle's position on Windows, where pread leaves it: put
    // it back, so that reading on from where it stood is not disturbed.
    LARGE_INTEGER stood{};
    const HANDLE handle = handleOf(fd_);
    ::SetFilePointerEx(handle, LARGE_INTEGER{}, &stood, FILE_CURRENT);
    struct PutBack {
        HANDLE handle;
        LARGE_INTEGER at;
        ~PutBack() { ::SetFilePointerEx(handle, at, nullptr, FILE_BEGIN); }
    } putBack{handle, stood};
    while (done < count) {
        // Each read says its own offset, as pread does.
        OVERLAPPED at{};
        const std::uint64_t where = offset + done;
        at.Offset = static_cast<DWORD>(where & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(where >> 32);
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(handle, bytes.data() + done, want, &got, &at)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_HANDLE_EOF) break;
            errno = errnoFromWindowsError(error);
            return std::nullopt;
        }
        if (got == 0) break;
        done += got;
    }
    bytes.resize(done);
    return bytes;
}

std::optional<std::string> readFileBytes(const std::string& path, struct stat* info,
                                         std::size_t maxBytes, std::string* whyNot) {
    auto file = InputFile::open(path, whyNot);
    if (!file) return std::nullopt;
    if (info) *info = file->status();
    auto bytes = file->readToEnd(maxBytes);
    if (!bytes && whyNot) *whyNot = fileErrorText(errno);
    return bytes;
}

}  // namespace pokopon
