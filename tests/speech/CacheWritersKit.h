#pragma once

// Two running copies of the program write the same speech entries over and over, each its
// own audio, while a third reads. The writers are started the system's own way (fork on
// Linux, the test program started again on Windows); the work and the checks are the same.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CacheTestKit.h"
#include "speech/DiskSpeechCache.h"

namespace pokopon::cachewriters {

constexpr int kWriters = 2;
constexpr int kKeys = 8;
constexpr int kRounds = 60;

inline std::string key(int i) {
    return "shared " + std::to_string(i);
}

inline PcmAudio audioOf(int writer, int i) {
    return tone(20'000 + static_cast<std::size_t>(i) * 100,
                static_cast<std::int16_t>(writer * 3000));
}

// One writer's whole work (writer counts from 1); false when a store failed.
inline bool writeEntries(const std::filesystem::path& folder, int writer) {
    DiskSpeechCache cache(folder);
    bool ok = true;
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kKeys; ++i) ok = cache.store(key(i), audioOf(writer, i)) && ok;
    }
    return ok;
}

// Reads every entry over and over while writersRunning() says so, then once more after
// waitForWriters() (true when every writer wrote all it should): once an entry is there, every
// read finds a whole entry of one writer, never a mix, a part or nothing.
inline void readWhileWriting(const std::filesystem::path& folder,
                             const std::function<bool()>& writersRunning,
                             const std::function<bool()>& waitForWriters) {
    DiskSpeechCache reader(folder);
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
    while (writersRunning() && !::testing::Test::HasFailure()) {
        for (int i = 0; i < kKeys; ++i) check(i);
    }
    EXPECT_TRUE(waitForWriters()) << "a writer failed";
    for (int i = 0; i < kKeys; ++i) {
        check(i);
        EXPECT_TRUE(seen[static_cast<std::size_t>(i)]) << key(i);
    }
    EXPECT_GT(reads, 2 * kKeys) << "the reader ran alongside the writers";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_NE(entry.path().filename().string().substr(0, 4), "tmp-") << "left behind";
    }
}

}  // namespace pokopon::cachewriters
