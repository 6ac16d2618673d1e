#include <sys/stat.h>
#include <windows.h>

#include "base/StoreKeys.h"
#include "base/WideText.h"

namespace pokopon {

// Windows' status has no change time: st_ctime is the creation time. The key still changes
// with the size or the modification time.
std::string fileStampKey(const std::string& path, const struct stat& status) {
    return path + " " + std::to_string(status.st_size) + " " +
           std::to_string(static_cast<long long>(status.st_mtime)) + " " +
           std::to_string(static_cast<long long>(status.st_ctime));
}

std::string fileStampKeyOf(const std::string& path) {
    // Opened for no access at all: only the file's information is asked for.
    const HANDLE file = ::CreateFileW(wideFromUtf8(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(file, &info) != 0;
    ::CloseHandle(file);
    if (!known || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    auto join = [](DWORD high, DWORD low) {
        return (static_cast<std::uint64_t>(high) << 32) | low;
    };
    return path + " " + std::to_string(join(info.nFileSizeHigh, info.nFileSizeLow)) + " " +
           hex16(info.dwVolumeSerialNumber) + ":" +
           hex16(join(info.nFileIndexHigh, info.nFileIndexLow)) + " " +
           std::to_string(
               join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
}

}  // namespace pokopon
