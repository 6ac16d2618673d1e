#include "core/Bedtime.h"

#include "base/IntegerText.h"

namespace pokopon {

Bedtime::Bedtime(Timer& timer, const Clock& clock, Steps steps)
    : timer_(timer), clock_(clock), steps_(std::move(steps)) {}

std::chrono::milliseconds Bedtime::minuteFrom(const Environment& env) {
    const auto text = env ? env("POKOPON_MINUTE_SECONDS") : std::nullopt;
    if (!text) return kStandardMinute;
    const auto seconds = parseDigits(*text, 10);
    // A day's worth at most: anything longer is a typing error, not a shorter minute.
    if (!seconds || *seconds == 0 || *seconds > 86'400) return kStandardMinute;
    return std::chrono::milliseconds(*seconds * 1000);
}

void Bedtime::choose(int minutes) {
    timer_.stop();
    minutes_ = minutes > 0 ? minutes : 0;
    if (minutes_ == 0) {
        stage_ = Stage::Off;
        return;
    }
    stage_ = Stage::Counting;
    // The warning comes a minute before the end; a count of one minute warns at once.
    timer_.start(minute_ * (minutes_ - 1), [this] { warn(); });
}

// Each step moves on to the next stage before it acts, so that a step that fails still
// leaves the count going.
void Bedtime::warn() {
    stage_ = Stage::Warned;
    timer_.start(minute_, [this] { end(); });
    if (steps_.warn) steps_.warn();
}

void Bedtime::end() {
    stage_ = Stage::Fading;
    if (steps_.fadeOut && steps_.fadeOut()) {
        timer_.start(kFade, [this] { sayGoodNight(); });
    } else {
        sayGoodNight();
    }
}

void Bedtime::sayGoodNight() {
    stage_ = Stage::Asleep;
    lastGoodNight_ = clock_.steadyNow();
    if (steps_.goodNight) steps_.goodNight();
}

bool Bedtime::goodNightAgain() {
    if (stage_ != Stage::Asleep) return false;
    const auto now = clock_.steadyNow();
    if (now - lastGoodNight_ < kGoodNightSpacing) return false;
    lastGoodNight_ = now;
    return true;
}

}  // namespace pokopon
