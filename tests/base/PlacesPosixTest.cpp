// Linux only: the XDG folders, setenv and nanosecond change times; Windows has its own in
// PlacesWinTest.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "base/Environment.h"
#include "base/StoreKeys.h"

namespace pokopon {
namespace {

namespace fs = std::filesystem;

// The function keeps its own copy of the map, so it can outlive the argument. A missing name gives
// nullopt and an empty value an empty string, which lets the tests tell unset from empty.
Environment envOf(std::map<std::string, std::string> vars) {
    return [vars](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        return it == vars.end() ? std::nullopt : std::optional(it->second);
    };
}

TEST(CacheFolder, FollowsTheXdgRules) {
    using Vars = std::map<std::string, std::string>;
    // An empty expected path means that there is no cache folder, because neither variable gives a
    // usable base.
    const std::pair<Vars, fs::path> cases[] = {
        {{}, {}},
        {{{"HOME", ""}}, {}},
        {{{"HOME", "/home/kid"}}, "/home/kid/.cache/pokopon/speech"},
        {{{"HOME", "/home/kid"}, {"XDG_CACHE_HOME", "/var/cache/kid"}},
         "/var/cache/kid/pokopon/speech"},
        {{{"XDG_CACHE_HOME", "/var/cache/kid"}}, "/var/cache/kid/pokopon/speech"},
        // Not absolute: the XDG base directory rules say to ignore it.
        {{{"HOME", "/home/kid"}, {"XDG_CACHE_HOME", "relative/cache"}},
         "/home/kid/.cache/pokopon/speech"},
        {{{"HOME", "/home/kid"}, {"XDG_CACHE_HOME", ""}}, "/home/kid/.cache/pokopon/speech"},
        {{{"XDG_CACHE_HOME", "relative/cache"}}, {}},
    };
    for (const auto& [vars, expected] : cases) {
        EXPECT_EQ(cacheFolder(envOf(vars), "speech"), expected) << expected;
    }
    // The same rule for another base folder.
    const auto env = envOf({{"HOME", "/home/kid"}, {"XDG_CACHE_HOME", "/var/cache/kid"}});
    // XDG_DATA_HOME is not set here, so the fallback under HOME is taken; the cache variable that
    // is set must not matter.
    EXPECT_EQ(xdgBaseFolder(env, "XDG_DATA_HOME", ".local/share"), "/home/kid/.local/share");
}

TEST(ProcessEnvironment, ReadsTheProcessVariables) {
    ::setenv("POKOPON_BASE_TEST_VARIABLE", "ぞう", 1);
    ::setenv("POKOPON_BASE_TEST_EMPTY", "", 1);
    ::unsetenv("POKOPON_BASE_TEST_UNSET");
    const Environment env = processEnvironment();
    EXPECT_EQ(env("POKOPON_BASE_TEST_VARIABLE"), "ぞう");
    // Set but empty must stay distinct from unset, which the next check expects as nullopt.
    EXPECT_EQ(env("POKOPON_BASE_TEST_EMPTY"), "");
    EXPECT_EQ(env("POKOPON_BASE_TEST_UNSET"), std::nullopt);
}

TEST(StoreKeys, FileStampCarriesSizeAndTimesToTheNanosecond) {
    // Filled in by hand, since a real file's change time cannot be chosen.
    struct stat st {};
    st.st_size = 1234;
    st.st_mtim = {1700000000, 5};
    st.st_ctim = {1700000100, 70};
    // The nanoseconds follow the dot as a plain number without leading zeros: 5 gives ".5", so the
    // key is no decimal fraction of a second.
    EXPECT_EQ(fileStampKey("/music/ぞう.mp3", st),
              "/music/ぞう.mp3 1234 1700000000.5 1700000100.70");
}

}  // namespace
}  // namespace pokopon
