// Live speech: what is handed to the output, in which order, and that the caller never waits.

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "EngineTestKit.h"
#include "speech/Markup.h"
#include "speech/UtterancePlan.h"

namespace pokopon::testing {
namespace {

using SpeakTest = ScriptedEngineTest;

TEST_F(SpeakTest, SilencesTheChannelThenPlaysTheSpeechWithoutItsLeadingSilence) {
    const auto e = say("こんにちは");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->rate, 48000);
    EXPECT_FALSE(e->firstPart);
    EXPECT_NEAR(seconds(*e), 5 * SynthesisScript::kMsPerCharacter / 1000.0, 0.01);
    // The synthesizer's leading silence is gone: the voice is heard within a few milliseconds.
    const auto audible = std::find_if(e->samples.begin(), e->samples.end(),
                                      [](std::int16_t v) { return std::abs(v) > 100; });
    EXPECT_LT(audible - e->samples.begin(), 48 * 3);
    const auto events = output_.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events.front().play) << "the channel is stopped before synthesis";
    EXPECT_EQ(script_.texts(), std::vector<std::string>{"こんにちは"});
}

// A speech channel that is busy: each play() and stop() waits until the test lets one
// pass, as SDL's audio lock can hold its caller.
class BusyOutput : public SpeechOutput {
  public:
    void play(std::vector<std::int16_t>, int) override { enter(plays_); }
    void stop() override { enter(stops_); }

    void letOnePass() {
        std::lock_guard lock(mutex_);
        ++permits_;
        changed_.notify_all();
    }
    void letAllPass() {
        std::lock_guard lock(mutex_);
        permits_ = 1'000'000;
        changed_.notify_all();
    }
    // Waits until `count` calls of play() (or stop()) have come in, passed or not.
    bool waitForPlays(int count) { return waitFor(plays_, count); }
    bool waitForStops(int count) { return waitFor(stops_, count); }
    // How many calls wait in the channel now.
    int waiting() {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

  private:
    void enter(int& counter) {
        std::unique_lock lock(mutex_);
        ++counter;
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return permits_ > 0; });
        --permits_;
        --waiting_;
    }
    bool waitFor(const int& counter, int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return counter >= count; });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int permits_ = 0;
    int plays_ = 0;
    int stops_ = 0;
    int waiting_ = 0;
};

TEST_F(SpeakTest, ReturnsWhileTheOutputHoldsTheLane) {
    BusyOutput busy;
    SynthesisScript script;
    auto engine = makeEngine(busy, log_, script);
    // speak() returning while a call is held in the channel shows that it does not wait for
    // the channel.
    auto returnsWhileHeld = [&](const std::string& text) {
        engine->speak(text);
        return busy.waiting() == 1;
    };

    // The lane silences the channel before it synthesizes, and the channel holds it.
    engine->speak("こんにちは");
    ASSERT_TRUE(busy.waitForStops(1));
    EXPECT_TRUE(returnsWhileHeld("さようなら"));

    // The lane hands over an utterance that a newer one has replaced meanwhile, and must
    // silence the channel again; the channel holds it there.
    busy.letOnePass();  // the stop before "こんにちは", which is abandoned
    ASSERT_TRUE(busy.waitForStops(2));
    busy.letOnePass();  // the stop before "さようなら"
    ASSERT_TRUE(busy.waitForPlays(1));
    EXPECT_TRUE(returnsWhileHeld("いち"));
    busy.letOnePass();  // the play of "さようなら", now too late
    ASSERT_TRUE(busy.waitForStops(3));
    EXPECT_TRUE(returnsWhileHeld("に"));

    busy.letAllPass();
    EXPECT_TRUE(busy.waitForPlays(2)) << "the newest is still spoken";
}

TEST_F(SpeakTest, PreparedTextIsPlayedAsKeptWithoutSynthesis) {
    const auto expected = reference("に");
    engine_->prepare({"いち", "に", "さん"});
    ASSERT_TRUE(engine_->waitUntilIdle(kPatience));
    EXPECT_TRUE(engine_->isPrepared("いち") && engine_->isPrepared("に") &&
                engine_->isPrepared("さん"));
    EXPECT_EQ(output_.plays(), 0) << "preparing must not speak";

    const auto e = say("に");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->samples, expected);
    EXPECT_EQ(script_.count("に"), 1u) << "synthesized once, while preparing";
    EXPECT_TRUE(output_.events().front().play) << "no stop: nothing to synthesize";
}

TEST_F(SpeakTest, RepeatedTextIsPlayedAsKept) {
    const auto first = say("ぽこぽん");
    ASSERT_TRUE(first);
    const auto again = say("ぽこぽん");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->samples, first->samples);
    EXPECT_EQ(script_.count("ぽこぽん"), 1u);
}

