#include "base/FileBytes.h"

#include <cerrno>
#include <utility>

#include "base/ErrorText.h"

// What reading a file means on every system; opening, closing and reading at an offset are
// in FileBytes_posix.cpp and FileBytes_win.cpp.

namespace pokopon {

std::string fileErrorText(int error) {
    return error == EINVAL ? "not a regular file" : errorText(error);
}

std::nullopt_t InputFile::refuse(int error, std::string* whyNot) {
    if (whyNot) *whyNot = fileErrorText(error);
    errno = error;
    return std::nullopt;
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), status_(other.status_) {}

std::optional<std::string> InputFile::readToEnd(std::size_t maxBytes) {
    if (static_cast<std::uintmax_t>(status_.st_size) > maxBytes) {
        errno = EFBIG;
        return std::nullopt;
    }
    std::string bytes;
    char buffer[8192];
    while (true) {
        const long long n = readSome(buffer, sizeof buffer);
        if (n < 0) return std::nullopt;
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
