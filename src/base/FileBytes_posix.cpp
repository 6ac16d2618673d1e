#include "base/FileBytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace pokopon {

namespace {

// Folders keep their own, clearer word; pipes, devices and sockets share EINVAL.
int errorForKind(mode_t mode) {
    if (S_ISREG(mode)) return 0;
    return S_ISDIR(mode) ? EISDIR : EINVAL;
}

}  // namespace

std::optional<InputFile> InputFile::open(const std::string& path, std::string* whyNot) {
    // A device is not even opened: opening some (a tape, a modem line) does something. The
    // status taken from the descriptor below is the one that counts; this only spares them.
    struct stat before {};
    if (::stat(path.c_str(), &before) == 0 && errorForKind(before.st_mode) != 0 &&
        !S_ISDIR(before.st_mode)) {
        return refuse(EINVAL, whyNot);
    }
    // O_NONBLOCK: a pipe opens at once instead of waiting for a writer. A regular file reads
    // as ever with it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return refuse(errno, whyNot);
    struct stat status {};
    const int err = ::fstat(fd, &status) != 0 ? errno : errorForKind(status.st_mode);
    if (err != 0) {
        ::close(fd);
        return refuse(err, whyNot);
    }
    return InputFile(fd, status);
}

InputFile::~InputFile() {
    if (fd_ < 0) return;
    // Closing must not change the errno that explains a failed read.
    const int err = errno;
    ::close(fd_);
    errno = err;
}

long long InputFile::readSome(char* buffer, std::size_t size) {
    while (true) {
        const ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0 || errno != EINTR) return n;
    }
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

}  // namespace pokopon
