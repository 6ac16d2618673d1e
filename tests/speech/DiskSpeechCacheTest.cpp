/*
 * Tests the speech cache on real files in a scratch folder, and the keys that speech is filed
 * under. Audio must come back under exactly the key it was stored with, also from a later cache
 * object on the same folder, and a damaged file must read as missing rather than as wrong sound.
 * Several tests go around the cache through pathFor(), changing the bytes or times of its files to
 * set up states that store() alone would not make.
 */
#include "speech/DiskSpeechCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>

#include "CacheTestKit.h"
#include "speech/SpeechKeys.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace pokopon {
namespace {

using testing::TempDir;

TEST(DiskSpeechCache, KeepsAudioByExactKeyAcrossInstances) {
    TempDir tmp;
    const auto folder = tmp.path() / "new" / "speech";
    const PcmAudio a = tone(30'000), b = tone(10, 7);
    {
        DiskSpeechCache cache(folder);
        EXPECT_EQ(cache.load("<rate absspeed=\"-3\">1 ぞう"), std::nullopt);
        ASSERT_TRUE(cache.store("<rate absspeed=\"-3\">1 ぞう", a));
        // This key differs from the one before by a trailing space alone, and must still get an
        // entry of its own.
        ASSERT_TRUE(cache.store("<rate absspeed=\"-3\">1 ぞう ", b));
    }
    DiskSpeechCache later(folder);  // as in the next run
    EXPECT_TRUE(same(later.load("<rate absspeed=\"-3\">1 ぞう"), a));
    EXPECT_TRUE(same(later.load("<rate absspeed=\"-3\">1 ぞう "), b));
    EXPECT_EQ(later.load("<rate absspeed=\"-4\">1 ぞう"), std::nullopt);

    // Nothing to keep is no failure, and nothing is kept.
    EXPECT_TRUE(later.store("empty", PcmAudio{{}, 48000}));
    // One sample over the longest entry: store() reports success, but the load below finds
    // nothing.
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
    // A complete entry in itself, so its bytes are sound and what gives it away is the key it was
    // stored under.
    const std::string foreign = testing::readFile(cache.pathFor("another key"));

    auto flip = [&](std::size_t at) {
        std::string bytes = good;
        // Turning over one bit always changes the byte and leaves the length as it was, so a check
        // of the size alone would not notice.
        bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
        return bytes;
    };
    // The offsets follow the layout of an entry: a header of 28 bytes with the rate at 13, then
    // the key, which 30 falls into, and the samples at the end. A change of the layout has to move
    // them too.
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
        // A damaged file must not block its key: storing again replaces it, and the next load
        // gives the audio.
        ASSERT_TRUE(cache.store(key, audio));
        EXPECT_TRUE(same(cache.load(key), audio));
    }
}

TEST(DiskSpeechCache, StaysUnderItsBoundByRemovingWhatWasUsedLongestAgo) {
    TempDir tmp;
    // An entry of 50,000 16-bit samples takes 100,000 bytes plus its header and key. Nine stay
    // below the bound; the tenth takes the total just over it and sets off the removal.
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
        // Entry 0 becomes 100 minutes old and entry 8 becomes 92, so a lower number means used
        // longer ago.
        fs::last_write_time(cache.pathFor(key(i)), now - std::chrono::minutes(100 - i));
    }
    fs::last_write_time(staleTemp, now - std::chrono::hours(1));
    // The load has to count as a use and make entry 0 the newest so far; otherwise it would be the
    // first to go.
    ASSERT_TRUE(cache.load(key(0)));  // the oldest, used again

    ASSERT_TRUE(cache.store(key(9), tone(50'000)));  // over the bound
    std::uintmax_t total = 0;
    for (const auto& entry : fs::directory_iterator(tmp.path())) {
        // Counts the cache's entries alone; notes.txt by itself is twice the bound.
        if (entry.path().extension() == ".pcm") total += entry.file_size();
    }
    EXPECT_LE(total, kBound);
    EXPECT_TRUE(cache.load(key(0)));
    // Removing entry 1 would already bring the total under the bound, but the removal is expected
    // to go on to about 700 kB, which leaves room for further stores before the next one.
    for (int i : {1, 2, 3}) EXPECT_FALSE(cache.load(key(i))) << i;
    for (int i = 4; i <= 9; ++i) EXPECT_TRUE(cache.load(key(i))) << i;
    EXPECT_TRUE(fs::exists(tmp.path() / "notes.txt"));
    EXPECT_FALSE(fs::exists(staleTemp)) << "left by a copy that ended while writing";
    EXPECT_TRUE(fs::exists(freshTemp)) << "another copy may be writing it now";
}

TEST(DiskSpeechCache, AFolderThatCannotBeMadeIsAFailureWithItsCause) {
    TempDir tmp;
    const auto file = tmp.file("plain");
    // A folder cannot be made below a plain file, whatever rights the test runs with.
    DiskSpeechCache cache(file / "speech");
    std::string whyNot;
    EXPECT_FALSE(cache.store("k", tone(10), &whyNot));
    EXPECT_NE(whyNot.find((file / "speech").string()), std::string::npos) << whyNot;
    EXPECT_EQ(cache.load("k"), std::nullopt);
}

TEST(SpeechKeys, FileTheVoiceAsItStandsAndNumbersByTheRateTheyAreSpokenAt) {
    TempDir tmp;
    const auto voice = tmp.file("v/a.htsvoice", "voice one");
    const auto program = tmp.file(std::string("bin/") + kOpenJTalkName, "#!/bin/sh\n");
    tmp.file("dic/sys.dic", "dictionary");
    const OpenJTalkFiles files{program, tmp.path() / "dic", voice};
    const std::string before = voiceKey(files);
    // Unchanged files must give the same key again, or a later run would never find its entries.
    EXPECT_EQ(voiceKey(files), before);

    // The new text differs in length as well as in content, so the change does not show in the
    // file time alone.
    overwrite(voice, "voice two, a new version");
    const std::string after = voiceKey(files);
    EXPECT_NE(after, before) << "a changed voice must not speak from the old entries";
    EXPECT_NE(voiceKey({program, tmp.path() / "dic", tmp.file("v/b.htsvoice", "voice one")}),
              after);

    EXPECT_NE(utteranceKey(after, "1 ぞう"), utteranceKey(after, "1 ぞう "));
    EXPECT_NE(numberKey(after, {-3, "1"}), numberKey(after, {-4, "1"}));
    EXPECT_NE(numberKey(after, {-3, "1"}), numberKey(after, {-3, "11"}));
    // Rates 15 and 10 are spoken alike and share an entry, while -3 and -4 above stay apart.
    EXPECT_EQ(numberKey(after, {15, "1"}), numberKey(after, {10, "1"}));
    // The same voice and text filed as a number and as an utterance must not meet in one entry.
    EXPECT_NE(numberKey(after, {-3, "1"}), utteranceKey(after, "1"));
}

}  // namespace
}  // namespace pokopon
