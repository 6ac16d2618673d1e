#include "speech/OpenJTalkEngine.h"

#include <ebur128.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/Log.h"
#include "core/SpeechOutput.h"
#include "speech/Markup.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace pokopon {
namespace {

// Records what the engine hands over, as the speech channel would hear it.
class RecordingOutput : public SpeechOutput {
  public:
    struct Event {
        bool play = false;
        std::vector<std::int16_t> samples;
        int rate = 0;
        Clock::time_point at;
    };

    void play(std::vector<std::int16_t> samples, int sampleRate) override {
        std::lock_guard lock(mutex_);
        events_.push_back({true, std::move(samples), sampleRate, Clock::now()});
        ++plays_;
        changed_.notify_all();
    }
    void stop() override {
        std::lock_guard lock(mutex_);
        events_.push_back({false, {}, 0, Clock::now()});
        changed_.notify_all();
    }

    // The next play after `count` plays, or nullopt after the timeout.
    std::optional<Event> waitForPlay(int count, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, timeout, [&] { return plays_ > count; })) return std::nullopt;
        int seen = 0;
        for (const auto& e : events_) {
            if (e.play && seen++ == count) return e;
        }
        return std::nullopt;
    }
    int plays() const {
        std::lock_guard lock(mutex_);
        return plays_;
    }
    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
    int plays_ = 0;
};

// The voice that ships with the program, straight from the source tree, so the result does
// not depend on what else is installed on the machine.
VoiceLocator shippedVoice() {
    return VoiceLocator({POKOPON_SHIPPED_VOICE_DIR},
                        VoiceLocator::standardProgramDirs(processEnvironment()),
                        {VoiceLocator::kDictionaryDir});
}

Log& quiet() {
    static NullLog log;
    return log;
}

// Keeps every line, for tests that read what a parent would find in the journal.
class RecordingLog : public Log {
  public:
    void line(std::string_view text) override {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(text);
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }
    // The lines that contain `part`.
    std::vector<std::string> with(const std::string& part) const {
        std::vector<std::string> found;
        for (const auto& l : lines()) {
            if (l.find(part) != std::string::npos) found.push_back(l);
        }
        return found;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A speech channel that is busy: play() and stop() each wait until the test lets one pass,
// as SDL's audio lock can hold its caller, but never longer than two seconds.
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

  private:
    void enter(int& counter) {
        std::unique_lock lock(mutex_);
        ++counter;
        changed_.notify_all();
        changed_.wait_for(lock, 2s, [&] { return permits_ > 0; });
        if (permits_ > 0) --permits_;
    }
    bool waitFor(const int& counter, int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return counter >= count; });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int permits_ = 0;
    int plays_ = 0;
    int stops_ = 0;
};

double seconds(const RecordingOutput::Event& e) {
    return static_cast<double>(e.samples.size()) / e.rate;
}

double rms(const std::vector<std::int16_t>& samples) {
    double sum = 0;
    for (auto s : samples) sum += static_cast<double>(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

template <typename Predicate>
bool eventually(Predicate p, std::chrono::milliseconds timeout = 15s) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (p()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return p();
}

// The real open_jtalk with the shipped voice.
class OpenJTalkEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Temporary files go here, so that leftovers can be seen.
        ::setenv("XDG_RUNTIME_DIR", runtime_.str().c_str(), 1);
        engine_ = makeEngine(output_, log_);
        ASSERT_TRUE(engine_->initialize())
            << "Open JTalk or its dictionary is missing, or no voice under "
            << POKOPON_SHIPPED_VOICE_DIR << " (scripts/install-deps installs the first two)";
    }

    static std::unique_ptr<OpenJTalkEngine> makeEngine(SpeechOutput& out, Log& log = quiet()) {
        return std::make_unique<OpenJTalkEngine>(out, log, shippedVoice());
    }

    // What a fresh engine says for this text.
    static std::vector<std::int16_t> reference(const std::string& text) {
        RecordingOutput out;
        auto engine = makeEngine(out);
        EXPECT_TRUE(engine->initialize());
        engine->speak(text);
        auto e = out.waitForPlay(0);
        EXPECT_TRUE(e) << text;
        return e ? e->samples : std::vector<std::int16_t>{};
    }

    std::optional<RecordingOutput::Event> say(const std::string& text) {
        const int before = output_.plays();
        engine_->speak(text);
        return output_.waitForPlay(before);
    }

    testing::TempDir runtime_;
    RecordingOutput output_;
    RecordingLog log_;
    std::unique_ptr<OpenJTalkEngine> engine_;
};

