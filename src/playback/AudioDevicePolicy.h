#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace pokopon {

// When to open and close the audio device, decided from what happened and the time alone,
// so the rules can be checked with a made-up clock. The device may go away (the sound
// server restarts) and comes back only when opened again; holding it open while nothing
// sounds keeps the sound card awake and wakes the program every buffer.
//
//  - Open while something should sound; a request to sound tries at once.
//  - After a loss or a failed open, try again every retryPeriod for as long as something
//    should sound (a track that is meant to play, or a request made within requestHold);
//    once nothing should, stop trying until the next request.
//  - Close after quietSpell with nothing sounding (zero or less: never). A paused track is
//    not sounding.
//  - Report one line when the sound goes away (or is missing at the start) and one when it
//    is back, with the reason from the first failed attempt; idle closing says nothing.
class AudioDevicePolicy {
  public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Duration = Clock::duration;

    struct Timing {
        Duration quietSpell = std::chrono::seconds(30);
        Duration retryPeriod = std::chrono::milliseconds(500);
        Duration requestHold = std::chrono::seconds(1);
    };

    enum class Step { Wait, Open, Close };
    struct Decision {
        Step step = Step::Wait;
        // When to decide again if nothing happens first; none: only when told something.
        std::optional<TimePoint> wakeAt;
    };

    explicit AudioDevicePolicy(Timing timing);

    // A sound was asked for, or a key went down that will ask for one.
    void asked(TimePoint now);
    // The open device played something at this time.
    void sounded(TimePoint at);
    // The device reported that it is gone.
    void lost();
    void opened(TimePoint now);
    void openFailed(TimePoint now, const std::string& reason);
    void closed(TimePoint now);

    // trackWanted: a track is meant to be playing (not paused, not at its end).
    Decision decide(TimePoint now, bool trackWanted);

    bool isOpen() const { return open_; }
    // Whether the sound is missing (lost, or never opened): the next open starts the
    // audio system afresh, since the sound server may have been replaced.
    bool inOutage() const { return outage_; }
    // Lines for the log since the last call.
    std::vector<std::string> takeReports();

  private:
    Timing timing_;
    bool open_ = false;
    bool lost_ = false;
    bool outage_ = false;
    bool everOpened_ = false;
    bool askPending_ = true;  // the start asks for the device
    std::string firstFailure_;
    TimePoint lastSound_{};
    std::optional<TimePoint> wantedUntil_;
    TimePoint nextRetry_{};
    std::vector<std::string> reports_;
};

}  // namespace pokopon
