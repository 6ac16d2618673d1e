#include "playback/MusicLevel.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace pokopon {
namespace {

constexpr int kRate = 48000;
constexpr std::size_t kBuffer = 512;

double db(double linear) {
    return 20.0 * std::log10(linear);
}

// Runs `seconds` of a constant stereo signal through the stage in device-sized buffers and
// returns the first channel's output.
std::vector<float> run(MusicLevel& level, double seconds, float value, double duckDb = 0.0) {
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<float> out;
    std::vector<float> buffer(kBuffer * 2);
    for (std::size_t done = 0; done < frames; done += kBuffer) {
        const std::size_t n = std::min(kBuffer, frames - done);
        std::fill(buffer.begin(), buffer.end(), value);
        level.process(buffer.data(), n, duckDb);
        for (std::size_t f = 0; f < n; ++f) out.push_back(buffer[2 * f]);
    }
    return out;
}

TEST(MusicLevel, ANewTrackStartsAtItsGainAtOnce) {
    MusicLevel level(kRate, 2);
    level.startAt(-6.0);
    const auto out = run(level, 0.05, 0.1f);
    EXPECT_NEAR(db(out.front() / 0.1), -6.0, 0.01);
    EXPECT_NEAR(db(out.back() / 0.1), -6.0, 0.01);
}

TEST(MusicLevel, AMeasureArrivingWhilePlayingRampsOverASecondWithoutAJump) {
    struct Case {
        double from;
        double to;
    };
    for (const Case c : {Case{-14.0, 8.0}, Case{-14.0, -20.0}, Case{-14.0, -14.0}}) {
        SCOPED_TRACE(c.to);
        MusicLevel level(kRate, 2);
        level.setLimited(false);
        level.startAt(c.from);
        run(level, 0.2, 0.01f);
        level.moveTo(c.to);
        const auto out = run(level, 1.5, 0.01f);
        // Largest change from one sample to the next, in dB: a ramp of 22 dB over a second
        // moves well under 0.001 dB per sample; a jump would show here.
        double largestStep = 0.0;
        for (std::size_t i = 1; i < out.size(); ++i) {
            largestStep = std::max(largestStep, std::fabs(db(out[i] / out[i - 1])));
        }
        EXPECT_LT(largestStep, 0.01);
        // Halfway after half a second, there after a second, and no further.
        EXPECT_NEAR(db(out[kRate / 2] / 0.01), (c.from + c.to) / 2, 0.1);
        EXPECT_NEAR(db(out[kRate + 10] / 0.01), c.to, 0.01);
        EXPECT_NEAR(db(out.back() / 0.01), c.to, 0.01);
    }
}

TEST(MusicLevel, ANewTargetDuringARampTurnsFromWhereTheGainStands) {
    MusicLevel level(kRate, 2);
    level.startAt(-14.0);
    level.moveTo(6.0);
    run(level, 0.25, 0.01f);
    const double reached = level.gainDb();
    EXPECT_NEAR(reached, -9.0, 0.1);
    level.moveTo(-20.0);
    const auto out = run(level, 0.01, 0.01f);
    EXPECT_NEAR(db(out.front() / 0.01), reached, 0.01);
    EXPECT_LT(level.gainDb(), reached);
}

TEST(MusicLevel, DuckingComesOnTopOfTheGainWithoutAClick) {
    MusicLevel level(kRate, 2);
    level.startAt(4.0);
    run(level, 0.02, 0.01f);
    const auto out = run(level, 0.02, 0.01f, -12.0);
    EXPECT_NEAR(db(out.back() / 0.01), 4.0 - 12.0, 0.01);
    // Reached over the first frames of the buffer, not in one step.
    EXPECT_LT(std::fabs(db(out[0] / 0.01) - 4.0), 1.0);
    EXPECT_NEAR(db(out[MusicLevel::kDuckSmoothFrames] / 0.01), -8.0, 0.01);
}

TEST(MusicLevel, TheLimiterKeepsEverySampleBelowTheCeiling) {
    MusicLevel level(kRate, 2);
    level.startAt(12.0);  // a full-scale signal lifted 12 dB
    constexpr std::size_t kFrames = kRate;
    std::vector<float> tone(kFrames * 2);
    for (std::size_t f = 0; f < kFrames; ++f) {
        const double t = static_cast<double>(f) / kRate;
        const auto v = static_cast<float>(0.9 * std::sin(2 * std::numbers::pi * 1000.0 * t));
        tone[2 * f] = tone[2 * f + 1] = v;
    }
    for (std::size_t at = 0; at < kFrames; at += kBuffer) {
        level.process(tone.data() + 2 * at, std::min(kBuffer, kFrames - at), 0.0);
    }
    const float ceiling = static_cast<float>(std::pow(10.0, MusicLevel::kCeilingDb / 20.0));
    float peak = 0.0f;
    for (float v : tone) peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, ceiling * 1.0001f);
    EXPECT_GT(peak, ceiling * 0.95f);  // limited, not silenced
}

