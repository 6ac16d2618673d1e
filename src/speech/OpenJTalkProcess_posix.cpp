/*
 * Runs open_jtalk as a child process on POSIX systems. start() creates the WAV file and an
 * unlinked output file, ties a socket to the child's input and spawns it; send() writes the text
 * and closes that socket; finish() waits, reaps the child and reads the WAV. The destructor ends a
 * child that was not reaped and removes the WAV file. The pid is signalled or reaped only under
 * reapMutex_ and while reaped_ is false.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/ErrorText.h"
#include "speech/OpenJTalkProcess.h"

extern char** environ;

namespace pokopon {

struct OpenJTalkProcess::Running {
    pid_t pid;
    int input;  // the socket to its standard input; -1 once closed
    int said;   // the file its standard output and error go to, already unlinked
};

std::filesystem::path OpenJTalkProcessFactory::defaultTempFolder() {
    // An unset, empty or relative value falls through to /tmp, as does a folder that is missing or
    // cannot be written.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        std::error_code ec;
        if (std::filesystem::is_directory(runtime, ec) && ::access(runtime, W_OK) == 0) {
            return runtime;
        }
    }
    return "/tmp";
}

std::unique_ptr<OpenJTalkProcess> OpenJTalkProcess::start(const OpenJTalkFiles& files, int rate,
                                                          const std::filesystem::path& tempDir,
                                                          std::string* whyNot) {
    auto fail = [whyNot](const std::string& what, int error) {
        if (whyNot) *whyNot = what + ": " + errorText(error);
        return nullptr;
    };
    std::string wav = (tempDir / "pokopon-speech-XXXXXX.wav").string();
    // The X's are replaced in place, and 4 is the length of ".wav". Creating the file reserves its
    // name; the child is given the path, so the descriptor is not needed.
    const int wavFd = ::mkostemps(wav.data(), 4, O_CLOEXEC);
    if (wavFd < 0) return fail("cannot create a file in " + tempDir.string(), errno);
    ::close(wavFd);

    // What the process says goes to a file that is gone from the folder at once: nothing is
    // left behind, and unlike a pipe it never fills up and holds the process.
    std::string saidPath = (tempDir / "pokopon-speech-XXXXXX.txt").string();
    const int said = ::mkostemps(saidPath.data(), 4, O_CLOEXEC);
    if (said < 0) {
        // Saved first, since unlink() may overwrite errno.
        const int error = errno;
        ::unlink(wav.c_str());
        return fail("cannot create a file in " + tempDir.string(), error);
    }
    ::unlink(saidPath.c_str());

    // A socket rather than a pipe: MSG_NOSIGNAL keeps a dead child from raising SIGPIPE here.
    int sv[2];
    // Close-on-exec keeps our end out of other children: a copy held there would keep this child
    // from seeing the end of its input after send() closes ours.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        const int error = errno;
        ::close(said);
        ::unlink(wav.c_str());
        return fail("cannot open a socket to open_jtalk", error);
    }

    std::vector<std::string> args = {files.program.string()};
    for (auto& a :
         open_jtalk::arguments(files.dictionary.string(), files.voice.string(), rate, wav))
        args.push_back(std::move(a));
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must not change until the spawn is
    // done.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copies, so the child keeps 0, 1 and 2 while the original
    // descriptors close. Output and error share one file offset, so neither overwrites the other.
    posix_spawn_file_actions_adddup2(&actions, sv[1], 0);
    posix_spawn_file_actions_adddup2(&actions, said, 1);
    posix_spawn_file_actions_adddup2(&actions, said, 2);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    // Without these the child would inherit the signals this thread blocks and those the program
    // ignores.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    // Returns the error number itself rather than setting errno, which is why rc goes to fail().
    // The program is taken as a path, with no search through PATH.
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
    return std::unique_ptr<OpenJTalkProcess>(new OpenJTalkProcess(
        std::make_unique<Running>(Running{pid, sv[0], said}), wav, rate, files));
}

OpenJTalkProcess::OpenJTalkProcess(std::unique_ptr<Running> running, std::filesystem::path wav,
                                   int rate, OpenJTalkFiles files)
    : running_(std::move(running)), wav_(std::move(wav)), rate_(rate), files_(std::move(files)) {}

OpenJTalkProcess::~OpenJTalkProcess() {
    if (running_->input >= 0) ::close(running_->input);
    {
        // Killing before waiting keeps the wait under the lock short. The WAV file is unlinked
        // only after the reaping, when the child can no longer write or recreate it.
        std::lock_guard lock(reapMutex_);
        if (!reaped_) {
            ::kill(running_->pid, SIGKILL);
            while (::waitpid(running_->pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            reaped_ = true;
        }
    }
    ::close(running_->said);
    ::unlink(wav_.c_str());
}

void OpenJTalkProcess::cancel() {
    std::lock_guard lock(reapMutex_);
    // A child that has ended but is not reaped still owns its pid, so the signal cannot reach a
    // stranger. Nothing is waited for here; finish() then reports signal 9.
    if (!reaped_) ::kill(running_->pid, SIGKILL);
}

std::string OpenJTalkProcess::said() const {
    struct stat info {};
    if (::fstat(running_->said, &info) != 0 || info.st_size <= 0) return {};
    const auto size = static_cast<std::size_t>(info.st_size);
    const std::size_t length = std::min(size, kMaxSaidBytes);
    std::string text(length, '\0');
    // pread leaves the file offset alone, which the child shares and writes at. With 3000 bytes
    // written, this reads 1024 from offset 1976 and the quote is marked as cut.
    const ssize_t n =
        ::pread(running_->said, text.data(), length, static_cast<off_t>(size - length));
    if (n <= 0) return {};
    text.resize(static_cast<std::size_t>(n));
    return open_jtalk::quoteOfSaid(std::move(text), length < size);
}

bool OpenJTalkProcess::send(const std::string& text) {
    int& input = running_->input;
    // The input is closed after the first call, whether it worked or not, so a second call returns
    // false.
    if (input < 0) return false;
    const std::string line = open_jtalk::inputLine(text);
    bool ok = true;
    std::size_t done = 0;
    while (done < line.size()) {
        // May take only part of the line, so the loop goes on from done.
        const ssize_t n = ::send(input, line.data() + done, line.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(input);
    input = -1;
    return ok;
}

bool OpenJTalkProcess::hasEnded() const {
    if (reaped_) return true;
    siginfo_t info{};
    // WNOWAIT leaves the child to be reaped by finish(). With WNOHANG the call also succeeds while
    // the child runs, and si_pid then stays 0. An error counts as ended, so that a caller polling
    // this does not go on for ever.
    if (::waitid(P_PID, static_cast<id_t>(running_->pid), &info, WEXITED | WNOHANG | WNOWAIT) !=
        0) {
        return true;
    }
    return info.si_pid != 0;
}

void OpenJTalkProcess::waitUntilEnded() {
    if (reaped_) return;
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(running_->pid), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
}

std::optional<PcmAudio> OpenJTalkProcess::finish() {
    // A child that was never sent a text still waits for input; closing it gives that child an end
    // of file, without which the wait below might not return.
    if (running_->input >= 0) {
        ::close(running_->input);
        running_->input = -1;
    }
    // Waited for without reaping first, so that the pid stays the process's own for cancel()
    // until the reaping below, which then does not block under the lock.
    waitUntilEnded();
    int status = 0;
    {
        std::lock_guard lock(reapMutex_);
        if (!reaped_) {
            // Set before the wait, so that even if it fails, neither cancel() nor the destructor
            // signals this pid again.
            reaped_ = true;
            while (::waitpid(running_->pid, &status, 0) < 0) {
                if (errno != EINTR) {
                    error_ = std::string("open_jtalk could not be waited for: ") + errorText(errno);
                    return std::nullopt;
                }
            }
        }
    }
    if (WIFSIGNALED(status)) {
        return outputOrError("open_jtalk was ended by signal " + std::to_string(WTERMSIG(status)));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return outputOrError("open_jtalk exited with status " +
                             std::to_string(WEXITSTATUS(status)));
    }
    // An exit status of 0 is not enough: the WAV file must also be readable.
    return outputOrError({});
}

}  // namespace pokopon
