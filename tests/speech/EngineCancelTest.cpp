// A newer utterance cancels the older ones: nothing older reaches the output, and what was
// being synthesized for it is stopped.

#include "EngineTestKit.h"
#include "speech/Markup.h"

namespace pokopon::testing {
namespace {

using CancelTest = ScriptedEngineTest;

bool cancelledWith(const SynthesisScript& script, const std::string& text) {
    for (const auto& r : script.records()) {
        if (r.text == text && r.cancelled) return true;
    }
    return false;
}

TEST_F(CancelTest, OnlyTheNewestUtteranceIsHeard) {
    const std::string last = "さん";
    const auto expected = reference(last);
    ASSERT_FALSE(expected.empty());
    script_.holdEverything();

    // Back to back, then while the second is being synthesized.
    engine_->speak("きょうは　とても　いい　てんき　ですね。こうえんに　いきましょう。");
    engine_->speak("いち");
    ASSERT_TRUE(script_.waitForText("いち"));
    engine_->speak(last);
    EXPECT_TRUE(cancelledWith(script_, "いち"));
    script_.releaseEverything();
    ASSERT_TRUE(output_.waitForPlay(0));

    const auto plays = playsSettled();
    ASSERT_EQ(plays.size(), 1u) << "an older utterance reached the output";
    EXPECT_EQ(plays.front().samples, expected);
    EXPECT_EQ(log_.with("could not"), std::vector<std::string>{})
        << "a cut-off synthesis is no failure";
}

TEST_F(CancelTest, NewerUtteranceCutsOffTheRestOfANumberedOne) {
    const std::string rest = "きょうは　とても　いい　てんき　ですね。こうえんに　いきましょう。";
    script_.hold(rest);
    engine_->speak(ratePrefix(-10) + "2 " + rest);
    const auto number = output_.waitForPlay(0);
    ASSERT_TRUE(number) << "the number, while the rest is synthesized";
    EXPECT_TRUE(number->firstPart);

    const auto expected = reference("さん");
    engine_->speak("さん");
    EXPECT_TRUE(cancelledWith(script_, rest));
    script_.release(rest);
    ASSERT_TRUE(output_.waitForPlay(1));
    const auto plays = playsSettled();
    ASSERT_EQ(plays.size(), 2u) << "the number, then the newer utterance; never the rest";
    EXPECT_EQ(plays.back().samples, expected);
}

TEST_F(CancelTest, DestructionCancelsEverySynthesisAndWaitsForNone) {
    script_.holdEverything();
    engine_->prepare({"あかいろ", "あおいろ", "きいろ"});
    const std::string live = "きょうは　とても　いい　てんき　ですね。こうえんに　いきましょう。";
    engine_->speak(live);
    ASSERT_TRUE(script_.waitForText("あかいろ"));
    ASSERT_TRUE(script_.waitForText(live));
    // Held syntheses never end by themselves: that the engine goes at all shows that it
    // cancels them rather than waiting.
    engine_.reset();
    for (const auto& r : script_.records()) {
        EXPECT_TRUE(r.destroyed) << "a synthesizer left running";
        if (r.text) {
            EXPECT_TRUE(r.cancelled) << *r.text;
        }
    }
}

}  // namespace
}  // namespace pokopon::testing
