#include "playback/DuckingEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pokopon {
namespace {

// Feeds the envelope in 11 ms steps (one 512-frame buffer at 48 kHz) for `seconds`.
double run(DuckingEnvelope& e, bool speaking, double seconds) {
    const double step = 512.0 / 48000.0;
    for (double t = 0; t < seconds - 1e-9; t += step) e.advance(speaking, step);
    return e.levelDb();
}

TEST(DuckingEnvelope, DownQuicklyUnderSpeechAndBackSlowly) {
    DuckingEnvelope e;
    EXPECT_EQ(e.levelDb(), 0.0);
    EXPECT_EQ(run(e, false, 1.0), 0.0);  // nothing said: full level, never above

    // Fully down within the attack time, and no further however long the voice speaks.
    EXPECT_LE(run(e, true, DuckingEnvelope::kAttackSeconds + 0.011), DuckingEnvelope::kDuckDb);
    EXPECT_EQ(run(e, true, 2.0), DuckingEnvelope::kDuckDb);
    EXPECT_NEAR(e.gain(), std::pow(10.0, -12.0 / 20), 1e-9);

    // Halfway back after half the release time, fully back after all of it.
    EXPECT_NEAR(run(e, false, 0.1), -6.0, 0.7);
    EXPECT_EQ(run(e, false, 0.12), 0.0);
    EXPECT_EQ(e.gain(), 1.0);
}

TEST(DuckingEnvelope, SpeechDuringTheReturnTakesItDownFromWhereItIs) {
    DuckingEnvelope e;
    run(e, true, 0.5);
    const double partlyBack = run(e, false, 0.05);
    EXPECT_GT(partlyBack, DuckingEnvelope::kDuckDb);
    EXPECT_LT(partlyBack, -8.0);
    // Down again at once, not from full level.
    e.advance(true, 0.005);
    EXPECT_LT(e.levelDb(), partlyBack);
    EXPECT_EQ(run(e, true, 0.02), DuckingEnvelope::kDuckDb);
}

}  // namespace
}  // namespace pokopon
