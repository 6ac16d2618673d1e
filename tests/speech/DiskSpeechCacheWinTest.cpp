// Windows only: running copies of the program, which Windows has no fork() to make. The test
// program starts itself again as each writer, told so by an environment variable.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CacheWritersKit.h"
#include "support/TempDir.h"

namespace pokopon {
namespace {

using testing::TempDir;

constexpr const wchar_t* kWriterVariable = L"POKOPON_TEST_CACHE_WRITER";

// Started as a writer ("<number>|<folder>"): writes before any test runs, and ends with
// status 0 when every entry was stored.
const bool kStartedAsWriter = [] {
    const wchar_t* job = ::_wgetenv(kWriterVariable);
    if (job == nullptr) return false;
    const std::wstring text = job;
    const auto bar = text.find(L'|');
    const int writer = std::stoi(text.substr(0, bar));
    std::_Exit(cachewriters::writeEntries(text.substr(bar + 1), writer) ? 0 : 1);
}();

// The same as on Linux (DiskSpeechCachePosixTest.cpp): two running copies of the program write
// the same entries while a third reads, the writers replacing files the reader may have open.
TEST(DiskSpeechCache, ConcurrentWritersNeverLeaveAMixedPartialOrMissingEntry) {
    TempDir tmp;
    std::wstring program(MAX_PATH, L'\0');
    program.resize(::GetModuleFileNameW(nullptr, program.data(), MAX_PATH));
    ASSERT_FALSE(program.empty());

    std::vector<HANDLE> writers;
    for (int writer = 1; writer <= cachewriters::kWriters; ++writer) {
        const std::wstring job = std::to_wstring(writer) + L"|" + tmp.path().wstring();
        ASSERT_TRUE(::SetEnvironmentVariableW(kWriterVariable, job.c_str()));
        std::wstring commandLine = L"\"" + program + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        const bool started = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr,
                                              FALSE, 0, nullptr, nullptr, &startup, &process);
        ::SetEnvironmentVariableW(kWriterVariable, nullptr);
        ASSERT_TRUE(started) << ::GetLastError();
        ::CloseHandle(process.hThread);
        writers.push_back(process.hProcess);
    }
    auto running = [&] {
        for (HANDLE writer : writers) {
            if (::WaitForSingleObject(writer, 0) == WAIT_TIMEOUT) return true;
        }
        return false;
    };
    auto waitForWriters = [&] {
        bool ok = true;
        for (HANDLE writer : writers) {
            DWORD status = 1;
            ok = ::WaitForSingleObject(writer, INFINITE) == WAIT_OBJECT_0 &&
                 ::GetExitCodeProcess(writer, &status) && status == 0 && ok;
        }
        return ok;
    };
    cachewriters::readWhileWriting(tmp.path(), running, waitForWriters);
    for (HANDLE writer : writers) ::CloseHandle(writer);
}

}  // namespace
}  // namespace pokopon
