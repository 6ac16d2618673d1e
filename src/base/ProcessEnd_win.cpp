#include <windows.h>

#include <cstdio>
#include <thread>
#include <utility>

#include "base/ProcessEnd.h"

namespace pokopon {

namespace {

// TerminateProcess, not ExitProcess: no DLL is told to detach, so a library's thread that is
// stuck (a hung sound server) cannot hold the end up either.
[[noreturn]] void terminateNow(int status) {
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
    for (;;) ::Sleep(INFINITE);
}

}  // namespace

void endProcess(int status) {
    std::fflush(stdout);
    terminateNow(status);
}

void endProcessWithin(int status, std::chrono::milliseconds grace, std::string lastWords) {
    std::thread([status, grace, words = std::move(lastWords)] {
        std::this_thread::sleep_for(grace);
        const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
        if (!words.empty() && err != nullptr && err != INVALID_HANDLE_VALUE) {
            // WriteFile only: whatever is stuck may hold a lock of the C library's streams.
            const std::string line = words + "\n";
            DWORD written = 0;
            ::WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        }
        terminateNow(status);
    }).detach();
}

// Windows has no request to end that a process may act on: only the forced end is there.
bool askProcessToEnd(long long) {
    return false;
}

bool forceProcessToEnd(long long pid) {
    if (pid <= 0 || pid > 0xFFFFFFFFLL || static_cast<DWORD>(pid) == ::GetCurrentProcessId()) {
        return false;
    }
    const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    if (!process) return false;
    const bool ended = ::TerminateProcess(process, 1) != 0;
    ::CloseHandle(process);
    return ended;
}

}  // namespace pokopon