TEST(MusicLevel, QuietSoundPassesTheLimiterUntouchedAndEffectsAreNotLimited) {
    MusicLevel level(kRate, 2);
    level.startAt(0.0);
    EXPECT_FLOAT_EQ(run(level, 0.1, 0.5f).back(), 0.5f);
    level.setLimited(false);
    EXPECT_FLOAT_EQ(run(level, 0.01, 0.99f).back(), 0.99f);
}

// A 1 kHz stereo tone whose loudness is `lufs`, as libebur128 measures it.
std::vector<float> toneAt(double lufs, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<float> tone(frames * 2);
    for (std::size_t f = 0; f < frames; ++f) {
        const auto v = static_cast<float>(
            0.1 * std::sin(2 * std::numbers::pi * 1000.0 * static_cast<double>(f) / kRate));
        tone[2 * f] = tone[2 * f + 1] = v;
    }
    ebur128_state* meter = ebur128_init(2, kRate, EBUR128_MODE_I);
    ebur128_add_frames_float(meter, tone.data(), std::min<std::size_t>(frames, kRate));
    double measured = 0.0;
    ebur128_loudness_global(meter, &measured);
    ebur128_destroy(&meter);
    const auto scale = static_cast<float>(std::pow(10.0, (lufs - measured) / 20.0));
    for (float& v : tone) v *= scale;
    return tone;
}

// What is heard of a track played at gainDb, measured as a listener's meter would: the
// short-term (3 s) loudness of every full window and the momentary loudness, each 100 ms.
struct Heard {
    std::vector<double> shortTerm;  // from 3 s on
    std::vector<double> momentary;  // from 0.4 s on
    int falls = 0;
    double finalGainDb = 0.0;
};

Heard play(double sourceLufs, double gainDb, double seconds, double laterMeasureDb = NAN) {
    MusicLevel level(kRate, 2);
    level.startAt(gainDb);
    auto tone = toneAt(sourceLufs, seconds);
    ebur128_state* meter = ebur128_init(2, kRate, EBUR128_MODE_S);
    Heard heard;
    const std::size_t frames = tone.size() / 2;
    std::size_t nextLook = kRate / 10;
    for (std::size_t at = 0; at < frames; at += kBuffer) {
        const std::size_t n = std::min(kBuffer, frames - at);
        level.process(tone.data() + 2 * at, n, 0.0);
        ebur128_add_frames_float(meter, tone.data() + 2 * at, n);
        if (at + n >= nextLook) {
            nextLook += kRate / 10;
            double value = 0.0;
            if (at + n >= kRate * 4 / 10 && ebur128_loudness_momentary(meter, &value) == 0) {
                heard.momentary.push_back(value);
            }
            if (at + n >= kRate * 3 && ebur128_loudness_shortterm(meter, &value) == 0) {
                heard.shortTerm.push_back(value);
            }
        }
        // The measure taken again arrives, as wrong as before: the gain must not rise again.
        if (!std::isnan(laterMeasureDb) && at < kRate * 6 && at + n >= kRate * 6) {
            level.moveTo(laterMeasureDb);
        }
    }
    ebur128_destroy(&meter);
    heard.falls = level.falls();
    heard.finalGainDb = level.gainDb();
    return heard;
}

