#include <sys/stat.h>

#include "base/FileBytes.h"
#include "base/StoreKeys.h"

namespace pokopon {

std::string fileStampKey(const std::string& path, const struct stat& status) {
    const auto time = [](const struct timespec& t) {
        return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec);
    };
    return path + " " + std::to_string(status.st_size) + " " + time(status.st_mtim) + " " +
           time(status.st_ctim);
}

std::string fileStampKeyOf(const std::string& path) {
    // Opened without waiting rather than only looked at: a pipe or a device named like a file
    // has no key, and nothing is kept for it.
    const auto file = InputFile::open(path);
    if (!file) return {};
    return fileStampKey(path, *file);
}

std::string fileStampKey(const std::string& path, const InputFile& file) {
    return fileStampKey(path, file.status());
}

}  // namespace pokopon
