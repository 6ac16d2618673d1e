#include "speech/OpenJTalkProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/ErrorText.h"
#include "speech/Markup.h"

extern char** environ;

namespace pokopon {

namespace {

std::string formatFactor(double factor) {
    // Locale-independent: the GUI may run under a locale with a decimal comma.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, factor);
    return std::string(buffer, result.ptr);
}

std::filesystem::path tempFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        std::error_code ec;
        if (std::filesystem::is_directory(runtime, ec) && ::access(runtime, W_OK) == 0) {
            return runtime;
        }
    }
    return "/tmp";
}

}  // namespace

OpenJTalkProcessFactory::OpenJTalkProcessFactory() : tempDir_(tempFolder()) {}

std::unique_ptr<Synthesizer> OpenJTalkProcessFactory::start(const OpenJTalkFiles& files, int rate,
                                                            std::string& whyNot) {
    return OpenJTalkProcess::start(files, rate, tempDir_, &whyNot);
}

std::unique_ptr<OpenJTalkProcess> OpenJTalkProcess::start(const OpenJTalkFiles& files, int rate,
                                                          const std::filesystem::path& tempDir,
                                                          std::string* whyNot) {
    auto fail = [whyNot](const std::string& what, int error) {
        if (whyNot) *whyNot = what + ": " + errorText(error);
        return nullptr;
    };
    std::string wav = (tempDir / "pokopon-speech-XXXXXX.wav").string();
    const int wavFd = ::mkostemps(wav.data(), 4, O_CLOEXEC);
    if (wavFd < 0) return fail("cannot create a file in " + tempDir.string(), errno);
    ::close(wavFd);

    // What the process says goes to a file that is gone from the folder at once: nothing is
    // left behind, and unlike a pipe it never fills up and holds the process.
    std::string saidPath = (tempDir / "pokopon-speech-XXXXXX.txt").string();
    const int said = ::mkostemps(saidPath.data(), 4, O_CLOEXEC);
    if (said < 0) {
        const int error = errno;
        ::unlink(wav.c_str());
        return fail("cannot create a file in " + tempDir.string(), error);
    }
    ::unlink(saidPath.c_str());

    // A socket rather than a pipe: MSG_NOSIGNAL keeps a dead child from raising SIGPIPE here.
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        const int error = errno;
        ::close(said);
        ::unlink(wav.c_str());
        return fail("cannot open a socket to open_jtalk", error);
    }

    std::vector<std::string> args = {files.program.string(),
                                     "-x",
                                     files.dictionary.string(),
                                     "-m",
                                     files.voice.string(),
                                     "-r",
                                     formatFactor(speedFactor(rate)),
                                     "-ow",
                                     wav};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sv[1], 0);
    posix_spawn_file_actions_adddup2(&actions, said, 1);
    posix_spawn_file_actions_adddup2(&actions, said, 2);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(sv[1]);
    if (rc != 0) {
        ::close(sv[0]);
        ::close(said);
        ::unlink(wav.c_str());
        return fail("cannot start " + files.program.string(), rc);
    }
    return std::unique_ptr<OpenJTalkProcess>(
        new OpenJTalkProcess(pid, sv[0], said, wav, rate, files));
}

OpenJTalkProcess::OpenJTalkProcess(pid_t pid, int input, int said, std::filesystem::path wav,
                                   int rate, OpenJTalkFiles files)
    : pid_(pid),
      input_(input),
      said_(said),
      wav_(std::move(wav)),
      rate_(rate),
      files_(std::move(files)) {}

OpenJTalkProcess::~OpenJTalkProcess() {
    if (input_ >= 0) ::close(input_);
    {
        std::lock_guard lock(reapMutex_);
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
            reaped_ = true;
        }
    }
    ::close(said_);
    ::unlink(wav_.c_str());
}

void OpenJTalkProcess::cancel() {
    std::lock_guard lock(reapMutex_);
    if (!reaped_) ::kill(pid_, SIGKILL);
}

std::string OpenJTalkProcess::said() const {
    struct stat info {};
    if (::fstat(said_, &info) != 0 || info.st_size <= 0) return {};
    const auto size = static_cast<std::size_t>(info.st_size);
    const std::size_t length = std::min(size, kMaxSaidBytes);
    std::string text(length, '\0');
    const ssize_t n = ::pread(said_, text.data(), length, static_cast<off_t>(size - length));
    if (n <= 0) return {};
    text.resize(static_cast<std::size_t>(n));
    // Cut from the end, it may start inside a character: that character goes.
    std::size_t from = 0;
    if (length < size) {
        while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) {
            ++from;
        }
    }
    const std::string blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks, from);
    if (first == std::string::npos) return {};
    text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
    return length < size ? "..." + text : text;
}

bool OpenJTalkProcess::send(const std::string& text) {
    if (input_ < 0) return false;
    // Open JTalk reads one line only.
    std::string line = text;
    for (char& c : line) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    line += '\n';
    bool ok = true;
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::send(input_, line.data() + done, line.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(input_);
    input_ = -1;
    return ok;
}

bool OpenJTalkProcess::hasEnded() const {
    if (reaped_) return true;
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        return true;
    }
    return info.si_pid != 0;
}

void OpenJTalkProcess::waitUntilEnded() {
    if (reaped_) return;
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
}

std::optional<PcmAudio> OpenJTalkProcess::finish() {
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
    // Waited for without reaping first, so that the pid stays the process's own for cancel()
    // until the reaping below, which then does not block under the lock.
    waitUntilEnded();
    int status = 0;
    {
        std::lock_guard lock(reapMutex_);
        if (!reaped_) {
            reaped_ = true;
            while (::waitpid(pid_, &status, 0) < 0) {
                if (errno != EINTR) {
                    error_ =
                        std::string("open_jtalk could not be waited for: ") + errorText(errno);
                    return std::nullopt;
                }
            }
        }
    }
    if (WIFSIGNALED(status)) {
        error_ = "open_jtalk was ended by signal " + std::to_string(WTERMSIG(status));
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error_ = "open_jtalk exited with status " + std::to_string(WEXITSTATUS(status));
    } else if (auto audio = readWav(wav_)) {
        return audio;
    } else {
        error_ = "open_jtalk wrote no readable WAV file";
    }
    if (const std::string text = said(); !text.empty()) error_ += "; it said: " + text;
    return std::nullopt;
}

}  // namespace pokopon
