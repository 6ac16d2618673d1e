#pragma once

#include <ebur128.h>

#include <cstddef>
#include <memory>

#include "core/Loudness.h"

namespace pokopon {

// The last word on how loud a track is heard, whatever its measure says: a measure can be
// wrong (a file rewritten louder behind the store's back, a stored entry gone bad), and a
// child's ears must not pay for it. Fed the track's samples as they leave its gain (before
// the ducking under the voice and the limiter), it keeps the loudness since the track began
// and over the last 3 s, the EBU R128 way, and says how far the gain must fall when either
// is far above the target:
//  - the short-term loudness more than kShortTermMarginLu over it, from kShortTermAfterSeconds
//    on (over the sound there is while less than 3 s has played);
//  - the integrated loudness more than kIntegratedMarginLu over it, from
//    kIntegratedAfterSeconds on.
// The fall brings the loudness that passed its margin to the target. The guard then says
// nothing more until restart(), which its owner calls once the gain has got there, so the
// loud part already heard is never counted twice. A correctly measured track plays at the
// target and stays far inside both margins.
//
// Plain arithmetic for the audio thread; no sound device needed.
class LoudnessGuard {
  public:
    static constexpr double kShortTermMarginLu = 8.0;
    static constexpr double kIntegratedMarginLu = 3.0;
    static constexpr double kShortTermAfterSeconds = 0.1;
    static constexpr double kIntegratedAfterSeconds = 5.0;
    static constexpr double kCheckEverySeconds = 0.1;

    LoudnessGuard(int rate, int channels, double targetLufs = kCommonLoudnessLufs);
    ~LoudnessGuard();
    LoudnessGuard(LoudnessGuard&&) noexcept;
    LoudnessGuard& operator=(LoudnessGuard&&) noexcept;

    // Measuring starts afresh: a new track, or the gain has fallen where it was told to.
    void restart();
    // Adds interleaved frames; returns by how many dB the gain must fall now (0: no need, or
    // it was already told since the last restart()).
    double add(const float* samples, std::size_t frames);

  private:
    struct StateDeleter {
        void operator()(ebur128_state* state) const;
    };

    int rate_;
    int channels_;
    double targetLufs_;
    std::unique_ptr<ebur128_state, StateDeleter> state_;
    std::size_t framesSeen_ = 0;
    std::size_t framesToCheck_ = 0;
    bool told_ = false;
};

}  // namespace pokopon
