#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "base/ErrorText.h"
#include "base/Utf8Path.h"
#include "base/WideText.h"
#include "speech/OpenJTalkProcess.h"

namespace fs = std::filesystem;

namespace pokopon {

struct OpenJTalkProcess::Running {
    HANDLE process = nullptr;
    HANDLE input = nullptr;  // the pipe to its standard input; null once closed
    HANDLE said = nullptr;   // its standard output and error: a file deleted when closed
    fs::path saidPath;
    bool cancelled = false;  // under reapMutex_: cancel() ended it
    ~Running() {
        for (HANDLE h : {input, said, process}) {
            if (h) ::CloseHandle(h);
        }
    }
};

namespace {

// The exit status a cancelled process is given.
constexpr UINT kCancelledStatus = 0xC000013A;  // STATUS_CONTROL_C_EXIT, as for Ctrl+C

std::string windowsErrorText(DWORD error) {
    return errorText(errnoFromWindowsError(error));
}

// A path as open_jtalk can be given it: it reads its arguments in the ANSI code page, which
// may not hold a user's name. So the path is given relative to its working folder where that
// can be done, else by its short name; nullopt when neither can be written in that code page.
std::optional<std::wstring> ansiSafe(const fs::path& target, const fs::path& workingFolder) {
    auto fits = [](const std::wstring& text) {
        if (text.empty()) return false;
        BOOL lost = FALSE;
        const int n =
            ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(),
                                  static_cast<int>(text.size()), nullptr, 0, nullptr, &lost);
        return n > 0 && !lost;
    };
    const fs::path absolute = target.is_absolute() ? target : fs::absolute(target);
    const fs::path relative = absolute.lexically_normal().lexically_relative(workingFolder);
    if (!relative.empty() && fits(relative.wstring())) return relative.wstring();
    if (fits(absolute.wstring())) return absolute.wstring();
    std::wstring shortName(MAX_PATH, L'\0');
    const DWORD n = ::GetShortPathNameW(absolute.c_str(), shortName.data(),
                                        static_cast<DWORD>(shortName.size()));
    if (n == 0 || n >= shortName.size()) return std::nullopt;
    shortName.resize(n);
    if (fits(shortName)) return shortName;
    return std::nullopt;
}

// One argument as the C runtime splits a command line back into argv.
void appendQuoted(std::wstring& line, const std::wstring& argument) {
    if (!line.empty()) line += L' ';
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

// A new file of a name of our own in folder, made so that no other run takes it.
std::optional<fs::path> newFile(const fs::path& folder, const wchar_t* suffix, DWORD flags,
                                HANDLE* kept, DWORD& error) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = L"pokopon-speech-" + std::to_wstring(::GetCurrentProcessId()) +
                                  L"-" + std::to_wstring(++counter) + L"-" +
                                  std::to_wstring(::GetTickCount64() % 100000) + suffix;
        const fs::path path = folder / name;
        const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, CREATE_NEW, flags, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS) continue;
            return std::nullopt;
        }
        if (kept) {
            *kept = h;
        } else {
            ::CloseHandle(h);
        }
        return path;
    }
    error = ERROR_FILE_EXISTS;
    return std::nullopt;
}

// Removes a file and waits until it is gone: an ended process's files are closed soon after
// it is seen to end, not always before, and a file waiting to be deleted stays in its folder
// until its last handle is closed.
void removeOnceFree(const fs::path& path) {
    for (int attempt = 0; attempt < 400; ++attempt) {
        if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
            ::GetLastError() == ERROR_FILE_NOT_FOUND) {
            return;
        }
        ::DeleteFileW(path.c_str());
        ::Sleep(5);
    }
}

}  // namespace

fs::path OpenJTalkProcessFactory::defaultTempFolder() {
    std::wstring folder(MAX_PATH + 1, L'\0');
    const DWORD n = ::GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (n == 0 || n > folder.size()) return fs::temp_directory_path();
    folder.resize(n);
    return fs::path(folder);
}

