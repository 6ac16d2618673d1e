// The loudness of real mp3 files, decoded by libmpg123 and measured by libebur128.
#include "playback/Mpg123LoudnessMeter.h"
#include "playback/TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>

namespace pokopon {
namespace {

TEST(LoudnessMeter, MeasuresTonesOfKnownLoudnessMonoOrStereo) {
    struct Case {
        const char* track;
        double lufs;
    };
    // For a 1 kHz sine in both channels, LUFS and peak dB come out about equal, so one number
    // serves both checks. A single channel carries half the energy, about 3 dB less: the mono
    // track, also peaking at -20, reaches -20 LUFS only if the meter counts its channel twice.
    for (const Case c :
         {Case{"1khz-minus32lufs-3s.mp3", -32.0}, Case{"1khz-minus20lufs-3s.mp3", -20.0},
          Case{"1khz-minus8lufs-3s.mp3", -8.0}, Case{"1khz-minus20lufs-3s-mono.mp3", -20.0}}) {
        SCOPED_TRACE(c.track);
        Mpg123LoudnessMeter meter;
        std::atomic<bool> cancel{false};
        std::string whyNot;
        const auto loudness = meter.measure(test::track(c.track), cancel, whyNot);
        // Ends the whole test, so the empty optional is not dereferenced below.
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
    Mpg123LoudnessMeter meter;
    std::atomic<bool> cancel{false};
    for (const std::string& path : {dir.file("missing.mp3"), dir.file("text.mp3"),
                                    dir.file("empty.mp3"), test::track("tone-440hz-1s.wav")}) {
        SCOPED_TRACE(path);
        // Fresh for each path, so a reason left by the previous file cannot satisfy the check.
        std::string whyNot;
        EXPECT_FALSE(meter.measure(path, cancel, whyNot));
        EXPECT_FALSE(whyNot.empty());
    }
    // Set before the call, so the outcome does not depend on timing.
    cancel = true;
    std::string whyNot;
    EXPECT_FALSE(meter.measure(test::track("1khz-minus20lufs-20s.mp3"), cancel, whyNot));
    EXPECT_EQ(whyNot, "cancelled");
}

}  // namespace
}  // namespace pokopon
