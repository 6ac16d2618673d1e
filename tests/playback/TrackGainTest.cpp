/*
 * Checks the gain chosen for a track from its loudness and true peak, first against a table of
 * cases and then for the fallback used when there is no usable measure. The cases fix a target of
 * -18 LUFS, a peak ceiling of -1 dB and a boost limit of 20 dB.
 */
#include "playback/TrackGain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace pokopon {
namespace {

struct GainCase {
    const char* what;
    // Integrated loudness first, then true peak; nullopt stands for a track without a measure.
    std::optional<Loudness> loudness;
    double gainDb;
};

TEST(TrackGain, TableOfCases) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With a usable measure the smallest of three limits wins. For -30 LUFS with a peak of -4, the
    // target asks for 12 dB and the ceiling leaves 3, so the gain is 3.
    const GainCase cases[] = {
        {"at the target already", Loudness{-18.0, -6.0}, 0.0},
        {"a loud modern master comes down", Loudness{-8.0, -0.2}, -10.0},
        {"an old quiet rip goes up", Loudness{-26.0, -12.0}, 8.0},
        {"quiet with sharp peaks stops at -1 dBTP", Loudness{-30.0, -4.0}, 3.0},
        {"peak exactly at the ceiling after the gain", Loudness{-24.0, -7.0}, 6.0},
        {"already over the ceiling comes down for both reasons", Loudness{-17.0, 0.5}, -1.5},
        {"a whisper is lifted at most 20 dB", Loudness{-50.0, -40.0}, 20.0},
        {"silence: only the boost limit", Loudness{-inf, -inf}, 20.0},
        {"silence with a click in it: the peak bounds it", Loudness{-inf, -9.0}, 8.0},
        {"not measured: cautious", std::nullopt, -14.0},
        {"a broken measure is no measure", Loudness{nan, -3.0}, -14.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(TrackGain::forLoudness(c.loudness), c.gainDb, 1e-9);
        // An infinite or absent peak has no level to hold against the ceiling.
        if (c.loudness && std::isfinite(c.loudness->truePeakDb)) {
            EXPECT_LE(c.loudness->truePeakDb + TrackGain::forLoudness(c.loudness),
                      TrackGain::kTruePeakCeilingDb + 1e-9);
        }
    }
}

TEST(TrackGain, TheCautiousGainBringsTheLoudestMastersToTheTarget) {
    // About -4 LUFS is as loud as commercial masters go.
    EXPECT_LE(-4.0 + TrackGain::kCautiousDb, TrackGain::kTargetLufs);
}

}  // namespace
}  // namespace pokopon