TEST_F(OpenJTalkEngineTest, SpeaksJapaneseAudiblyWithoutBlockingTheCaller) {
    const auto start = Clock::now();
    engine_->speak("こんにちは");
    const auto returned = Clock::now() - start;
    EXPECT_LT(returned, 20ms);

    auto e = output_.waitForPlay(0);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->rate, 48000);
    EXPECT_GT(seconds(*e), 0.4);
    EXPECT_LT(seconds(*e), 3.0);
    EXPECT_GT(rms(e->samples), 300.0);
    // Open JTalk's leading silence is gone: the voice is heard within a few milliseconds.
    const auto audible = std::find_if(e->samples.begin(), e->samples.end(),
                                      [](std::int16_t v) { return std::abs(v) > 100; });
    EXPECT_LT(audible - e->samples.begin(), 48 * 3);
    const auto events = output_.events();
    EXPECT_FALSE(events.front().play) << "the channel is stopped before synthesis";
}

TEST_F(OpenJTalkEngineTest, OnlyTheNewestUtteranceIsHeard) {
    const std::string last = "さん";
    const auto expected = reference(last);
    ASSERT_FALSE(expected.empty());

    // Back to back, then while the first is being synthesized.
    engine_->speak("きょうは　とても　いい　てんき　ですね。こうえんに　いきましょう。");
    engine_->speak("いち");
    std::this_thread::sleep_for(60ms);
    engine_->speak(last);

    ASSERT_TRUE(eventually([&] { return output_.plays() > 0; }));
    std::this_thread::sleep_for(1500ms);  // anything late would have arrived by now
    const auto events = output_.events();
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(events.back().play);
    EXPECT_EQ(events.back().samples, expected);
    for (const auto& e : events) {
        if (e.play) {
            EXPECT_EQ(e.samples, expected) << "an older utterance reached the output";
        }
    }
    EXPECT_EQ(log_.with("could not"), std::vector<std::string>{})
        << "a cut-off synthesis is no failure";
}

TEST_F(OpenJTalkEngineTest, SpeakReturnsAtOnceWhileTheOutputIsBusy) {
    BusyOutput busy;
    auto engine = makeEngine(busy);
    ASSERT_TRUE(engine->initialize());
    auto quick = [&](const std::string& text) {
        const auto start = Clock::now();
        engine->speak(text);
        return Clock::now() - start < 100ms;
    };

    // The worker silences the channel before it synthesizes, and the channel holds it.
    engine->speak("こんにちは");
    ASSERT_TRUE(busy.waitForStops(1));
    EXPECT_TRUE(quick("さようなら"));

    // The worker hands over an utterance that a newer one has replaced meanwhile, and must
    // silence the channel again; the channel holds it there.
    busy.letOnePass();  // the stop before "こんにちは", which is abandoned
    ASSERT_TRUE(busy.waitForStops(2));
    busy.letOnePass();  // the stop before "さようなら"
    ASSERT_TRUE(busy.waitForPlays(1));
    EXPECT_TRUE(quick("いち"));
    busy.letOnePass();  // the play of "さようなら", now too late
    ASSERT_TRUE(busy.waitForStops(3));
    EXPECT_TRUE(quick("に"));

    busy.letAllPass();
    EXPECT_TRUE(busy.waitForPlays(2)) << "the newest is still spoken";
}

TEST_F(OpenJTalkEngineTest, PreparedTextIsHandedOverAtOnceAndSoundsTheSame) {
    const auto expected = reference("に");
    engine_->prepare({"いち", "に", "さん"});
    ASSERT_TRUE(eventually([&] {
        return engine_->isPrepared("いち") && engine_->isPrepared("に") &&
               engine_->isPrepared("さん");
    }));
    EXPECT_EQ(output_.plays(), 0) << "preparing must not speak";

    const auto start = Clock::now();
    engine_->speak("に");
    auto e = output_.waitForPlay(0);
    ASSERT_TRUE(e);
    EXPECT_LT(e->at - start, 50ms);
    EXPECT_EQ(e->samples, expected);
}

