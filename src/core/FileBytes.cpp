/*
 * Reads a file through a single descriptor, so the status in info and the bytes returned come from
 * the same file even if the path is replaced meanwhile.
 */
#include "core/FileBytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace pokopon {

namespace {

// Closes fd without letting close() change the errno that explains the failure.
std::nullopt_t failWith(int fd, int err) {
    ::close(fd);
    errno = err;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> readFileBytes(const std::string& path, struct stat* info) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat local;
    if (!info) info = &local;
    if (::fstat(fd, info) != 0) return failWith(fd, errno);
    // open() for reading succeeds on a folder, so the refusal has to come from its status.
    if (S_ISDIR(info->st_mode)) return failWith(fd, EISDIR);
    std::string bytes;
    char buffer[8192];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal interrupted the read before it took any data, so it is tried again.
            if (errno == EINTR) continue;
            return failWith(fd, errno);
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

}  // namespace pokopon
