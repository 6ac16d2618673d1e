#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "base/FileBytes.h"
#include "base/WideText.h"

namespace pokopon {

namespace {

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

}  // namespace

std::optional<InputFile> InputFile::open(const std::string& path, std::string* whyNot) {
    const std::wstring wide = wideFromUtf8(path);
    // A folder cannot be opened as a file here; say so as on Linux.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return refuse(EISDIR, whyNot);
    }
    // Others may go on reading, writing and renaming the file while it is read, as on Linux.
    const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return refuse(errnoFromWindowsError(::GetLastError()), whyNot);
    // A device or a pipe could keep a read waiting for ever: regular files only.
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        return refuse(EINVAL, whyNot);
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        const int err = errno;
        ::CloseHandle(handle);
        return refuse(err, whyNot);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int err = errno;
        ::_close(fd);
        return refuse(err, whyNot);
    }
    return InputFile(fd, status);
}

InputFile::~InputFile() {
    if (fd_ < 0) return;
    const int err = errno;
    ::_close(fd_);
    errno = err;
}

long long InputFile::readSome(char* buffer, std::size_t size) {
    return ::_read(fd_, buffer, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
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

}  // namespace pokopon
