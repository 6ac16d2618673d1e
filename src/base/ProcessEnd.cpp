/*
 * Ends this process without waiting for its threads, and signals others by pid once the pid has
 * passed a check.
 */
#include "base/ProcessEnd.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <thread>
#include <utility>

namespace pokopon {

void endProcess(int status) {
    // _exit does not flush the C streams, so buffered output would be lost without this.
    std::fflush(stdout);
    ::_exit(status);
}

void endProcessWithin(int status, std::chrono::milliseconds grace, std::string lastWords) {
    std::thread([status, grace, words = std::move(lastWords)] {
        std::this_thread::sleep_for(grace);
        if (!words.empty()) {
            // write() only: whatever is stuck may hold a lock of the C library's streams.
            const std::string line = words + "\n";
            [[maybe_unused]] const auto written = ::write(2, line.data(), line.size());
        }
        ::_exit(status);
    }).detach();
}

namespace {

// kill() takes 0 and negative pids as process groups, and 1 is init. The cast back catches a pid
// too wide for pid_t: with 32 bits, 4294967298 would otherwise signal process 2.
bool validOther(long long pid) {
    return pid > 1 && static_cast<pid_t>(pid) == pid && static_cast<pid_t>(pid) != ::getpid();
}

}  // namespace

bool askProcessToEnd(long long pid) {
    if (!validOther(pid) || ::kill(static_cast<pid_t>(pid), SIGTERM) != 0) return false;
    ::kill(static_cast<pid_t>(pid), SIGCONT);
    return true;
}

bool forceProcessToEnd(long long pid) {
    return validOther(pid) && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

}  // namespace pokopon
