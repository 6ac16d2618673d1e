#include "base/FileBytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace pokopon {

std::optional<InputFile> InputFile::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    const int err = ::fstat(fd, &status) != 0 ? errno : (S_ISDIR(status.st_mode) ? EISDIR : 0);
    if (err != 0) {
        ::close(fd);
        errno = err;
        return std::nullopt;
    }
    return InputFile(fd, status);
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), status_(other.status_) {}

InputFile::~InputFile() {
    if (fd_ < 0) return;
    // Closing must not change the errno that explains a failed read.
    const int err = errno;
    ::close(fd_);
    errno = err;
}

std::optional<std::string> InputFile::readToEnd(std::size_t maxBytes) {
    if (S_ISREG(status_.st_mode) && static_cast<std::uintmax_t>(status_.st_size) > maxBytes) {
        errno = EFBIG;
        return std::nullopt;
    }
    std::string bytes;
    char buffer[8192];
    while (true) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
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
    while (done < count) {
        const ssize_t n =
            ::pread(fd_, bytes.data() + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

std::optional<std::string> readFileBytes(const std::string& path, struct stat* info,
                                         std::size_t maxBytes) {
    auto file = InputFile::open(path);
    if (!file) return std::nullopt;
    if (info) *info = file->status();
    return file->readToEnd(maxBytes);
}

}  // namespace pokopon