std::unique_ptr<OpenJTalkProcess> OpenJTalkProcess::start(const OpenJTalkFiles& files, int rate,
                                                          const fs::path& tempDir,
                                                          std::string* whyNot) {
    auto fail = [whyNot](const std::string& what) {
        if (whyNot) *whyNot = what;
        return nullptr;
    };
    const fs::path program = fs::absolute(files.program).lexically_normal();
    const fs::path workingFolder = program.parent_path();

    auto running = std::make_unique<Running>();
    DWORD error = 0;
    const auto wav = newFile(tempDir, L".wav", FILE_ATTRIBUTE_TEMPORARY, nullptr, error);
    if (!wav)
        return fail("cannot create a file in " + utf8Of(tempDir) + ": " + windowsErrorText(error));
    // Removed with its last handle, the process's included: nothing is left behind, and unlike
    // a pipe it never fills up and holds the process.
    const auto saidPath =
        newFile(tempDir, L".txt", FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                &running->said, error);
    if (!saidPath) {
        ::DeleteFileW(wav->c_str());
        return fail("cannot create a file in " + utf8Of(tempDir) + ": " + windowsErrorText(error));
    }
    running->saidPath = *saidPath;
    auto failAndClean = [&](const std::string& what) {
        running.reset();
        ::DeleteFileW(wav->c_str());
        return fail(what);
    };

    std::wstring line;
    appendQuoted(line, program.wstring());
    const std::pair<const char*, fs::path> named[] = {
        {"dictionary", files.dictionary}, {"voice", files.voice}, {"output", *wav}};
    std::wstring given[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const auto safe = ansiSafe(named[i].second, workingFolder);
        if (!safe) {
            return failAndClean(std::string("cannot give open_jtalk its ") + named[i].first + " " +
                                utf8Of(named[i].second) +
                                ": the path cannot be written in this system's code page");
        }
        given[i] = *safe;
    }
    for (const auto& a : open_jtalk::arguments(utf8FromWide(given[0]), utf8FromWide(given[1]), rate,
                                               utf8FromWide(given[2]))) {
        appendQuoted(line, wideFromUtf8(a));
    }

    HANDLE childInput = nullptr;
    if (!::CreatePipe(&childInput, &running->input, nullptr, 0)) {
        return failAndClean("cannot open a pipe to open_jtalk: " +
                            windowsErrorText(::GetLastError()));
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = childInput;
    startup.StartupInfo.hStdOutput = running->said;
    startup.StartupInfo.hStdError = running->said;
    // Only these handles go to the process, whatever else is inheritable at the moment.
    HANDLE handles[] = {childInput, running->said};
    SIZE_T attributeBytes = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeBytes);
    std::vector<char> attributes(attributeBytes);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    // No console: its output goes to our file. Started with a console of its own, its output
    // file was seen under Wine to stay open after the process had ended.
    DWORD flags = DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT;
    // A process started from a lowered thread is lowered too, as on Linux.
    if (::GetThreadPriority(::GetCurrentThread()) < THREAD_PRIORITY_NORMAL)
        flags |= BELOW_NORMAL_PRIORITY_CLASS;
    if (::InitializeProcThreadAttributeList(list, 1, 0, &attributeBytes) &&
        ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                    sizeof handles, nullptr, nullptr)) {
        startup.lpAttributeList = list;
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    PROCESS_INFORMATION info{};
    // The child's ends are inheritable only while it is started, one start at a time: a
    // process started alongside must not hold another's input or output open, and the
    // handle list alone is not relied on for that.
    static std::mutex starting;
    std::unique_lock oneAtATime(starting);
    ::SetHandleInformation(childInput, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    ::SetHandleInformation(running->said, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    const BOOL started =
        ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                         workingFolder.c_str(), &startup.StartupInfo, &info);
    error = ::GetLastError();
    ::SetHandleInformation(running->said, HANDLE_FLAG_INHERIT, 0);
    ::CloseHandle(childInput);
    oneAtATime.unlock();
    if (startup.lpAttributeList) ::DeleteProcThreadAttributeList(list);
    if (!started)
        return failAndClean("cannot start " + utf8Of(files.program) + ": " +
                            windowsErrorText(error));
    ::CloseHandle(info.hThread);
    running->process = info.hProcess;
    return std::unique_ptr<OpenJTalkProcess>(
        new OpenJTalkProcess(std::move(running), *wav, rate, files));
}

OpenJTalkProcess::OpenJTalkProcess(std::unique_ptr<Running> running, fs::path wav, int rate,
                                   OpenJTalkFiles files)
    : running_(std::move(running)), wav_(std::move(wav)), rate_(rate), files_(std::move(files)) {}

OpenJTalkProcess::~OpenJTalkProcess() {
    {
        std::lock_guard lock(reapMutex_);
        if (!reaped_) {
            ::TerminateProcess(running_->process, kCancelledStatus);
            reaped_ = true;
        }
    }
    // Its files are closed once it has ended; only then can the WAV file go.
    ::WaitForSingleObject(running_->process, INFINITE);
    const fs::path saidPath = running_->saidPath;
    running_.reset();
    removeOnceFree(wav_);
    removeOnceFree(saidPath);
}

void OpenJTalkProcess::cancel() {
    std::lock_guard lock(reapMutex_);
    if (reaped_) return;
    running_->cancelled = true;
    ::TerminateProcess(running_->process, kCancelledStatus);
}

std::string OpenJTalkProcess::said() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(running_->said, &size) || size.QuadPart <= 0) return {};
    const auto total = static_cast<std::uint64_t>(size.QuadPart);
    const std::size_t length =
        static_cast<std::size_t>(std::min<std::uint64_t>(total, kMaxSaidBytes));
    const std::uint64_t from = total - length;
    std::string text(length, '\0');
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(from);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    DWORD n = 0;
    if (!::ReadFile(running_->said, text.data(), static_cast<DWORD>(length), &n, &at) || n == 0)
        return {};
    text.resize(n);
    return open_jtalk::quoteOfSaid(std::move(text), length < total);
}

