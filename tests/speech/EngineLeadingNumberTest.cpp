// An announcement that starts with a number ("3 きつね") is heard from the number's kept
// clip while its name is synthesized.

#include <algorithm>

#include "EngineTestKit.h"
#include "speech/Markup.h"

namespace pokopon::testing {
namespace {

using LeadingNumberTest = ScriptedEngineTest;

TEST_F(LeadingNumberTest, NumberIsHeardWhileTheNameIsSynthesizedAndTheRestFollowsIt) {
    // As after a folder change: the panel's numbers have been spoken before, the names not.
    const std::string prefix = ratePrefix(-2);
    engine_->prepare({prefix + "1 ぞう"});
    ASSERT_TRUE(engine_->waitUntilIdle(kPatience));
    const auto before = say(prefix + "1 ぞう");
    ASSERT_TRUE(before);

    const std::string name = "ことりさん、こんにちは";
    const auto numbersSynthesized = script_.count("1");
    script_.hold(name);
    const std::string fresh = prefix + "1 " + name;
    engine_->speak(fresh);
    const auto number = output_.waitForPlay(1);
    ASSERT_TRUE(number) << "heard while the name is held";
    EXPECT_TRUE(number->firstPart);
    EXPECT_EQ(script_.count("1"), numbersSynthesized) << "from the clip kept while preparing";
    script_.release(name);
    const auto rest = output_.waitForPlay(2);
    ASSERT_TRUE(rest);
    EXPECT_FALSE(rest->firstPart);

    // The number with its pause, exactly as it starts the other announcement.
    ASSERT_LT(number->samples.size(), before->samples.size());
    EXPECT_TRUE(
        std::equal(number->samples.begin(), number->samples.end(), before->samples.begin()));
    EXPECT_TRUE(std::all_of(number->samples.end() - 4800, number->samples.end(),
                            [](std::int16_t v) { return v == 0; }))
        << "the number ends in a pause";
    // The rest follows as the number ends, not over it (it was ready at once).
    EXPECT_GT(rest->at - number->at,
              std::chrono::duration<double>(seconds(*number)) - std::chrono::milliseconds(40));

    // Asked again, the whole is played at once, and it is what was heard in two parts.
    const auto again = say(fresh);
    ASSERT_TRUE(again);
    auto heard = number->samples;
    heard.insert(heard.end(), rest->samples.begin(), rest->samples.end());
    EXPECT_EQ(again->samples, heard);
    EXPECT_EQ(script_.count(name), 1u);
}

TEST_F(LeadingNumberTest, PreparationKeepsEveryNumberBeforeTheFirstText) {
    // After a speed change the panel is prepared again; a new name on the last button must
    // not wait for the preparation of the five before it.
    const std::string prefix = ratePrefix(4);
    const std::vector<std::string> panel = {prefix + "1 ぞう",   prefix + "2 きりん",
                                            prefix + "3 さる",   prefix + "4 くま",
                                            prefix + "5 たぬき", prefix + "6 ねこ"};
    script_.hold("ぞう");
    script_.hold("らいおん");
    engine_->prepare(panel);
    ASSERT_TRUE(script_.waitForText("ぞう"));
    engine_->speak(prefix + "6 らいおん");
    const auto number = output_.waitForPlay(0);
    ASSERT_TRUE(number) << "heard while the first name is still being prepared";
    EXPECT_TRUE(number->firstPart) << "only the number";
    EXPECT_EQ(script_.count("6"), 1u);
    script_.releaseEverything();
}

TEST_F(LeadingNumberTest, FirstAnnouncementAfterASpeedStepStartsFromAKeptNumber) {
    // The panel at the reading speed -3; the child then picks ゆっくり or はやく, and the first
    // button announced at the new speed has a name never spoken.
    const std::vector<std::string> panel = {ratePrefix(-3) + "1 ぞう", ratePrefix(-3) + "2 きりん",
                                            ratePrefix(-3) + "3 さる"};
    engine_->prepare(panel);
    ASSERT_TRUE(engine_->waitUntilIdle(kPatience));
    script_.hold("らいおん");
    for (int speed : {-4, -2}) {
        SCOPED_TRACE(speed);
        const int before = output_.plays();
        engine_->speak(ratePrefix(speed) + "3 らいおん");
        const auto number = output_.waitForPlay(before);
        ASSERT_TRUE(number) << "heard while the name is held";
        EXPECT_TRUE(number->firstPart) << "only the number";
        EXPECT_EQ(script_.count("3"), 3u) << "kept at the speeds next to the set's";
        script_.release("らいおん");
        ASSERT_TRUE(output_.waitForPlay(before + 1)) << "then the name";
        script_.hold("らいおん");
    }
}

TEST_F(LeadingNumberTest, NumberNotKeptIsSynthesizedOnItsOwnAndKept) {
    script_.hold("きつね");
    engine_->speak("7 きつね");
    const auto number = output_.waitForPlay(0);
    ASSERT_TRUE(number) << "the number goes ahead of the name";
    script_.release("きつね");
    ASSERT_TRUE(output_.waitForPlay(1));
    script_.hold("うさぎ");
    const auto again = say("7 うさぎ");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->samples, number->samples);
    EXPECT_EQ(script_.count("7"), 1u);
    script_.releaseEverything();
}

// The number may begin to sound late (the device still opening after a quiet spell): the
// rest waits for the output to have played it, by the output's own account, and does not
// cut it short on an estimate made when it was handed over.
TEST_F(LeadingNumberTest, TheRestWaitsUntilTheOutputHasPlayedTheNumber) {
    const std::string prefix = ratePrefix(0);
    engine_->prepare({prefix + "2 きりん"});
    ASSERT_TRUE(engine_->waitUntilIdle(kPatience));
    output_.setFirstPart(RecordingOutput::FirstPart::NotStarted);
    engine_->speak(prefix + "2 うさぎさん");
    const auto number = output_.waitForPlay(0);
    ASSERT_TRUE(number);
    ASSERT_TRUE(number->firstPart);
    // Asked again and again while it has not begun, and still only the number was given.
    ASSERT_TRUE(output_.waitForFirstPartAsks(5));
    EXPECT_EQ(output_.plays(), 1);

    output_.setFirstPart(RecordingOutput::FirstPart::Over);
    const auto rest = output_.waitForPlay(1);
    ASSERT_TRUE(rest) << "the rest follows once the number has been heard";
    EXPECT_FALSE(rest->firstPart);
}

}  // namespace
}  // namespace pokopon::testing
