#pragma once

#include <cstddef>
#include <cstdint>

#include "playback/LoudnessGuard.h"

namespace pokopon {

// The level stage of the music feed: the track's gain, the ducking under the voice and a
// peak limiter, applied to interleaved float samples (full scale 1.0) at the device's rate,
// then mixed into the device's 16-bit stream. Plain arithmetic, run on the audio thread once
// per buffer; no sound device needed.
//
// The track's gain is set at once for a new track (startAt) and otherwise moved in a straight
// line in dB over kRampSeconds (moveTo), whatever the distance, so a measure that arrives
// while a track plays changes its level smoothly and never with a jump. The ducking level
// comes from outside, once per buffer, and is reached within the first kDuckSmoothFrames
// frames of the buffer to avoid a click. The limiter keeps every sample at or below
// kCeilingDb: it takes the gain down at once on a peak that would pass it and lets it back
// over about kLimiterReleaseSeconds. The measured gain already keeps true peaks below
// -1 dBTP; the limiter is the guard for what a measure cannot foresee (a file changed since,
// or the resampler's own overshoot).
//
// A track (a limited sound) is also watched by a LoudnessGuard as it leaves its gain: when
// it is heard far louder than the target, whatever its measure said, the gain falls by what
// the guard says over kFallSeconds, and for the rest of the track no gain above that is
// taken (moveTo() stops there). Each such fall is counted, so that the owner can have the
// track measured again.
//
// A fade to silence (bedtime) runs on top of all that, frame by frame, on the curve
// (1 - t)^3 of the time t gone: it falls steeply at first and gently at the end, which the
// ear hears as an even fall (about 18 dB down half-way), and it ends in true silence, so
// halting there is not heard.
class MusicLevel {
  public:
    static constexpr double kRampSeconds = 1.0;
    // Quick, as a blast must end before it has filled a 3 s window, but a fade and no click.
    static constexpr double kFallSeconds = 0.1;
    static constexpr double kCeilingDb = -1.0;
    static constexpr double kLimiterReleaseSeconds = 0.1;
    static constexpr std::size_t kDuckSmoothFrames = 64;

    MusicLevel(int rate, int channels);

    // A new track: this gain from its first sample, ducking where it stands, limiter at rest,
    // the guard watching afresh with no ceiling on the gain.
    void startAt(double gainDb);
    // Towards this gain (or the guard's ceiling, if lower), from where it now stands, over
    // kRampSeconds.
    void moveTo(double gainDb);
    // Fades to silence over this many seconds from the next frame on.
    void fadeOut(double seconds);
    // Back to full level at once (a new play of what was fading).
    void endFade();
    // The fade has reached silence: nothing more is heard until endFade() or startAt().
    bool faded() const { return fadeFrames_ > 0 && fadeDone_ >= fadeFrames_; }
    // Whether the limiter applies (tracks) or the sound passes untouched but for the gain
    // (short effects such as the key click keep their level).
    void setLimited(bool limited) { limited_ = limited; }

    int rate() const { return rate_; }
    int channels() const { return channels_; }
    double gainDb() const { return gainDb_; }
    double targetDb() const { return targetDb_; }
    // How many times the guard has had the gain fall since startAt().
    int falls() const { return falls_; }

    // Applies everything, in place, to `frames` frames; duckDb is the ducking level for this
    // buffer (0 for none, negative to lower).
    void process(float* samples, std::size_t frames, double duckDb);

  private:
    void fallBy(double db);

    int rate_;
    int channels_;
    double gainDb_ = 0.0;
    double targetDb_ = 0.0;
    double stepDb_ = 0.0;  // per frame while ramping
    double gainLinear_ = 1.0;
    double duckLinear_ = 1.0;
    double limiterGain_ = 1.0;
    double limiterRelease_;
    double ceiling_;
    bool limited_ = true;
    LoudnessGuard guard_;
    double ceilingDb_;      // the highest gain the guard still allows this track
    bool falling_ = false;  // the guard waits until a fall has landed
    int falls_ = 0;
    std::size_t fadeFrames_ = 0;  // 0: no fade
    std::size_t fadeDone_ = 0;
};

// Adds samples to a 16-bit stream, saturating at its limits.
void mixIntoS16(std::int16_t* stream, const float* samples, std::size_t count);

}  // namespace pokopon