TEST_F(OpenJTalkEngineTest, LeadingNumberIsHeardAtOnceWhileTheNameIsSynthesized) {
    // As after a folder change: the panel's numbers have been spoken before, the names not.
    const std::string prefix = ratePrefix(-2);
    engine_->prepare({prefix + "1 ぞう"});
    ASSERT_TRUE(eventually([&] { return engine_->isPrepared(prefix + "1 ぞう"); }));
    const auto before = say(prefix + "1 ぞう");
    ASSERT_TRUE(before);

    const std::string fresh = prefix + "1 ことりさん、こんにちは";
    const auto start = Clock::now();
    engine_->speak(fresh);
    const auto number = output_.waitForPlay(1);
    const auto rest = output_.waitForPlay(2);
    ASSERT_TRUE(number && rest);
    EXPECT_LT(number->at - start, 50ms);
    // The number with its pause, exactly as it starts the other announcement.
    ASSERT_LT(number->samples.size(), before->samples.size());
    EXPECT_TRUE(
        std::equal(number->samples.begin(), number->samples.end(), before->samples.begin()));
    EXPECT_TRUE(std::all_of(number->samples.end() - 4800, number->samples.end(),
                            [](std::int16_t v) { return v == 0; }))
        << "the number ends in a pause";
    // The rest follows as the number ends, not over it.
    EXPECT_GT(rest->at - number->at, std::chrono::duration<double>(seconds(*number)) - 40ms);
    EXPECT_GT(rms(rest->samples), 300.0);

    // Asked again, the whole is played at once, and it is what was heard in two parts.
    const auto again = say(fresh);
    ASSERT_TRUE(again);
    auto heard = number->samples;
    heard.insert(heard.end(), rest->samples.begin(), rest->samples.end());
    EXPECT_EQ(again->samples, heard);
}

TEST_F(OpenJTalkEngineTest, PreparationKeepsEveryNumberBeforeTheFirstAnnouncement) {
    // After a speed change the panel is prepared again; a new name on the last button must
    // not wait for the preparation of the eight before it.
    const std::string prefix = ratePrefix(4);
    const std::vector<std::string> panel = {prefix + "1 ぞう",   prefix + "2 きりん",
                                            prefix + "3 さる",   prefix + "4 くま",
                                            prefix + "5 たぬき", prefix + "6 ねこ"};
    engine_->prepare(panel);
    ASSERT_TRUE(eventually([&] { return engine_->isPrepared(panel.front()); }));
    const auto start = Clock::now();
    engine_->speak(prefix + "6 らいおん");
    const auto number = output_.waitForPlay(0);
    ASSERT_TRUE(number);
    EXPECT_LT(number->at - start, 50ms);
    EXPECT_LT(seconds(*number), 1.0) << "only the number";
}

TEST_F(OpenJTalkEngineTest, FirstAnnouncementAfterASpeedStepStartsAtOnce) {
    // The panel at the reading speed -3; the child then picks ゆっくり or はやく, and the first
    // button announced at the new speed has a name never spoken.
    const std::vector<std::string> panel = {ratePrefix(-3) + "1 ぞう", ratePrefix(-3) + "2 きりん",
                                            ratePrefix(-3) + "3 さる"};
    engine_->prepare(panel);
    ASSERT_TRUE(eventually([&] { return engine_->isIdle(); }, 30s));
    for (int speed : {-4, -2}) {
        SCOPED_TRACE(speed);
        const int before = output_.plays();
        const auto start = Clock::now();
        engine_->speak(ratePrefix(speed) + "3 らいおん");
        const auto number = output_.waitForPlay(before);
        ASSERT_TRUE(number);
        EXPECT_LT(number->at - start, 50ms);
        EXPECT_LT(seconds(*number), 1.0) << "only the number";
        ASSERT_TRUE(output_.waitForPlay(before + 1)) << "then the name";
    }
}

