// The real open_jtalk with the voice that ships in the source tree: the engine's logic is
// tested against a scripted synthesizer; these prove that the real program speaks through it.
// On Windows the program runs as it will beside the player: a copy of open_jtalk.exe with the
// voice in a folder under a path with Japanese characters, outside the ANSI code page it reads
// its arguments in.

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "EngineTestKit.h"
#include "RealOpenJTalk.h"
#include "speech/Markup.h"
#include "speech/OpenJTalkProcess.h"

namespace fs = std::filesystem;

namespace pokopon::testing {
namespace {

double rms(const std::vector<std::int16_t>& samples) {
    double sum = 0;
    for (auto s : samples) sum += static_cast<double>(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

#ifdef _WIN32
constexpr const char* kCancelledError = "was ended before it finished";
#else
constexpr const char* kCancelledError = "signal 9";
#endif

class OpenJTalkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Temporary files go to runtime_, so that leftovers can be seen.
        engine_ = std::make_unique<OpenJTalkEngine>(
            output_, log_, openJTalk_.locator(), std::filesystem::path(),
            std::make_unique<OpenJTalkProcessFactory>(runtime_.path()));
        ASSERT_TRUE(engine_->initialize())
            << "Open JTalk or its dictionary is missing, or no voice under "
            << POKOPON_SHIPPED_VOICE_DIR << " (scripts/install-deps installs the first two)";
    }

    std::optional<RecordingOutput::Event> say(const std::string& text) {
        const int before = output_.plays();
        engine_->speak(text);
        return output_.waitForPlay(before);
    }

    RealOpenJTalk openJTalk_;
    TempDir runtime_;
    RecordingOutput output_;
    RecordingLog log_;
    std::unique_ptr<OpenJTalkEngine> engine_;
};

TEST_F(OpenJTalkTest, SpeaksJapaneseAudiblyAtTheTracksLoudness) {
    ASSERT_FALSE(log_.with("speech: voice ").empty()) << "the voice chosen is named";
    EXPECT_NE(log_.lines().front().find(openJTalk_.voiceFolder()), std::string::npos);

    const auto e = say("えんたーキーをおしてください。おわります。じゃまたね！バイバイ");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->rate, 48000);
    EXPECT_GT(seconds(*e), 1.0);
    EXPECT_LT(seconds(*e), 8.0);
    EXPECT_GT(rms(e->samples), 300.0);
    // Open JTalk's leading silence is gone: the voice is heard within a few milliseconds.
    const auto audible = std::find_if(e->samples.begin(), e->samples.end(),
                                      [](std::int16_t v) { return std::abs(v) > 100; });
    EXPECT_LT(audible - e->samples.begin(), 48 * 3);
    EXPECT_NEAR(loudness(e->samples, e->rate), -18.0, 1.0);
    EXPECT_FALSE(output_.events().front().play) << "the channel is stopped before synthesis";
    EXPECT_EQ(log_.with("could not"), std::vector<std::string>{});
}

TEST_F(OpenJTalkTest, RateMarkupChangesTheLength) {
    const std::string words = "こんにちは";
    const auto fast = say(ratePrefix(10) + words);
    const auto slow = say(ratePrefix(-10) + words);
    ASSERT_TRUE(fast && slow);
    EXPECT_GT(seconds(*slow), 3 * seconds(*fast));
}

TEST_F(OpenJTalkTest, LineBreaksDoNotCutTheTextShort) {
    // open_jtalk reads one line only.
    const auto one = say("いち");
    const auto three = say("いち\nに\r\nさん");
    ASSERT_TRUE(one && three);
    EXPECT_GT(seconds(*three), 1.5 * seconds(*one));
}

TEST_F(OpenJTalkTest, ACancelledProcessEndsAtOnceAndNoProcessLeavesFiles) {
    const auto files = openJTalk_.locator().locate();
    ASSERT_TRUE(files);
    {
        std::string whyNot;
        auto loading = OpenJTalkProcess::start(*files, 0, runtime_.path(), &whyNot);
        ASSERT_TRUE(loading) << whyNot;
        auto talking = OpenJTalkProcess::start(*files, 0, runtime_.path(), &whyNot);
        ASSERT_TRUE(talking) << whyNot;
        EXPECT_FALSE(fs::is_empty(runtime_.path())) << "its WAV file";
        ASSERT_TRUE(talking->send("きょうは　とても　いい　てんき　ですね。"));
        std::thread canceller([&] { talking->cancel(); });
        canceller.join();
        EXPECT_FALSE(talking->finish());
        EXPECT_NE(talking->error().find(kCancelledError), std::string::npos) << talking->error();
    }
    std::string left;
    for (const auto& entry : fs::directory_iterator(runtime_.path()))
        left += " " + utf8Of(entry.path().filename());
    EXPECT_EQ(left, "") << "left behind";
}

}  // namespace
}  // namespace pokopon::testing
