#include <sys/stat.h>

#include "base/StoreKeys.h"

namespace pokopon {

std::string fileStampKey(const std::string& path, const struct stat& status) {
    return path + " " + std::to_string(status.st_size) + " " +
           std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
}

std::string fileStampKeyOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return fileStampKey(path, st);
}

}  // namespace pokopon
