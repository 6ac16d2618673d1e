#include "playback/MusicLevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
        const auto v = static_cast<float>(0.9 * std::sin(2 * M_PI * 1000.0 * t));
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
