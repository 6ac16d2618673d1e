// Preparation ahead of need: its order, a new set, live speech going first, and the
// synthesizer kept loaded for the next utterance.

#include <algorithm>

#include "EngineTestKit.h"
#include "speech/Markup.h"

namespace pokopon::testing {
namespace {

using PreparationTest = ScriptedEngineTest;

// The syntheses that were given a text, with their rates, in the order of the script's records.
// Synthesizers loaded ahead have no text yet and are left out, as their timing would disturb the
// expected order.
std::vector<std::pair<std::string, int>> synthesized(const SynthesisScript& script) {
    std::vector<std::pair<std::string, int>> done;
    for (const auto& r : script.records()) {
        if (r.text) done.emplace_back(*r.text, r.rate);
    }
    return done;
}

TEST_F(PreparationTest, NumbersFirstThenTheTextsThenTheNumbersForASpeedStep) {
    engine_->prepare({ratePrefix(-3) + "1 ぞう", ratePrefix(-3) + "2 きりん"});
    ASSERT_TRUE(engine_->waitUntilIdle(kPatience));
    // The set's speed is -3, so the steps next to it are -4 and -2. Only the numbers are made at
    // those, which gives four syntheses at -3 and four more for the two numbers.
    const std::vector<std::pair<std::string, int>> expected = {
        {"1", -3}, {"2", -3}, {"ぞう", -3}, {"きりん", -3},
        {"1", -4}, {"1", -2}, {"2", -4},    {"2", -2}};
    EXPECT_EQ(synthesized(script_), expected);
    EXPECT_EQ(output_.plays(), 0) << "preparing must not speak";
    // Stops are events too, so preparing must not silence speech that is under way either.
    EXPECT_TRUE(output_.events().empty());
}

TEST_F(PreparationTest, NewSetKeepsSharedTextsCancelsAndDropsTheRest) {
    engine_->prepare({"ぞう", "きりん"});
    ASSERT_TRUE(engine_->waitUntilIdle(kPatience));
    // Held so that its synthesis is still running when the third set arrives without it.
    script_.hold("くま");
    engine_->prepare({"きりん", "くま"});
    ASSERT_TRUE(script_.waitForText("くま"));
    engine_->prepare({"きりん", "らいおん"});
    // Asked without waiting: by the time prepare() returns, the shared text is still kept and the
    // text dropped by the second set is gone.
    EXPECT_TRUE(engine_->isPrepared("きりん"));
    EXPECT_FALSE(engine_->isPrepared("ぞう"));
    EXPECT_TRUE(script_.waitUntil([](const auto& records) {
        return std::any_of(records.begin(), records.end(),
                           [](const auto& r) { return r.text == "くま" && r.cancelled; });
    })) << "the work on a text the set no longer holds stops";
    // The hold on くま is not released, so idle is reached only because the cancelled synthesis
    // ends.
    ASSERT_TRUE(engine_->waitUntilIdle(kPatience));
    EXPECT_TRUE(engine_->isPrepared("らいおん"));
    EXPECT_FALSE(engine_->isPrepared("くま"));
    EXPECT_EQ(script_.count("きりん"), 1u);
}

TEST_F(PreparationTest, LiveSpeechDoesNotWaitForPreparation) {
    std::vector<std::string> many;
    for (int i = 1; i <= 10; ++i) many.push_back("きょくの　ばんごう　" + std::to_string(i * 37));
    script_.hold(many.front());
    engine_->prepare(many);
    // The preparation must be stuck in its first text before live speech is asked for, or the test
    // would prove nothing.
    ASSERT_TRUE(script_.waitForText(many.front()));
    ASSERT_TRUE(say("はい")) << "spoken while the preparation is held";
    // The first text is still held, so the speech above was played with the preparation
    // unfinished.
    EXPECT_FALSE(engine_->isIdle());
    script_.releaseEverything();
    EXPECT_TRUE(engine_->waitUntilIdle(kPatience));
}

TEST_F(PreparationTest, TheNextUtteranceTakesTheSynthesizerLoadedAfterTheLast) {
    ASSERT_TRUE(say(ratePrefix(2) + "いち"));
    // Record 0 spoke いち; record 1 is loaded and still has no text. Without this wait the second
    // utterance could come before the loading.
    ASSERT_TRUE(script_.waitUntil([](const auto& records) {
        return records.size() == 2 && !records[1].text;
    })) << "one loaded for the rate just spoken";
    EXPECT_EQ(script_.loadedRates(), std::vector<int>{2});
    ASSERT_TRUE(say(ratePrefix(2) + "に"));
    const auto records = script_.records();
    // At least two, as another may be loaded after に has been spoken.
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[1].text, "に") << "the loaded one spoke";
}

TEST_F(PreparationTest, ALoadedSynthesizerAtAnotherRateIsNotUsed) {
    ASSERT_TRUE(say(ratePrefix(2) + "いち"));
    ASSERT_TRUE(script_.waitUntil([](const auto& records) { return records.size() == 2; }));
    ASSERT_TRUE(say(ratePrefix(-5) + "に"));
    const auto records = script_.records();
    ASSERT_GE(records.size(), 3u);
    // Record 1 stays without a text, and に gets a record of its own, number 2, at its own rate.
    EXPECT_FALSE(records[1].text) << "loaded at rate 2, not for rate -5";
    EXPECT_EQ(records[2].text, "に");
    EXPECT_EQ(records[2].rate, -5);
}

TEST_F(PreparationTest, SynthesisInTheBackgroundHasOneLoadedForLiveSpeech) {
    script_.hold("ぞう");
    engine_->prepare({ratePrefix(3) + "ぞう"});
    ASSERT_TRUE(script_.waitForText("ぞう"));
    // While ぞう is held its own record has a text, so a record at rate 3 without one must be a
    // second synthesizer, loaded and waiting.
    EXPECT_TRUE(script_.waitUntil([](const auto& records) {
        return std::any_of(records.begin(), records.end(),
                           [](const auto& r) { return !r.text && r.rate == 3; });
    })) << "live speech most likely reads a prepared text next, at its rate";
    script_.releaseEverything();
}

}  // namespace
}  // namespace pokopon::testing