bool OpenJTalkProcess::send(const std::string& text) {
    HANDLE& input = running_->input;
    if (!input) return false;
    const std::string line = open_jtalk::inputLine(text);
    bool ok = true;
    std::size_t done = 0;
    while (done < line.size()) {
        DWORD n = 0;
        // A process that has ended makes this fail (a broken pipe), with no signal to fear.
        if (!::WriteFile(input, line.data() + done, static_cast<DWORD>(line.size() - done), &n,
                         nullptr)) {
            ok = false;
            break;
        }
        done += n;
    }
    ::CloseHandle(input);
    input = nullptr;
    return ok;
}

bool OpenJTalkProcess::hasEnded() const {
    return reaped_ || ::WaitForSingleObject(running_->process, 0) == WAIT_OBJECT_0;
}

void OpenJTalkProcess::waitUntilEnded() {
    if (!reaped_) ::WaitForSingleObject(running_->process, INFINITE);
}

std::optional<PcmAudio> OpenJTalkProcess::finish() {
    if (running_->input) {
        ::CloseHandle(running_->input);
        running_->input = nullptr;
    }
    waitUntilEnded();
    DWORD status = 0;
    bool cancelled = false;
    {
        // The handle stays valid until it is closed, so no other process can take its place;
        // once reaped, cancel() leaves it alone.
        std::lock_guard lock(reapMutex_);
        if (!reaped_) {
            reaped_ = true;
            if (!::GetExitCodeProcess(running_->process, &status)) {
                error_ =
                    "open_jtalk could not be waited for: " + windowsErrorText(::GetLastError());
                return std::nullopt;
            }
        }
        cancelled = running_->cancelled;
    }
    if (cancelled && status == kCancelledStatus) {
        return outputOrError("open_jtalk was ended before it finished");
    }
    if (status != 0) {
        // Statuses from crashes are NTSTATUS codes, read in hexadecimal.
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08lx", static_cast<unsigned long>(status));
        return outputOrError("open_jtalk exited with status " +
                             (status < 256 ? std::to_string(status) : std::string(hex)));
    }
    return outputOrError({});
}

}  // namespace pokopon