TEST_F(OpenJTalkEngineTest, TheNextRunSpeaksWhatThisOneSynthesizedFromDisk) {
    testing::TempDir cache;
    const std::vector<std::string> panel = {ratePrefix(-3) + "1 ぞう", ratePrefix(-3) + "2 きりん"};
    std::vector<std::int16_t> heard;
    {
        RecordingOutput out;
        OpenJTalkEngine run(out, quiet(), shippedVoice(), cache.path());
        ASSERT_TRUE(run.initialize());
        run.prepare(panel);
        ASSERT_TRUE(eventually([&] { return run.isIdle(); }, 30s));
        run.speak(panel[0]);
        const auto e = out.waitForPlay(0);
        ASSERT_TRUE(e);
        heard = e->samples;
        // The last words, and the run ends at once.
        run.speak("またね");
        ASSERT_TRUE(out.waitForPlay(1));
    }
    RecordingOutput out;
    RecordingLog log;
    OpenJTalkEngine next(out, log, shippedVoice(), cache.path());
    ASSERT_TRUE(next.initialize());
    next.prepare(panel);
    const auto start = Clock::now();
    next.speak(panel[0]);
    const auto e = out.waitForPlay(0);
    ASSERT_TRUE(e);
    EXPECT_LT(e->at - start, 50ms);
    EXPECT_EQ(e->samples, heard);
    EXPECT_TRUE(out.events().front().play) << "played as kept, without stopping to synthesize";
    std::this_thread::sleep_for(100ms);  // handed over: a stop now would be for synthesis
    next.speak("またね");
    ASSERT_TRUE(out.waitForPlay(1));
    for (const auto& event : out.events()) EXPECT_TRUE(event.play) << "synthesized again";
    EXPECT_EQ(log.with("could not"), std::vector<std::string>{});
}

TEST_F(OpenJTalkEngineTest, SpeechThatCannotBeKeptOnDiskIsStillSpokenAndLoggedOnce) {
    const auto blocked = runtime_.file("not-a-folder") / "speech";
    RecordingOutput out;
    RecordingLog log;
    OpenJTalkEngine engine(out, log, shippedVoice(), blocked);
    ASSERT_TRUE(engine.initialize());
    for (const std::string text : {"いち", "に", "さん"}) {
        const int before = out.plays();
        engine.speak(text);
        ASSERT_TRUE(out.waitForPlay(before)) << text;
    }
    ASSERT_TRUE(eventually([&] { return engine.isIdle(); }));
    const auto lines = log.with("disk");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(blocked.string()), std::string::npos) << lines[0];
}

TEST_F(OpenJTalkEngineTest, NewerUtteranceCutsOffTheRestOfANumberedOne) {
    engine_->speak(ratePrefix(-10) +
                   "2 きょうは　とても　いい　てんき　ですね。こうえんに　いきましょう。");
    ASSERT_TRUE(output_.waitForPlay(0)) << "the number";
    const auto expected = reference("さん");
    engine_->speak("さん");
    ASSERT_TRUE(eventually([&] { return output_.plays() > 1; }));
    std::this_thread::sleep_for(2500ms);  // the long rest would have arrived by now
    const auto events = output_.events();
    EXPECT_EQ(output_.plays(), 2);
    EXPECT_TRUE(events.back().play);
    EXPECT_EQ(events.back().samples, expected);
}

TEST_F(OpenJTalkEngineTest, NewPreparationKeepsSharedTextsAndDropsTheRest) {
    engine_->prepare({"ぞう", "きりん"});
    ASSERT_TRUE(
        eventually([&] { return engine_->isPrepared("ぞう") && engine_->isPrepared("きりん"); }));
    engine_->prepare({"きりん", "らいおん"});
    EXPECT_TRUE(engine_->isPrepared("きりん"));
    EXPECT_FALSE(engine_->isPrepared("ぞう"));
    EXPECT_TRUE(eventually([&] { return engine_->isPrepared("らいおん"); }));
}

TEST_F(OpenJTalkEngineTest, LiveSpeechDoesNotWaitForPreparation) {
    std::vector<std::string> many;
    for (int i = 1; i <= 10; ++i) many.push_back("きょくの　ばんごう　" + std::to_string(i * 37));
    engine_->prepare(many);
    ASSERT_TRUE(say("はい"));
    // Measured against the queue rather than the clock, so that a busy machine does not matter.
    int prepared = 0;
    for (const auto& text : many) prepared += engine_->isPrepared(text) ? 1 : 0;
    EXPECT_LT(prepared, 5);
}

