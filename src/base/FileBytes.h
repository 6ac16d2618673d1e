#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace pokopon {

inline constexpr std::size_t kNoSizeLimit = std::numeric_limits<std::size_t>::max();

// A file opened for reading, closed with the object.
class InputFile {
  public:
    // nullopt when the file cannot be opened or is a folder; errno then says why (EISDIR
    // for a folder).
    static std::optional<InputFile> open(const std::string& path);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&&) = delete;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // The file's status as it was opened.
    const struct stat& status() const { return status_; }

    // The rest of the file, from where reading stands. nullopt when reading fails, errno
    // then says why: EFBIG when there is more than maxBytes.
    std::optional<std::string> readToEnd(std::size_t maxBytes = kNoSizeLimit);

    // Up to count bytes from offset, fewer only where the file ends. nullopt when reading
    // fails, errno then says why (ESPIPE for a pipe, which has no offsets).
    std::optional<std::string> readAt(std::uint64_t offset, std::size_t count) const;

  private:
    InputFile(int fd, const struct stat& status) : fd_(fd), status_(status) {}

    int fd_ = -1;
    struct stat status_ {};
};

// The whole content of a file, read in one go. nullopt when the file cannot be opened or read,
// is a folder, or holds more than maxBytes; errno then says why (EISDIR for a folder, EFBIG
// for a file too large). With info, the file's status as it was opened, for a writer that
// replaces it and keeps its owner and mode.
std::optional<std::string> readFileBytes(const std::string& path, struct stat* info = nullptr,
                                         std::size_t maxBytes = kNoSizeLimit);

}  // namespace pokopon
