// What only Linux has: the XDG cache folder, and running copies of the program made with
// fork().

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "CacheTestKit.h"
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

// Two running copies of the program write the same entries over and over, each its own
// audio, while a third reads: once an entry is there, every read finds a whole entry of one
// writer, never a mix, a part or nothing.
TEST(DiskSpeechCache, ConcurrentWritersNeverLeaveAMixedPartialOrMissingEntry) {
    TempDir tmp;
    constexpr int kKeys = 8;
    constexpr int kRounds = 60;
    auto key = [](int i) { return "shared " + std::to_string(i); };
    auto audioOf = [](int writer, int i) {
        return tone(20'000 + static_cast<std::size_t>(i) * 100,
                    static_cast<std::int16_t>(writer * 3000));
    };

    std::vector<pid_t> writers;
    for (int writer = 1; writer <= 2; ++writer) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            DiskSpeechCache cache(tmp.path());
            bool ok = true;
            for (int round = 0; round < kRounds; ++round) {
                for (int i = 0; i < kKeys; ++i) ok = cache.store(key(i), audioOf(writer, i)) && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        writers.push_back(pid);
    }

    DiskSpeechCache reader(tmp.path());
    std::vector<bool> seen(kKeys, false);
    int reads = 0;
    auto check = [&](int i) {
        const auto got = reader.load(key(i));
        ++reads;
        if (!got) {
            EXPECT_FALSE(seen[static_cast<std::size_t>(i)]) << key(i) << " went missing";
            return;
        }
        seen[static_cast<std::size_t>(i)] = true;
        EXPECT_TRUE(same(got, audioOf(1, i)) || same(got, audioOf(2, i))) << key(i);
    };
    auto running = [&] {
        return std::any_of(writers.begin(), writers.end(),
                           [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; });
    };
    std::vector<int> statuses;
    while (running() && !HasFailure()) {
        for (int i = 0; i < kKeys; ++i) check(i);
    }
    for (pid_t pid : writers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        statuses.push_back(status);
    }
    for (int status : statuses) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
    }
    for (int i = 0; i < kKeys; ++i) {
        check(i);
        EXPECT_TRUE(seen[static_cast<std::size_t>(i)]) << key(i);
    }
    EXPECT_GT(reads, 2 * kKeys) << "the reader ran alongside the writers";
    for (const auto& entry : fs::directory_iterator(tmp.path())) {
        EXPECT_NE(entry.path().filename().string().substr(0, 4), "tmp-") << "left behind";
    }
}

}  // namespace
}  // namespace pokopon
