/*
 * Scales interleaved floats in two passes: the track's gain first, then ducking, fade and limiter
 * joined into one factor per frame. Between the passes the guard hears the gained samples, and a
 * fall it asks for shapes the ramp of the next call. Gain, duck level, limiter gain and fade
 * position carry over between calls, so buffers must come in playing order. Nothing here locks:
 * the setters and process() must not run at the same time.
 */
#include "playback/MusicLevel.h"

#include <algorithm>
#include <cmath>

namespace pokopon {

namespace {

double linear(double db) {
    return std::pow(10.0, db / 20.0);
}

}  // namespace

// rate_ and channels_ are declared first, so the later members are built from the clamped values
// and a rate of 0 divides nothing by zero.
MusicLevel::MusicLevel(int rate, int channels)
    : rate_(std::max(rate, 1)),
      channels_(std::max(channels, 1)),
      limiterRelease_(std::exp(-1.0 / (kLimiterReleaseSeconds * rate_))),
      ceiling_(linear(kCeilingDb)),
      guard_(rate_, channels_),
      ceilingDb_(HUGE_VAL) {}

void MusicLevel::startAt(double gainDb) {
    gainDb_ = targetDb_ = gainDb;
    stepDb_ = 0.0;
    gainLinear_ = linear(gainDb);
    limiterGain_ = 1.0;
    guard_.restart();
    ceilingDb_ = HUGE_VAL;
    falling_ = false;
    falls_ = 0;
    endFade();
}

void MusicLevel::fadeOut(double seconds) {
    // At least one frame, because 0 means no fade; a fade of 0 seconds passes one frame at full
    // level and is silent from the second.
    fadeFrames_ = std::max<std::size_t>(1, static_cast<std::size_t>(seconds * rate_));
    fadeDone_ = 0;
}

void MusicLevel::endFade() {
    fadeFrames_ = 0;
    fadeDone_ = 0;
}

void MusicLevel::moveTo(double gainDb) {
    targetDb_ = std::min(gainDb, ceilingDb_);
    // From -10 to -4 dB at 48 kHz this is 6 / 48000 = 0.000125 dB a frame.
    stepDb_ = (targetDb_ - gainDb_) / (kRampSeconds * rate_);
    gainLinear_ = linear(gainDb_);
}

void MusicLevel::fallBy(double db) {
    // Counted from the gain now heard, not from the target: at -5 dB a fall by 4 sets the ceiling
    // to -9, and a later moveTo(-6) stops at -9.
    ceilingDb_ = gainDb_ - db;
    targetDb_ = ceilingDb_;
    stepDb_ = (targetDb_ - gainDb_) / (kFallSeconds * rate_);
    gainLinear_ = linear(gainDb_);
    falling_ = true;
    ++falls_;
}

void MusicLevel::process(float* samples, std::size_t frames, double duckDb) {
    const auto channels = static_cast<std::size_t>(channels_);
    const double duckTarget = linear(duckDb);
    const double duckStart = duckLinear_;
    const std::size_t smooth = std::min(frames, kDuckSmoothFrames);
    // Adding stepDb_ in dB equals multiplying by this ratio, which spares a pow() per frame; it
    // holds for the whole buffer, as fallBy() runs only after the ramp loop.
    const double rampFactor = linear(stepDb_);

    // The track's gain first, as the guard must hear it: before the ducking under the voice
    // and before the limiter, which would hide how loud it really is.
    for (std::size_t f = 0; f < frames; ++f) {
        if (gainDb_ != targetDb_) {
            gainDb_ += stepDb_;
            // Lands exactly on the target, never beyond it.
            if ((stepDb_ > 0 && gainDb_ >= targetDb_) || (stepDb_ < 0 && gainDb_ <= targetDb_) ||
                stepDb_ == 0.0) {
                gainDb_ = targetDb_;
                gainLinear_ = linear(targetDb_);
            } else {
                gainLinear_ *= rampFactor;
            }
        }
        float* frame = samples + f * channels;
        for (std::size_t c = 0; c < channels; ++c) {
            frame[c] = static_cast<float>(static_cast<double>(frame[c]) * gainLinear_);
        }
    }
    if (limited_) {
        if (falling_) {
            // What is heard from here on is at the lower gain: watched afresh.
            if (gainDb_ == targetDb_) {
                falling_ = false;
                guard_.restart();
            }
        } else if (const double fall = guard_.add(samples, frames); fall > 0.0) {
            fallBy(fall);  // from the next buffer on
        }
    }

    for (std::size_t f = 0; f < frames; ++f) {
        if (f < smooth) {
            // f + 1 makes the last smoothed frame land on the target: from 1.0 to 0.5 over 64
            // frames, the first gets about 0.992.
            duckLinear_ = duckStart + (duckTarget - duckStart) * static_cast<double>(f + 1) /
                                          static_cast<double>(smooth);
        }
        double factor = duckLinear_;
        if (fadeFrames_ > 0) {
            const double left =
                fadeDone_ >= fadeFrames_
                    ? 0.0
                    : 1.0 - static_cast<double>(fadeDone_) / static_cast<double>(fadeFrames_);
            factor *= left * left * left;
            if (fadeDone_ < fadeFrames_) ++fadeDone_;
        }
        float* frame = samples + f * channels;
        if (limited_) {
            double peak = 0.0;
            for (std::size_t c = 0; c < channels; ++c) {
                peak = std::max(peak, std::fabs(static_cast<double>(frame[c]) * factor));
            }
            // Release comes before the check, so the gain let back is still held to the ceiling. A
            // peak of 1.5 gives 0.891 / 1.5, about 0.594, for all channels alike, which keeps the
            // stereo balance.
            limiterGain_ = 1.0 - (1.0 - limiterGain_) * limiterRelease_;
            if (peak * limiterGain_ > ceiling_) limiterGain_ = ceiling_ / peak;
            factor *= limiterGain_;
        }
        for (std::size_t c = 0; c < channels; ++c) {
            frame[c] = static_cast<float>(static_cast<double>(frame[c]) * factor);
        }
    }
    if (frames > 0) duckLinear_ = duckTarget;
}

void mixIntoS16(std::int16_t* stream, const float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // Summed as double, so nothing wraps before the clamp: 30000 plus a sample of 0.5 makes
        // 46384, stored as 32767.
        const double sum =
            static_cast<double>(stream[i]) + std::round(static_cast<double>(samples[i]) * 32767.0);
        stream[i] = static_cast<std::int16_t>(std::clamp(sum, -32768.0, 32767.0));
    }
}

}  // namespace pokopon
