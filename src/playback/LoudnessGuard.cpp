#include "playback/LoudnessGuard.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

namespace pokopon {

namespace {

constexpr double kShortTermSeconds = 3.0;

}  // namespace

void LoudnessGuard::StateDeleter::operator()(ebur128_state* state) const {
    ebur128_destroy(&state);
}

LoudnessGuard::LoudnessGuard(int rate, int channels, double targetLufs)
    : rate_(std::max(rate, 1)), channels_(std::max(channels, 1)), targetLufs_(targetLufs) {
    restart();
}

LoudnessGuard::~LoudnessGuard() = default;
LoudnessGuard::LoudnessGuard(LoudnessGuard&&) noexcept = default;
LoudnessGuard& LoudnessGuard::operator=(LoudnessGuard&&) noexcept = default;

void LoudnessGuard::restart() {
    // libebur128 has no reset: a new state. This happens at a track's open and, rarely, once
    // the gain has had to fall. The histogram keeps the integrated measure's memory fixed
    // however long the track plays.
    state_.reset(ebur128_init(static_cast<unsigned>(channels_), static_cast<unsigned long>(rate_),
                              EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_HISTOGRAM));
    framesSeen_ = 0;
    told_ = false;
    framesToCheck_ = static_cast<std::size_t>(kShortTermAfterSeconds * rate_);
}

double LoudnessGuard::add(const float* samples, std::size_t frames) {
    if (!state_ || frames == 0 || told_) return 0.0;
    if (ebur128_add_frames_float(state_.get(), samples, frames) != EBUR128_SUCCESS) return 0.0;
    framesSeen_ += frames;
    if (framesSeen_ < framesToCheck_) return 0.0;
    framesToCheck_ = framesSeen_ + static_cast<std::size_t>(kCheckEverySeconds * rate_);

    const double seconds = static_cast<double>(framesSeen_) / rate_;
    double fall = 0.0;
    double shortTerm = -HUGE_VAL;
    if (ebur128_loudness_shortterm(state_.get(), &shortTerm) == EBUR128_SUCCESS &&
        std::isfinite(shortTerm)) {
        // Before 3 s have played, the window is partly the silence the meter starts with:
        // counted over the sound there is instead.
        if (seconds < kShortTermSeconds)
            shortTerm += 10.0 * std::log10(kShortTermSeconds / seconds);
        if (shortTerm > targetLufs_ + kShortTermMarginLu) fall = shortTerm - targetLufs_;
    }
    double integrated = -HUGE_VAL;
    if (seconds >= kIntegratedAfterSeconds &&
        ebur128_loudness_global(state_.get(), &integrated) == EBUR128_SUCCESS &&
        std::isfinite(integrated) && integrated > targetLufs_ + kIntegratedMarginLu) {
        fall = std::max(fall, integrated - targetLufs_);
    }
    told_ = fall > 0.0;
    return fall;
}

}  // namespace pokopon
