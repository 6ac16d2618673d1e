/*
 * Drives SpeechCache through its three stores: clips prepared for a wanted set of texts, recently
 * spoken texts, and spoken numbers. Each test starts with an empty cache, fills it to a limit,
 * adds one entry more and checks which one is gone. The clips are told apart by their sample
 * count, so a size shows which clip was kept. Order matters throughout, since finding an entry can
 * make it the newest and so change what is dropped next.
 */
#include "speech/SpeechCache.h"

#include <gtest/gtest.h>

namespace pokopon {
namespace {

// Tests choose the sample count, which is what the budgets count and what the checks read back;
// the value of the samples plays no part in them.
SpeechCache::Audio clip(std::size_t samples, std::int16_t value = 1) {
    return std::make_shared<const PcmAudio>(
        PcmAudio{std::vector<std::int16_t>(samples, value), 48000});
}

std::string text(int i) {
    return "t" + std::to_string(i);
}

TEST(SpeechCache, PreparedSetKeepsOnlyItsOwnTextsAndDropsTheRestWhenReplaced) {
    SpeechCache cache;
    cache.setWanted({"a", "b"});
    cache.keepPrepared("a", clip(10));
    cache.keepPrepared("b", clip(10));
    cache.keepPrepared("x", clip(10));  // not of the set
    EXPECT_TRUE(cache.has("a"));
    EXPECT_FALSE(cache.has("x"));

    cache.setWanted({"b", "c"});
    EXPECT_FALSE(cache.has("a"));
    EXPECT_TRUE(cache.has("b"));
    // "b" belongs to both the old and the new set, so its clip outlives the change without being
    // handed in again.
    EXPECT_EQ(cache.find("b")->samples.size(), 10u);
}

TEST(SpeechCache, PreparedSetIsBoundedInTextsAndInSamples) {
    SpeechCache cache;
    std::vector<std::string> many;
    // The numbers run t0 to t17, then t0 and t1 once more. Repeats must not use up places, and the
    // set keeps the first sixteen distinct texts in order, so it ends at t15 and t16 is turned
    // away.
    for (int i = 0; i < 20; ++i) many.push_back(text(i % 18));  // 18 distinct, two repeated
    const auto& wanted = cache.setWanted(many);
    ASSERT_EQ(wanted.size(), SpeechCache::kMaxPreparedTexts);
    EXPECT_EQ(wanted.front(), text(0));
    EXPECT_EQ(wanted.back(), text(15));
    EXPECT_FALSE(cache.isWanted(text(16)));

    // Texts are kept while the budget allows; one that would overrun it is not.
    const std::size_t half = SpeechCache::kMaxPreparedSamples / 2;
    // Two halves fill the budget exactly, so a single further sample is too much. This needs
    // kMaxPreparedSamples to be even: with an odd limit one sample would be left and t2 would fit.
    cache.keepPrepared(text(0), clip(half));
    cache.keepPrepared(text(1), clip(half));
    cache.keepPrepared(text(2), clip(1));
    EXPECT_TRUE(cache.isPrepared(text(1)));
    EXPECT_FALSE(cache.isPrepared(text(2)));
    // Dropping a text gives its samples back to the budget.
    cache.setWanted({text(1), text(2)});
    // Leaving t0 out of the new set frees half the budget. The clip refused earlier was not
    // remembered, so t2 has to be handed in again.
    cache.keepPrepared(text(2), clip(1));
    EXPECT_TRUE(cache.isPrepared(text(2)));
}

TEST(SpeechCache, RecentUtterancesAreTheLastEightSpokenAndAFoundOneCountsAsSpokenAgain) {
    SpeechCache cache;
    for (int i = 0; i < 8; ++i) cache.keepSpoken(text(i), clip(1));
    // The eight places hold t0 to t7, and finding t0 moves it behind t7. The ninth text therefore
    // pushes out t1 instead of t0.
    ASSERT_TRUE(cache.find(text(0)));  // now the newest
    cache.keepSpoken(text(8), clip(1));
    EXPECT_TRUE(cache.has(text(0)));
    EXPECT_FALSE(cache.has(text(1))) << "the oldest goes";
    // Spoken again, a text is not kept twice.
    cache.keepSpoken(text(8), clip(2));
    // Before this line the eight are t2 to t7, t0 and t8, so t9 pushes out t2 alone. Had the
    // second t8 taken a place of its own, t3 would be gone as well.
    cache.keepSpoken(text(9), clip(1));
    EXPECT_TRUE(cache.has(text(3)));
    EXPECT_EQ(cache.find(text(8))->samples.size(), 2u);
}

TEST(SpeechCache, LongUtterancesAreNotKeptAsRecentButStillAsPrepared) {
    SpeechCache cache;
    cache.setWanted({"long"});
    // Both clips are one sample over the limit for recent texts. "long" is in the wanted set, so
    // keepSpoken still stores it as prepared; "other long" has nowhere to go.
    cache.keepSpoken("long", clip(SpeechCache::kMaxRecentSamples + 1));
    cache.keepSpoken("other long", clip(SpeechCache::kMaxRecentSamples + 1));
    EXPECT_TRUE(cache.has("long"));
    EXPECT_FALSE(cache.has("other long"));
    cache.keepSpoken("just fits", clip(SpeechCache::kMaxRecentSamples));
    EXPECT_TRUE(cache.has("just fits"));
}

TEST(SpeechCache, NumbersAreKeptByTheRateTheyAreSpokenAtAndDigits) {
    SpeechCache cache;
    cache.keepNumber({-3, "1"}, *clip(5));
    cache.keepNumber({-3, "1"}, *clip(9));  // the first stays
    cache.keepNumber({-3, "2"}, PcmAudio{{}, 48000});
    EXPECT_EQ(cache.number({-3, "1"})->samples.size(), 5u);
    EXPECT_FALSE(cache.number({-2, "1"}));
    EXPECT_FALSE(cache.hasNumber({-3, "2"})) << "an empty clip says nothing";

    // Beyond -10..10 a rate sounds as the nearest limit, so it shares that clip.
    cache.keepNumber({15, "4"}, *clip(4));
    // The rate is limited both when storing and when looking up: 15 is stored as 10, and 99 is
    // looked up as 10. Rate 9 is within the range and stays a key of its own.
    EXPECT_TRUE(cache.hasNumber({10, "4"}));
    EXPECT_EQ(cache.number({99, "4"})->samples.size(), 4u);
    EXPECT_FALSE(cache.hasNumber({9, "4"}));
}

TEST(SpeechCache, BeyondTheBoundTheNumberUsedLongestAgoGoes) {
    SpeechCache cache;
    // One number at rate -3 and kMaxNumbers - 1 at rate 0 fill the store exactly. Using the first
    // makes {0, "1"} the oldest, so that is the one the next new number replaces.
    cache.keepNumber({-3, "1"}, *clip(1));
    for (int i = 1; i < static_cast<int>(SpeechCache::kMaxNumbers); ++i) {
        cache.keepNumber({0, std::to_string(i)}, *clip(1));
    }
    ASSERT_TRUE(cache.number({-3, "1"}));  // used: now the newest
    cache.keepNumber({5, "9"}, *clip(1));
    EXPECT_TRUE(cache.hasNumber({-3, "1"}));
    EXPECT_FALSE(cache.hasNumber({0, "1"}));
    EXPECT_TRUE(cache.hasNumber({0, "2"}));
    EXPECT_TRUE(cache.hasNumber({5, "9"}));
}

}  // namespace
}  // namespace pokopon
