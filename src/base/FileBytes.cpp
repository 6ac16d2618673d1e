#include "base/FileBytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/ErrorText.h"

namespace pokopon {

namespace {

// Folders keep their own, clearer word; pipes, devices and sockets share EINVAL.
int errorForKind(mode_t mode) {
    if (S_ISREG(mode)) return 0;
    return S_ISDIR(mode) ? EISDIR : EINVAL;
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
    // A device is not even opened: opening some (a tape, a modem line) does something. The
    // status taken from the descriptor below is the one that counts; this only spares them.
    struct stat before {};
    if (::stat(path.c_str(), &before) == 0 && errorForKind(before.st_mode) != 0 &&
        !S_ISDIR(before.st_mode)) {
        return failWith(EINVAL, whyNot);
    }
    // O_NONBLOCK: a pipe opens at once instead of waiting for a writer. A regular file reads
    // as ever with it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return failWith(errno, whyNot);
    struct stat status {};
    const int err = ::fstat(fd, &status) != 0 ? errno : errorForKind(status.st_mode);
    if (err != 0) {
        ::close(fd);
        return failWith(err, whyNot);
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
    if (static_cast<std::uintmax_t>(status_.st_size) > maxBytes) {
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
        // The file may have grown since it was opened.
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
                                         std::size_t maxBytes, std::string* whyNot) {
    auto file = InputFile::open(path, whyNot);
    if (!file) return std::nullopt;
    if (info) *info = file->status();
    auto bytes = file->readToEnd(maxBytes);
    if (!bytes && whyNot) *whyNot = fileErrorText(errno);
    return bytes;
}

}  // namespace pokopon