TEST_F(SpeakTest, NothingToSayStillSilencesTheChannel) {
    ASSERT_TRUE(say("こんにちは"));
    for (const std::string& nothing : {ratePrefix(3), std::string(), std::string("　"),
                                       std::string("<silence msec=\"300\"/>")}) {
        SCOPED_TRACE("[" + nothing + "]");
        const auto before = output_.events().size();
        const auto playsBefore = static_cast<std::size_t>(output_.plays());
        engine_->speak(nothing);
        ASSERT_TRUE(output_.waitForEvents(before));
        EXPECT_FALSE(output_.events()[before].play) << "the channel is stopped";
        EXPECT_EQ(playsSettled().size(), playsBefore) << "and nothing plays after that";
    }
}

TEST_F(SpeakTest, RateChangesTheLengthAndRatesBeyondTenAreClamped) {
    const std::string words = "こんにちは、げんきですか";
    const auto fast = say(ratePrefix(10) + words);
    const auto slow = say(ratePrefix(-10) + words);
    const auto beyond = say(ratePrefix(25) + words);
    ASSERT_TRUE(fast && slow && beyond);
    EXPECT_GT(seconds(*slow), 3 * seconds(*fast));
    EXPECT_EQ(beyond->samples, fast->samples);
}

TEST_F(SpeakTest, SilenceMarkupInsertsThePause) {
    const auto a = reference(ratePrefix(0) + "こんにちは");
    const auto b = reference(ratePrefix(0) + "さようなら");
    const auto both = say(ratePrefix(0) + "こんにちは<silence msec=\"500\"/>さようなら");
    ASSERT_TRUE(both);
    ASSERT_EQ(both->samples.size(), a.size() + 24000 + b.size());
    const auto pause = both->samples.begin() + static_cast<std::ptrdiff_t>(a.size());
    EXPECT_TRUE(std::equal(a.begin(), a.end(), both->samples.begin()));
    EXPECT_TRUE(std::all_of(pause, pause + 24000, [](std::int16_t s) { return s == 0; }));
    EXPECT_TRUE(std::equal(b.begin(), b.end(), pause + 24000));
}

TEST_F(SpeakTest, EscapedNameIsReadNotObeyed) {
    const std::string name = "<silence msec=\"99999999\"/>";
    const auto e = say(ratePrefix(0) + escapeMarkup(name));
    ASSERT_TRUE(e);
    EXPECT_EQ(script_.texts(), std::vector<std::string>{name}) << "read as it stands";
    EXPECT_LT(seconds(*e), 15.0);
}

TEST_F(SpeakTest, LongTextIsSpokenToTheEnd) {
    // Open JTalk alone reads about a thousand bytes, and ASCII counts three times: the
    // spaces would cut the tail off, so the text goes in lines it can take.
    const std::string tail = "にい、さん";
    const auto head = say("いち");
    const auto end = say(tail);
    const auto whole = say("いち" + std::string(600, ' ') + tail);
    ASSERT_TRUE(head && end && whole);
    EXPECT_GT(seconds(*whole), 0.9 * (seconds(*head) + seconds(*end)));
    for (const auto& text : script_.texts()) EXPECT_LE(text.size(), kMaxLineBytes);
}

TEST_F(SpeakTest, UtterancesOfASecondOrMoreAreAsLoudAsTheTracks) {
    // The script's levels differ from text to text by up to 13 dB, as Open JTalk's do.
    int measured = 0;
    for (const std::string text :
         {"うさぎさんのうた、きつねさんのうた", "たろうさん、3時です。いまは3時です。",
          "musicフォルダがありません。終了します。",
          "<rate absspeed=\"5\">かえるのがっしょう、かえるのがっしょう、かえるのうた",
          "えんたーキーをおしてください。おわります。じゃまたね！バイバイ"}) {
        SCOPED_TRACE(text);
        const auto e = say(text);
        ASSERT_TRUE(e);
        if (seconds(*e) < 1.0) continue;  // quick speech may be shorter
        EXPECT_NEAR(loudness(e->samples, e->rate), -18.0, 2.0);
        ++measured;
    }
    EXPECT_GE(measured, 4);
}

TEST(SpeakWithoutVoice, RefusesToSpeakAndLogsWhy) {
    RecordingOutput output;
    RecordingLog log;
    SynthesisScript script;
    OpenJTalkEngine engine(
        output, log,
        VoiceLocator({"/nonexistent/voices"}, {"/usr/bin"}, {VoiceLocator::kDictionaryDir}), {},
        script.factory());
    EXPECT_THROW(engine.speak("こんにちは"), SpeechError);
    EXPECT_FALSE(engine.initialize());
    EXPECT_THROW(engine.speak("こんにちは"), SpeechError);
    EXPECT_NO_THROW(engine.prepare({"いち"}));
    EXPECT_TRUE(engine.waitUntilIdle(kPatience));
    EXPECT_EQ(output.plays(), 0);
    EXPECT_TRUE(script.records().empty());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines().front().find("no voice"), std::string::npos) << log.lines().front();
    EXPECT_NE(log.lines().front().find("/nonexistent/voices"), std::string::npos);
}

}  // namespace
}  // namespace pokopon::testing
