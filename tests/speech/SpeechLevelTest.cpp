/*
 * Checks the gain SpeechLevel works out and the audio it leaves behind, using generated sine tones
 * of known loudness. For such a tone the wanted gain is the target minus its peak level, so the
 * expected figures can be worked out by hand. Single loud samples, very quiet tones and silence
 * cover the cases where that simple difference does not apply.
 */
#include "speech/SpeechLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace pokopon {
namespace {

// A 1 kHz sine at 48 kHz whose peak is `peakDb` dBFS; heard on both speakers its loudness is
// the same figure in LUFS.
PcmAudio tone(double seconds, double peakDb) {
    PcmAudio audio;
    audio.sampleRate = 48000;
    const auto count = static_cast<std::size_t>(seconds * audio.sampleRate);
    // Decibels to a linear factor: -18 dB is 10^(-0.9), about 0.126, which gives a peak near 4125.
    const double amplitude = 32767.0 * std::pow(10.0, peakDb / 20.0);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / audio.sampleRate;
        audio.samples.push_back(static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2 * std::numbers::pi * 1000.0 * t))));
    }
    return audio;
}

TEST(SpeechLevel, GainForPiecesOfEveryKind) {
    struct Case {
        const char* what;
        double seconds;
        double peakDb;
        double gainDb;
        double clickDb = 0.0;  // one sample of this level in the middle, when below 0
    };
    // With the target at -18, a tone at -10 needs -8 and one at -24 needs +6. The click at -1.9
    // leaves only 0.9 dB below the -1 dBTP ceiling, which overrides the +6. The tone at -40 would
    // need +22 and is held at 12.
    const Case cases[] = {
        {"at the target", 2.0, -18.0, 0.0},
        {"a loud piece comes down", 2.0, -10.0, -8.0},
        {"a quiet piece goes up", 2.0, -24.0, 6.0},
        {"a short number is measured over its length", 0.25, -14.0, -4.0},
        {"up by no more than keeps the peak at -1 dBTP", 2.0, -24.0, 0.9, -1.9},
        {"a whisper goes up by at most 12 dB", 2.0, -40.0, 12.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PcmAudio audio = tone(c.seconds, c.peakDb);
        if (c.clickDb < 0.0) {
            // One sample raises the peak but hardly changes the loudness, so this row tests the
            // peak limit alone.
            audio.samples[audio.samples.size() / 2] =
                static_cast<std::int16_t>(std::lround(32767.0 * std::pow(10.0, c.clickDb / 20.0)));
        }
        EXPECT_NEAR(SpeechLevel::gainFor(audio), c.gainDb, 0.3);
    }
    // Without samples or signal there is no loudness to measure, and the logarithm of zero power
    // is not finite. The gain must then be exactly 0, hence no tolerance here.
    EXPECT_EQ(SpeechLevel::gainFor(PcmAudio{}), 0.0);
    PcmAudio silence;
    silence.sampleRate = 48000;
    silence.samples.assign(48000, 0);
    EXPECT_EQ(SpeechLevel::gainFor(silence), 0.0);
}

TEST(SpeechLevel, LevelledAudioMeasuresAtTheTargetAndNeverClips) {
    // -30 needs +12, just within the largest raise, so each of these tones can reach the target. A
    // quieter one would stop short and fail the checks below.
    for (double peakDb : {-30.0, -18.0, -9.0, -6.0}) {
        SCOPED_TRACE(peakDb);
        PcmAudio audio = tone(1.5, peakDb);
        SpeechLevel::level(audio);
        // A second levelling finds nothing left to do.
        const double after = SpeechLevel::gainFor(audio);
        EXPECT_NEAR(after, 0.0, 0.3);
        int peak = 0;
        // Widening to int first lets -32768 count as 32768, which the limit below would then
        // catch.
        for (auto s : audio.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
        EXPECT_LE(peak, 32767);
        // Peak in dBFS and loudness in LUFS are the same figure for this tone, so the peak can be
        // compared with the loudness target.
        EXPECT_NEAR(20.0 * std::log10(peak / 32767.0), SpeechLevel::kTargetLufs, 0.3);
    }
}

}  // namespace
}  // namespace pokopon