TEST(MusicLevelGuard, ACorrectlyMeasuredTrackIsNeverTouched) {
    // Quiet, at the target and a little above it, each at the gain its measure gives.
    for (const double sourceLufs : {-40.0, -18.0, -8.0}) {
        SCOPED_TRACE(sourceLufs);
        const Heard heard = play(sourceLufs, kCommonLoudnessLufs - sourceLufs, 12.0);
        EXPECT_EQ(heard.falls, 0);
        EXPECT_DOUBLE_EQ(heard.finalGainDb, kCommonLoudnessLufs - sourceLufs);
    }
}

TEST(MusicLevelGuard, ATrackHeardFarTooLoudComesDownAndStaysDown) {
    struct Case {
        const char* what;
        double wrongByDb;  // how much louder than its measure the track is heard
        double comesDownWithin;
    };
    const Case cases[] = {
        // The short-term loudness passes its margin at once.
        {"20 dB too loud", 20.0, 3.0},
        // Only the integrated loudness passes its margin, once it may judge (after 5 s).
        {"6 dB too loud", 6.0, 6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A track at -18 LUFS whose measure said it was quieter by wrongByDb.
        const Heard heard = play(-18.0, c.wrongByDb, 20.0, c.wrongByDb);
        EXPECT_GE(heard.falls, 1);
        EXPECT_NEAR(heard.finalGainDb, 0.0, 1.0);
        // Never more than 6 LU above the target in any 3 s.
        for (std::size_t i = 0; i < heard.shortTerm.size(); ++i) {
            EXPECT_LE(heard.shortTerm[i], kCommonLoudnessLufs + 6.1)
                << "at " << 30 + i << " tenths of a second";
        }
        // Within 3 LU of the target from the moment it came down, to the end.
        const auto settled = static_cast<std::size_t>((c.comesDownWithin - 0.4) * 10);
        ASSERT_LT(settled, heard.momentary.size());
        for (std::size_t i = settled; i < heard.momentary.size(); ++i) {
            EXPECT_NEAR(heard.momentary[i], kCommonLoudnessLufs, 3.0)
                << "at " << 4 + i << " tenths of a second";
        }
    }
}

TEST(MusicLevel, MixingIntoTheStreamAddsAndSaturates) {
    std::vector<std::int16_t> stream = {0, 1000, 30000, -30000};
    const std::vector<float> music = {0.5f, -0.01f, 0.5f, -0.5f};
    mixIntoS16(stream.data(), music.data(), stream.size());
    EXPECT_EQ(stream[0], 16384);
    EXPECT_EQ(stream[1], 1000 - 328);
    EXPECT_EQ(stream[2], 32767);
    EXPECT_EQ(stream[3], -32768);
}

TEST(MusicLevel, AFadeFallsSmoothlyToTrueSilenceAndStaysThere) {
    MusicLevel level(kRate, 2);
    level.setLimited(false);
    level.startAt(0.0);
    run(level, 0.1, 0.5f);
    level.fadeOut(2.0);
    const auto out = run(level, 2.2, 0.5f);
    EXPECT_TRUE(level.faded());
    // Down from where it stood, never up again, and silent from its end on.
    EXPECT_NEAR(out.front(), 0.5f, 0.001f);
    float largestStep = 0.0f;
    for (std::size_t i = 1; i < out.size(); ++i) {
        ASSERT_LE(out[i], out[i - 1]) << i;
        largestStep = std::max(largestStep, out[i - 1] - out[i]);
    }
    // The steepest fall, at its start, is 3 / (2 s * 48000) of the level per sample: no click.
    EXPECT_LT(largestStep, 0.5f * 4.0f / (2.0f * kRate));
    // About 18 dB down half-way, as the ear expects of an even fall.
    EXPECT_NEAR(db(out[static_cast<std::size_t>(1.0 * kRate)] / 0.5), -18.1, 0.2);
    EXPECT_EQ(out[static_cast<std::size_t>(2.0 * kRate)], 0.0f);
    EXPECT_EQ(out.back(), 0.0f);

    // A new play ends the fade: back at the track's level.
    level.endFade();
    EXPECT_FALSE(level.faded());
    EXPECT_NEAR(run(level, 0.01, 0.5f).front(), 0.5f, 0.001f);
    // So does a new track.
    level.fadeOut(1.0);
    run(level, 1.1, 0.5f);
    level.startAt(0.0);
    EXPECT_NEAR(run(level, 0.01, 0.5f).front(), 0.5f, 0.001f);
}

}  // namespace
}  // namespace pokopon
