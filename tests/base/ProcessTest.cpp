/*
 * Forks real child processes, lets each one end itself or be ended by a signal, and judges the
 * outcome from the wait status the parent collects. The fork keeps the exit calls from ending the
 * test runner itself. A child's end is awaited through waitFor, which has a limit, so one that
 * hangs fails its test instead of blocking the run.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "base/ProcessEnd.h"
#include "support/TempDir.h"

namespace pokopon {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The child's wait status, or -1 if it did not end within limit (it is then killed).
int waitFor(pid_t child, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    int status = 0;
    while (Clock::now() < end) {
        if (::waitpid(child, &status, WNOHANG) == child) return status;
        std::this_thread::sleep_for(10ms);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    // -1 has its low seven bits set, so on Linux neither WIFEXITED nor WIFSIGNALED accepts it and
    // the caller's assertion fails.
    return -1;
}

TEST(EndProcessWithin, EndsWithTheStatusWhileAThreadIsStuckInARead) {
    testing::TempDir dir;
    const std::string fifo = (dir.path() / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto start = Clock::now();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Has to return with the limit already running, since the next call blocks this thread.
        // Status 7 can then only come from the limit, not from the _exit(1) below.
        endProcessWithin(7, 200ms, "");
        // A blocking open of a pipe nobody writes to: waits for ever.
        ::open(fifo.c_str(), O_RDONLY);
        ::_exit(1);
    }
    const int status = waitFor(child, 5000ms);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_GE(Clock::now() - start, 200ms);
}

TEST(EndProcessWithin, AQuickShutdownEndsAtOnceWithItsStatus) {
    const auto start = Clock::now();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        endProcessWithin(3, 10s, "");
        endProcess(0);
    }
    const int status = waitFor(child, 5000ms);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LT(Clock::now() - start, 2s);
}

TEST(AskProcessToEnd, EndsEvenAStoppedProcess) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (;;) ::pause();
    }
    ASSERT_EQ(::kill(child, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    // A stopped process does not act on SIGTERM until it is continued, so ending by SIGTERM below
    // means it was woken as well.
    ASSERT_TRUE(askProcessToEnd(child));
    status = waitFor(child, 5000ms);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);

    // Never this process, nor init, nor a pid out of range.
    EXPECT_FALSE(askProcessToEnd(::getpid()));
    EXPECT_FALSE(forceProcessToEnd(1));
    // To kill(), 0 is the caller's whole process group and -5 is group 5.
    EXPECT_FALSE(forceProcessToEnd(0));
    EXPECT_FALSE(forceProcessToEnd(-5));
}

}  // namespace
}  // namespace pokopon