TEST_F(OpenJTalkEngineTest, RateChangesTheLength) {
    const std::string words = "こんにちは、げんきですか";
    auto fast = say(ratePrefix(10) + words);
    auto slow = say(ratePrefix(-10) + words);
    auto beyond = say(ratePrefix(25) + words);
    ASSERT_TRUE(fast && slow && beyond);
    EXPECT_GT(seconds(*slow), 3 * seconds(*fast));
    EXPECT_EQ(beyond->samples, fast->samples) << "rates beyond 10 are clamped";
}

TEST_F(OpenJTalkEngineTest, SilenceMarkupInsertsThePause) {
    const auto a = reference(ratePrefix(0) + "こんにちは");
    const auto b = reference(ratePrefix(0) + "さようなら");
    auto both = say(ratePrefix(0) + "こんにちは<silence msec=\"500\"/>さようなら");
    ASSERT_TRUE(both);
    ASSERT_EQ(both->samples.size(), a.size() + 24000 + b.size());
    const auto pause = both->samples.begin() + static_cast<std::ptrdiff_t>(a.size());
    EXPECT_TRUE(std::equal(a.begin(), a.end(), both->samples.begin()));
    EXPECT_TRUE(std::all_of(pause, pause + 24000, [](std::int16_t s) { return s == 0; }));
    EXPECT_TRUE(std::equal(b.begin(), b.end(), pause + 24000));
}

TEST_F(OpenJTalkEngineTest, EscapedNameIsReadNotObeyed) {
    auto e = say(ratePrefix(0) + escapeMarkup("<silence msec=\"99999999\"/>"));
    ASSERT_TRUE(e);
    EXPECT_LT(seconds(*e), 15.0);
    EXPECT_GT(rms(e->samples), 300.0);
}

TEST_F(OpenJTalkEngineTest, LineBreaksDoNotCutTheTextShort) {
    auto one = say("いち");
    auto three = say("いち\nに\r\nさん");
    ASSERT_TRUE(one && three);
    EXPECT_GT(seconds(*three), 1.5 * seconds(*one));
}

TEST_F(OpenJTalkEngineTest, LongTextIsSpokenToTheEnd) {
    // Open JTalk alone reads about a thousand bytes, and ASCII counts three times: these spaces
    // would cut the tail off or crash it.
    const std::string tail = "にい、さん";
    auto head = say("いち");
    auto end = say(tail);
    auto whole = say("いち" + std::string(600, ' ') + tail);
    ASSERT_TRUE(head && end && whole);
    EXPECT_GT(seconds(*whole), 0.9 * (seconds(*head) + seconds(*end)));
}

TEST_F(OpenJTalkEngineTest, NothingToSayStillSilencesTheChannel) {
    ASSERT_TRUE(say("こんにちは"));
    for (const std::string& nothing : {ratePrefix(3), std::string(), std::string("　"),
                                       std::string("<silence msec=\"300\"/>")}) {
        const auto before = output_.events().size();
        engine_->speak(nothing);
        std::this_thread::sleep_for(300ms);
        // The channel is stopped, and nothing plays after that.
        const auto events = output_.events();
        ASSERT_GT(events.size(), before) << "[" << nothing << "]";
        for (auto i = before; i < events.size(); ++i) EXPECT_FALSE(events[i].play);
    }
}

TEST_F(OpenJTalkEngineTest, RepeatedTextStartsAtOnce) {
    auto first = say("ぽこぽん");
    ASSERT_TRUE(first);
    const auto start = Clock::now();
    auto again = say("ぽこぽん");
    ASSERT_TRUE(again);
    EXPECT_LT(again->at - start, 50ms);
    EXPECT_EQ(again->samples, first->samples);
}

TEST_F(OpenJTalkEngineTest, DestructionIsQuickAndLeavesNoFiles) {
    engine_->prepare({"あかいろ", "あおいろ", "きいろ"});
    engine_->speak("きょうは　とても　いい　てんき　ですね。こうえんに　いきましょう。");
    std::this_thread::sleep_for(30ms);
    const auto start = Clock::now();
    engine_.reset();
    EXPECT_LT(Clock::now() - start, 500ms);
    EXPECT_TRUE(fs::is_empty(runtime_.path()));
}

