// The stand-ins the player is built with while its sound module loads.

#include "assembly/LateSound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/LoudnessMeasurer.h"
#include "support/TempDir.h"

namespace pokopon {
namespace {

// Every call it receives, by name.
struct Calls : SpeechOutput, MediaPlayer, ClickSound, Beeper {
    std::vector<std::string> seen;
    void play(std::vector<std::int16_t>, int) override { seen.push_back("speech play"); }
    void playFirstPart(std::vector<std::int16_t>, int) override { seen.push_back("speech first"); }
    void stop() override { seen.push_back("stop"); }
    void setFileName(const std::string& path) override { seen.push_back("file " + path); }
    void open() override { seen.push_back("open"); }
    void play() override { seen.push_back("media play"); }
    bool isPlaying() const override { return true; }
    void fadeOut(std::chrono::milliseconds) override { seen.push_back("fade"); }
    void play(const std::string& path) override { seen.push_back("click " + path); }
    void beep() override { seen.push_back("beep"); }
};

struct NoFolders : FolderScan {
    bool isDirectory(const std::string&) const override { return true; }
    int scanTracks(const std::string&, TrackNames&) const override { return 0; }
};

TEST(LateSoundTest, BeforeTheModuleNothingSoundsAndAfterItEveryCallReachesIt) {
    NoFolders disk;
    LateSound late(disk);
    auto callAll = [&late] {
        late.speechOutput().play({1, 2}, 48000);
        late.speechOutput().playFirstPart({1}, 48000);
        late.speechOutput().stop();
        late.media().setFileName("a.mp3");
        late.media().open();
        late.media().play();
        late.media().fadeOut(std::chrono::milliseconds(10));
        late.media().stop();
        late.click().play("key.wav");
        late.click().stop();
        late.beeper().beep();
    };
    callAll();
    EXPECT_FALSE(late.media().isPlaying());
    EXPECT_FALSE(late.click().isPlaying());
    EXPECT_EQ(late.speechOutput().firstPartLeft(), std::chrono::nanoseconds::zero());

    Calls calls;
    struct Parts : SoundParts {
        Calls& c;
        LoudnessMeasurer& m;
        Parts(Calls& calls, LoudnessMeasurer& measurer) : c(calls), m(measurer) {}
        SpeechOutput& speechOutput() override { return c; }
        MediaPlayer& media() override { return c; }
        ClickSound& click() override { return c; }
        Beeper& beeper() override { return c; }
        LoudnessMeasurer& measurer() override { return m; }
        void wake() override {}
    };
    struct NoMeter : LoudnessMeter {
        std::optional<Loudness> measure(const std::string&, const std::atomic<bool>&,
                                        std::string&) override {
            return std::nullopt;
        }
    };
    testing::TempDir store;
    NoMeter meter;
    LoudnessStore kept(store.str());
    NullLog log;
    LoudnessMeasurer measurer(meter, kept, log);
    Parts parts(calls, measurer);
    late.attach(parts);
    callAll();
    EXPECT_TRUE(late.media().isPlaying());
    EXPECT_TRUE(late.click().isPlaying());
    EXPECT_EQ(calls.seen, (std::vector<std::string>{"speech play", "speech first", "stop",
                                                     "file a.mp3", "open", "media play", "fade",
                                                     "stop", "click key.wav", "stop", "beep"}));
    measurer.requestStop();
}

}  // namespace
}  // namespace pokopon
