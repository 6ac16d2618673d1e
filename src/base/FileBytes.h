#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace pokopon {

inline constexpr std::size_t kNoSizeLimit = std::numeric_limits<std::size_t>::max();

// A regular file opened for reading, closed with the object. Every file the program reads
// comes through here: a folder's entries are whatever someone put there, and a named pipe, a
// device or a socket named like a track would otherwise hold a read (or an open) for ever.
// So the file is opened without waiting for a writer, its status is taken from the open
// descriptor, anything but a regular file is refused, and all reading is done from that same
// descriptor: what was checked is what is read.
class InputFile {
  public:
    // nullopt when the file cannot be opened or is no regular file. errno then says why
    // (EISDIR for a folder, EINVAL for a pipe, device or socket), and whyNot, when given,
    // words it as the system does ("Permission denied", "Too many levels of symbolic links",
    // "not a regular file").
    static std::optional<InputFile> open(const std::string& path, std::string* whyNot = nullptr);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&&) = delete;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // The file's status as it was opened.
    const struct stat& status() const { return status_; }
    // The open descriptor, for a library that reads from one (libmpg123); still ours to close.
    int descriptor() const { return fd_; }

    // The rest of the file, from where reading stands. nullopt when reading fails, errno
    // then says why: EFBIG when there is more than maxBytes.
    std::optional<std::string> readToEnd(std::size_t maxBytes = kNoSizeLimit);

    // Up to count bytes from offset, fewer only where the file ends. nullopt when reading
    // fails, errno then says why.
    std::optional<std::string> readAt(std::uint64_t offset, std::size_t count) const;

  private:
    InputFile(int fd, const struct stat& status) : fd_(fd), status_(status) {}
    // Sets errno (and whyNot, when given) for a refused open; the open then gives nullopt.
    static std::nullopt_t refuse(int error, std::string* whyNot);
    // One read from where reading stands: the bytes read, 0 at the end, -1 with errno set.
    long long readSome(char* buffer, std::size_t size);

    int fd_ = -1;
    struct stat status_ {};
};

// What an errno value left by InputFile or readFileBytes means, in the system's words; the
// EINVAL of a file that is no regular file reads "not a regular file".
std::string fileErrorText(int error);

// The whole content of a regular file, read in one go. nullopt when the file cannot be
// opened or read, is no regular file, or holds more than maxBytes; errno then says why
// (EISDIR for a folder, EINVAL for a pipe or device, EFBIG for a file too large), and whyNot,
// when given, in words. With info, the file's status as it was opened, for a writer that
// replaces it and keeps its owner and mode.
std::optional<std::string> readFileBytes(const std::string& path, struct stat* info = nullptr,
                                         std::size_t maxBytes = kNoSizeLimit,
                                         std::string* whyNot = nullptr);

}  // namespace pokopon
