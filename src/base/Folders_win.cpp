/*
 * The folder calls on the wide Windows API: UTF-8 paths are widened on the way in, names come back
 * as UTF-8, and Windows errors are turned into errno values so that callers handle one kind of
 * error.
 */
#include <windows.h>

#include <cerrno>

#include "base/Folders.h"
#include "base/WideText.h"

namespace pokopon {

std::optional<std::vector<std::string>> folderEntryNames(const std::string& folder) {
    std::wstring pattern = wideFromUtf8(folder);
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // An empty drive root has no "." to find.
        if (error == ERROR_FILE_NOT_FOUND) return std::vector<std::string>{};
        errno = errnoFromWindowsError(error);
        return std::nullopt;
    }
    std::vector<std::string> names;
    // FindFirstFileW has already filled in the first entry, so it is handled before asking for the
    // next.
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(utf8FromWide(name));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

bool isFolder(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(wideFromUtf8(path).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so the folder bit alone would read as true for a
    // missing path.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int makeFolder(const std::string& path) {
    return ::CreateDirectoryW(wideFromUtf8(path).c_str(), nullptr)
               ? 0
               : errnoFromWindowsError(::GetLastError());
}

int checkWritable(const std::string& path) {
    const HANDLE file = ::CreateFileW(wideFromUtf8(path).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return errnoFromWindowsError(::GetLastError());
    ::CloseHandle(file);
    return 0;
}

}  // namespace pokopon
