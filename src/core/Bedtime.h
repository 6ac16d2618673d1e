#pragma once

#include <chrono>
#include <functional>

#include "base/Environment.h"
#include "core/Clock.h"
#include "core/Timer.h"

namespace pokopon {

// The bedtime timer a parent sets from the menu. It counts from the moment it is chosen and
// lasts until the program ends (nothing is saved). A minute before the end the player warns;
// at the end the music fades out, and after the fade the player says good night. From then
// on tracks are refused until the parent lifts it or chooses a new time.
//
// Stages: Off -> Counting -> Warned -> Fading -> Asleep; choosing 0 goes back to Off from
// any of them, choosing a time starts Counting afresh. With nothing playing at the end there
// is nothing to fade, and the good night follows at once.
class Bedtime {
  public:
    enum class Stage { Off, Counting, Warned, Fading, Asleep };

    static constexpr std::chrono::milliseconds kStandardMinute{60'000};
    static constexpr std::chrono::milliseconds kFade{10'000};
    // A child pressing keys after good night hears it again at most this often.
    static constexpr std::chrono::milliseconds kGoodNightSpacing{10'000};

    // What the player does at each step. The steps run from the timer, so each must deal with
    // its own errors.
    struct Steps {
        std::function<void()> warn;
        // Starts the fade of kFade; false when nothing plays and there is nothing to fade.
        std::function<bool()> fadeOut;
        std::function<void()> goodNight;
    };

    Bedtime(Timer& timer, const Clock& clock, Steps steps);

    // The length of a minute of the count: POKOPON_MINUTE_SECONDS seconds when it holds a
    // whole number from 1 on (tests shorten the count with it), a real minute otherwise.
    static std::chrono::milliseconds minuteFrom(const Environment& env);
    void setMinute(std::chrono::milliseconds minute) { minute_ = minute; }

    // 0 lifts it; any other number of minutes starts the count afresh from now.
    void choose(int minutes);
    int minutes() const { return minutes_; }
    Stage stage() const { return stage_; }
    // From the end of the count on: tracks are refused and focus moves are silent.
    bool refusing() const { return stage_ == Stage::Fading || stage_ == Stage::Asleep; }
    // A track was refused: whether to say good night again now. Never during the fade (the
    // good night comes at its end), and at most once every kGoodNightSpacing.
    bool goodNightAgain();

  private:
    void warn();
    void end();
    void sayGoodNight();

    Timer& timer_;
    const Clock& clock_;
    Steps steps_;
    std::chrono::milliseconds minute_ = kStandardMinute;
    int minutes_ = 0;
    Stage stage_ = Stage::Off;
    std::chrono::milliseconds lastGoodNight_{0};
};

}  // namespace pokopon