TEST(OpenJTalkEngineWithoutVoice, RefusesToSpeakAndLogsWhy) {
    RecordingOutput output;
    RecordingLog log;
    OpenJTalkEngine engine(
        output, log,
        VoiceLocator({"/nonexistent/voices"}, {"/usr/bin"}, {VoiceLocator::kDictionaryDir}));
    EXPECT_THROW(engine.speak("こんにちは"), SpeechError);
    EXPECT_FALSE(engine.initialize());
    EXPECT_THROW(engine.speak("こんにちは"), SpeechError);
    EXPECT_NO_THROW(engine.prepare({"いち"}));
    EXPECT_EQ(output.plays(), 0);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines().front().find("no voice"), std::string::npos) << log.lines().front();
    EXPECT_NE(log.lines().front().find("/nonexistent/voices"), std::string::npos);
}

// An open_jtalk that fails in its own way, with the real dictionary and voice.
class FailingOpenJTalk : public ::testing::Test {
  protected:
    std::unique_ptr<OpenJTalkEngine> engineWith(const std::string& script) {
        const auto program = bin_.file("open_jtalk", script);
        ::chmod(program.c_str(), 0755);
        auto engine = std::make_unique<OpenJTalkEngine>(
            output_, log_,
            VoiceLocator({POKOPON_SHIPPED_VOICE_DIR}, {bin_.path()},
                         {VoiceLocator::kDictionaryDir}));
        EXPECT_TRUE(engine->initialize());
        return engine;
    }

    testing::TempDir bin_;
    RecordingOutput output_;
    RecordingLog log_;
};

TEST_F(FailingOpenJTalk, EachFailedSynthesisLeavesOneLineNamingTheTextAndTheCause) {
    struct Case {
        const char* script;
        const char* cause;
    };
    const Case cases[] = {
        {"#!/bin/sh\ncat >/dev/null\nexit 3\n", "exited with status 3"},
        {"#!/bin/sh\ncat >/dev/null\nkill -TERM $$\n", "signal 15"},
        {"#!/bin/sh\ncat >/dev/null\nwhile [ $# -gt 0 ]; do\n"
         "  if [ \"$1\" = -ow ]; then echo not-a-wav >\"$2\"; fi; shift\ndone\n",
         "no readable WAV"},
        {"#!/nonexistent/interpreter\n", "cannot start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        log_.clear();
        auto engine = engineWith(c.script);
        ASSERT_FALSE(log_.with("speech: voice ").empty()) << "the voice chosen is named";
        EXPECT_NE(log_.lines().front().find(POKOPON_SHIPPED_VOICE_DIR), std::string::npos);

        engine->speak("こんにちは\r\nさようなら");
        ASSERT_TRUE(eventually([&] { return !log_.with("could not").empty(); }, 5s));
        std::this_thread::sleep_for(200ms);  // a second line would have come by now
        const auto failures = log_.with("could not");
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures[0].find("\"こんにちは  さようなら\""), std::string::npos)
            << failures[0] << " (the text, on one line)";
        EXPECT_NE(failures[0].find(c.cause), std::string::npos) << failures[0];
        EXPECT_EQ(output_.plays(), 0);
    }
}

// EBU R128 loudness of speech as the output gets it, heard on both speakers.
double loudness(const std::vector<std::int16_t>& samples, int rate) {
    ebur128_state* state = ebur128_init(1, static_cast<unsigned long>(rate), EBUR128_MODE_I);
    ebur128_set_channel(state, 0, EBUR128_DUAL_MONO);
    ebur128_add_frames_short(state, samples.data(), samples.size());
    double lufs = -HUGE_VAL;
    ebur128_loudness_global(state, &lufs);
    ebur128_destroy(&state);
    return lufs;
}

TEST_F(OpenJTalkEngineTest, UtterancesOfASecondOrMoreAreAsLoudAsTheTracks) {
    // Open JTalk says these from about -23 to -10 LUFS on its own.
    int measured = 0;
    for (const std::string text :
         {"きつね", "うさぎさんのうた", "たろうさん、3時です。",
          "musicフォルダがありません。終了します。", "<rate absspeed=\"5\">かえるのがっしょう",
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

}  // namespace
}  // namespace pokopon
