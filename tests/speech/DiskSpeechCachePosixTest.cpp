// What only Linux has: the XDG cache folder, and running copies of the program made with
// fork().

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "CacheTestKit.h"
#include "CacheWritersKit.h"
#include "speech/DiskSpeechCache.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace pokopon {
namespace {

using testing::TempDir;

TEST(DiskSpeechCache, StandardFolderFollowsTheCacheHome) {
    const std::pair<std::map<std::string, std::string>, fs::path> cases[] = {
        {{{"XDG_CACHE_HOME", "/c"}, {"HOME", "/home/k"}}, "/c/pokopon/speech"},
        {{{"XDG_CACHE_HOME", "c"}, {"HOME", "/home/k"}}, "/home/k/.cache/pokopon/speech"},
        {{{"XDG_CACHE_HOME", ""}, {"HOME", "/home/k"}}, "/home/k/.cache/pokopon/speech"},
        {{}, ""},
    };
    for (const auto& [env, expected] : cases) {
        EXPECT_EQ(DiskSpeechCache::standardFolder(envOf(env)), expected) << expected;
    }
}

// Two running copies of the program write the same entries while a third reads
// (CacheWritersKit.h).
TEST(DiskSpeechCache, ConcurrentWritersNeverLeaveAMixedPartialOrMissingEntry) {
    TempDir tmp;
    std::vector<pid_t> writers;
    for (int writer = 1; writer <= cachewriters::kWriters; ++writer) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) ::_exit(cachewriters::writeEntries(tmp.path(), writer) ? 0 : 1);
        writers.push_back(pid);
    }
    // Each writer's status once it has ended; a writer is reaped once, so keep what it said.
    std::vector<std::optional<int>> statuses(writers.size());
    auto reap = [&](int options) {
        for (std::size_t w = 0; w < writers.size(); ++w) {
            int status = 0;
            if (!statuses[w] && ::waitpid(writers[w], &status, options) == writers[w]) {
                statuses[w] = status;
            }
        }
    };
    auto running = [&] {
        reap(WNOHANG);
        return std::any_of(statuses.begin(), statuses.end(), [](auto s) { return !s; });
    };
    auto waitForWriters = [&] {
        reap(0);
        return std::all_of(statuses.begin(), statuses.end(),
                           [](auto s) { return s && WIFEXITED(*s) && WEXITSTATUS(*s) == 0; });
    };
    cachewriters::readWhileWriting(tmp.path(), running, waitForWriters);
}

}  // namespace
}  // namespace pokopon
