#include "speech/DiskSpeechCache.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>

#include "speech/SpeechKeys.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace pokopon {
namespace {

using testing::TempDir;

PcmAudio tone(std::size_t samples, std::int16_t start = 0) {
    PcmAudio audio{{}, 48000};
    for (std::size_t i = 0; i < samples; ++i) {
        audio.samples.push_back(
            static_cast<std::int16_t>(start + static_cast<int>(i % 2000) - 1000));
    }
    return audio;
}

bool same(const std::optional<PcmAudio>& a, const PcmAudio& b) {
    return a && a->sampleRate == b.sampleRate && a->samples == b.samples;
}

void overwrite(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

VoiceLocator::Environment envOf(std::map<std::string, std::string> vars) {
    return [vars](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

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

TEST(DiskSpeechCache, KeepsAudioByExactKeyAcrossInstances) {
    TempDir tmp;
    const auto folder = tmp.path() / "new" / "speech";
    const PcmAudio a = tone(30'000), b = tone(10, 7);
    {
        DiskSpeechCache cache(folder);
        EXPECT_EQ(cache.load("<rate absspeed=\"-3\">1 ぞう"), std::nullopt);
        ASSERT_TRUE(cache.store("<rate absspeed=\"-3\">1 ぞう", a));
        ASSERT_TRUE(cache.store("<rate absspeed=\"-3\">1 ぞう ", b));
    }
    DiskSpeechCache later(folder);  // as in the next run
    EXPECT_TRUE(same(later.load("<rate absspeed=\"-3\">1 ぞう"), a));
    EXPECT_TRUE(same(later.load("<rate absspeed=\"-3\">1 ぞう "), b));
    EXPECT_EQ(later.load("<rate absspeed=\"-4\">1 ぞう"), std::nullopt);

    // Nothing to keep is no failure, and nothing is kept.
    EXPECT_TRUE(later.store("empty", PcmAudio{{}, 48000}));
    EXPECT_TRUE(later.store("long", tone(DiskSpeechCache::kMaxEntrySamples + 1)));
    EXPECT_EQ(later.load("empty"), std::nullopt);
    EXPECT_EQ(later.load("long"), std::nullopt);
    DiskSpeechCache nowhere({});
    EXPECT_TRUE(nowhere.store("x", a));
    EXPECT_EQ(nowhere.load("x"), std::nullopt);
}

TEST(DiskSpeechCache, DamagedOrForeignEntriesReadAsMissingAndAreReplaced) {
    TempDir tmp;
    DiskSpeechCache cache(tmp.path());
    const std::string key = "utterance 3 きつね";
    const PcmAudio audio = tone(2000);
    ASSERT_TRUE(cache.store(key, audio));
    const fs::path file = cache.pathFor(key);
    const std::string good = testing::readFile(file);
    // Another key's entry where this key's would be, as after a hash collision.
    ASSERT_TRUE(cache.store("another key", tone(2000, 5)));
    const std::string foreign = testing::readFile(cache.pathFor("another key"));

    auto flip = [&](std::size_t at) {
        std::string bytes = good;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
        return bytes;
    };
    const std::pair<const char*, std::string> damage[] = {
        {"empty", ""},
        {"cut short", good.substr(0, good.size() - 1)},
        {"too long", good + "x"},
        {"only the header", good.substr(0, 28)},
        {"a sample changed", flip(good.size() - 3)},
        {"the rate changed", flip(13)},
        {"the key changed", flip(30)},
        {"the magic changed", flip(0)},
        {"another key's entry", foreign},
        {"not ours at all", "RIFF....WAVEfmt "},
    };
    for (const auto& [what, bytes] : damage) {
        SCOPED_TRACE(what);
        overwrite(file, bytes);
        EXPECT_EQ(cache.load(key), std::nullopt);
        ASSERT_TRUE(cache.store(key, audio));
        EXPECT_TRUE(same(cache.load(key), audio));
    }
}

TEST(DiskSpeechCache, StaysUnderItsBoundByRemovingWhatWasUsedLongestAgo) {
    TempDir tmp;
    constexpr std::uintmax_t kBound = 1'000'000;
    DiskSpeechCache cache(tmp.path(), kBound);
    auto key = [](int i) { return "entry " + std::to_string(i); };
    // Files of other names are none of its business.
    tmp.file("notes.txt", std::string(2'000'000, 'n'));
    const auto staleTemp = tmp.file("tmp-stale1", "half an entry");
    const auto freshTemp = tmp.file("tmp-fresh1", "being written");

    // Nine entries of about 100 kB fit; their ages are set apart so that the order is sure.
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(cache.store(key(i), tone(50'000)));
        fs::last_write_time(cache.pathFor(key(i)), now - std::chrono::minutes(100 - i));
    }
    fs::last_write_time(staleTemp, now - std::chrono::hours(1));
    ASSERT_TRUE(cache.load(key(0)));  // the oldest, used again

    ASSERT_TRUE(cache.store(key(9), tone(50'000)));  // over the bound
    std::uintmax_t total = 0;
    for (const auto& entry : fs::directory_iterator(tmp.path())) {
        if (entry.path().extension() == ".pcm") total += entry.file_size();
    }
    EXPECT_LE(total, kBound);
    EXPECT_TRUE(cache.load(key(0)));
    for (int i : {1, 2, 3}) EXPECT_FALSE(cache.load(key(i))) << i;
    for (int i = 4; i <= 9; ++i) EXPECT_TRUE(cache.load(key(i))) << i;
    EXPECT_TRUE(fs::exists(tmp.path() / "notes.txt"));
    EXPECT_FALSE(fs::exists(staleTemp)) << "left by a copy that ended while writing";
    EXPECT_TRUE(fs::exists(freshTemp)) << "another copy may be writing it now";
}

TEST(DiskSpeechCache, AFolderThatCannotBeMadeIsAFailureWithItsCause) {
    TempDir tmp;
    const auto file = tmp.file("plain");
    DiskSpeechCache cache(file / "speech");
    std::string whyNot;
    EXPECT_FALSE(cache.store("k", tone(10), &whyNot));
    EXPECT_NE(whyNot.find((file / "speech").string()), std::string::npos) << whyNot;
    EXPECT_EQ(cache.load("k"), std::nullopt);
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

TEST(SpeechKeys, FileTheVoiceAsItStandsAndNumbersByTheRateTheyAreSpokenAt) {
    TempDir tmp;
    const auto voice = tmp.file("v/a.htsvoice", "voice one");
    const auto program = tmp.file("bin/open_jtalk", "#!/bin/sh\n");
    tmp.file("dic/sys.dic", "dictionary");
    const OpenJTalkFiles files{program, tmp.path() / "dic", voice};
    const std::string before = voiceKey(files);
    EXPECT_EQ(voiceKey(files), before);

    overwrite(voice, "voice two, a new version");
    const std::string after = voiceKey(files);
    EXPECT_NE(after, before) << "a changed voice must not speak from the old entries";
    EXPECT_NE(voiceKey({program, tmp.path() / "dic", tmp.file("v/b.htsvoice", "voice one")}),
              after);

    EXPECT_NE(utteranceKey(after, "1 ぞう"), utteranceKey(after, "1 ぞう "));
    EXPECT_NE(numberKey(after, {-3, "1"}), numberKey(after, {-4, "1"}));
    EXPECT_NE(numberKey(after, {-3, "1"}), numberKey(after, {-3, "11"}));
    EXPECT_EQ(numberKey(after, {15, "1"}), numberKey(after, {10, "1"}));
    EXPECT_NE(numberKey(after, {-3, "1"}), utteranceKey(after, "1"));
}

}  // namespace
}  // namespace pokopon
