#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include "base/AtomicFile.h"
#include "base/WideText.h"

namespace pokopon {

namespace {

// Returns 0, or the errno closest to what failed.
int writeAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), want, &written, nullptr))
            return errnoFromWindowsError(::GetLastError());
        bytes.remove_prefix(written);
    }
    return 0;
}

// "<path>.tmp-" and six random letters, as mkostemp makes them.
std::string tempNameFor(const std::string& base) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string name = base;
    for (int i = 0; i < 6; ++i) name += kLetters[device() % (sizeof kLetters - 1)];
    return name;
}

// About a second at most, waiting a millisecond or a clock tick between tries.
constexpr int kReplaceAttempts = 100;

}  // namespace

// Owner and mode have no meaning here: the new file takes the folder's permissions.
ReplaceFailure replaceFileAtomically(const std::string& path, std::string_view bytes,
                                     const ReplaceOptions& options) {
    using Step = ReplaceFailure::Step;
    ReplaceFailure result;
    std::string base = options.tempTemplate.empty() ? path + ".tmp-XXXXXX" : options.tempTemplate;
    if (base.ends_with("XXXXXX")) base.resize(base.size() - 6);

    HANDLE file = INVALID_HANDLE_VALUE;
    std::string temp;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = tempNameFor(base);
        file = ::CreateFileW(wideFromUtf8(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        result.step = Step::MakeTemp;
        result.error = errnoFromWindowsError(::GetLastError());
        return result;
    }
    result.tempPath = temp;
    const std::wstring wideTemp = wideFromUtf8(temp);
    auto fail = [&](Step step, int error) {
        ::DeleteFileW(wideTemp.c_str());
        result.step = step;
        result.error = error;
        return result;
    };

    int error = writeAll(file, bytes);
    if (error == 0 && options.durable && !::FlushFileBuffers(file))
        error = errnoFromWindowsError(::GetLastError());
    if (!::CloseHandle(file) && error == 0) error = errnoFromWindowsError(::GetLastError());
    if (error != 0) return fail(Step::WriteTemp, error);

    // Replaces the old file in one step; with write-through it is on the disk on return.
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | (options.durable ? MOVEFILE_WRITE_THROUGH : 0);
    // While another program has the old file open (a reader of a store's entry, for a moment)
    // Windows refuses to replace it, where rename() on Linux would not wait: try again for a
    // while before giving up.
    const std::wstring widePath = wideFromUtf8(path);
    for (int attempt = 1; !::MoveFileExW(wideTemp.c_str(), widePath.c_str(), flags); ++attempt) {
        const DWORD refusal = ::GetLastError();
        const bool heldOpen = refusal == ERROR_ACCESS_DENIED || refusal == ERROR_SHARING_VIOLATION;
        if (!heldOpen || attempt == kReplaceAttempts)
            return fail(Step::PutInPlace, errnoFromWindowsError(refusal));
        ::Sleep(1);
    }
    return result;
}

}  // namespace pokopon
