#include <io.h>
#include <windows.h>

#include "base/FileBytes.h"
#include "base/StoreKeys.h"
#include "base/WideText.h"

namespace pokopon {

namespace {

// Empty for a folder or when the system cannot tell.
std::string keyOfOpenFile(const std::string& path, HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(file, &info) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return {};
    }
    auto join = [](DWORD high, DWORD low) {
        return (static_cast<std::uint64_t>(high) << 32) | low;
    };
    return path + " " + std::to_string(join(info.nFileSizeHigh, info.nFileSizeLow)) + " " +
           hex16(info.dwVolumeSerialNumber) + ":" +
           hex16(join(info.nFileIndexHigh, info.nFileIndexLow)) + " " +
           std::to_string(
               join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
}

}  // namespace

std::string fileStampKeyOf(const std::string& path) {
    // Opened for no access at all: only the file's information is asked for.
    const HANDLE file = ::CreateFileW(wideFromUtf8(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    const std::string key = keyOfOpenFile(path, file);
    ::CloseHandle(file);
    return key;
}

std::string fileStampKey(const std::string& path, const InputFile& file) {
    return keyOfOpenFile(path, reinterpret_cast<HANDLE>(::_get_osfhandle(file.descriptor())));
}

}  // namespace pokopon
