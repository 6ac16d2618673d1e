// The loudness of real mp3 files, decoded by libmpg123 and measured by libebur128.
#include "playback/Mpg123LoudnessMeter.h"
#include "playback/TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>

namespace pokopon {
namespace {

TEST(LoudnessMeter, MeasuresTonesOfKnownLoudnessMonoOrStereo) {
    test::TempDir dir;
    struct Case {
        double lufs;
        int channels;
    };
    for (const Case c : {Case{-32.0, 2}, Case{-20.0, 2}, Case{-8.0, 2}, Case{-20.0, 1}}) {
        SCOPED_TRACE(std::to_string(c.lufs) + " LUFS, channels " + std::to_string(c.channels));
        const std::string path = dir.file("tone.mp3");
        ASSERT_TRUE(test::makeLevelledToneMp3(path, 3.0, c.lufs, c.channels));
        Mpg123LoudnessMeter meter;
        std::atomic<bool> cancel{false};
        std::string whyNot;
        const auto loudness = meter.measure(path, cancel, whyNot);
        ASSERT_TRUE(loudness) << whyNot;
        EXPECT_NEAR(loudness->integratedLufs, c.lufs, 0.3);
        // A sine's true peak is its sample peak.
        EXPECT_NEAR(loudness->truePeakDb, c.lufs, 0.3);
    }
}

TEST(LoudnessMeter, RefusesWhatIsNoMp3AndStopsWhenCancelled) {
    test::TempDir dir;
    test::writeBytes(dir.file("text.mp3"), {'l', 'a', ' ', 'l', 'a', '\n'});
    test::writeBytes(dir.file("empty.mp3"), {});
    ASSERT_TRUE(test::makeToneWav(dir.file("tone.wav"), 1.0, 440));
    Mpg123LoudnessMeter meter;
    std::atomic<bool> cancel{false};
    for (const char* name : {"missing.mp3", "text.mp3", "empty.mp3", "tone.wav"}) {
        SCOPED_TRACE(name);
        std::string whyNot;
        EXPECT_FALSE(meter.measure(dir.file(name), cancel, whyNot));
        EXPECT_FALSE(whyNot.empty());
    }
    ASSERT_TRUE(test::makeLevelledToneMp3(dir.file("long.mp3"), 20.0, -20.0));
    cancel = true;
    std::string whyNot;
    EXPECT_FALSE(meter.measure(dir.file("long.mp3"), cancel, whyNot));
    EXPECT_EQ(whyNot, "cancelled");
}

}  // namespace
}  // namespace pokopon
