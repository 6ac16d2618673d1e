/*
 * Turns requests, sounds, losses and open results into flags and time marks, from which decide()
 * picks the next step. Nothing here reads a clock or touches the device: the caller passes the
 * time in, carries out the step and reports the outcome through opened(), openFailed() or
 * closed(), without which decide() would give the same step again. There is no locking, so calls
 * must be serialised, as the keeper does under its mutex.
 */
#include "playback/AudioDevicePolicy.h"

#include <algorithm>
#include <utility>

namespace pokopon {

AudioDevicePolicy::AudioDevicePolicy(Timing timing) : timing_(timing) {}

void AudioDevicePolicy::asked(TimePoint now) {
    // While open the hold below keeps it open; a pending ask would reopen it right after the
    // quiet spell closed it.
    if (!open_) askPending_ = true;
    const TimePoint until = now + timing_.requestHold;
    wantedUntil_ = wantedUntil_ ? std::max(*wantedUntil_, until) : until;
    lastSound_ = std::max(lastSound_, now);
}

void AudioDevicePolicy::sounded(TimePoint at) {
    // The keeper may pass the same stored time again on later turns, so an older time must not
    // move the mark back.
    lastSound_ = std::max(lastSound_, at);
}

void AudioDevicePolicy::lost() {
    if (!open_ || lost_) return;
    lost_ = true;
    outage_ = true;
    firstFailure_.clear();
    reports_.emplace_back("the sound device went away; opening it again when there is sound");
}

void AudioDevicePolicy::opened(TimePoint now) {
    askPending_ = false;
    if (outage_ && everOpened_) {
        std::string line = "the sound device is back";
        if (!firstFailure_.empty()) line += " (it was missing: " + firstFailure_ + ")";
        reports_.push_back(std::move(line));
    } else if (outage_) {
        reports_.emplace_back("an audio device was found; the sound is on");
    }
    open_ = true;
    lost_ = false;
    outage_ = false;
    everOpened_ = true;
    firstFailure_.clear();
    lastSound_ = std::max(lastSound_, now);
}

void AudioDevicePolicy::openFailed(TimePoint now, const std::string& reason) {
    askPending_ = false;
    if (!outage_ && !everOpened_) {
        reports_.push_back("no audio device: " + reason + "; trying again when there is sound");
    }
    // Later retries in the same outage keep the first reason, which opened() puts in its report.
    if (firstFailure_.empty()) firstFailure_ = reason;
    outage_ = true;
    nextRetry_ = now + timing_.retryPeriod;
}

void AudioDevicePolicy::closed(TimePoint now) {
    open_ = false;
    // Right after a loss the first attempt comes at once: it finds the server back or
    // records why not.
    if (lost_) nextRetry_ = now;
    lost_ = false;
}

AudioDevicePolicy::Decision AudioDevicePolicy::decide(TimePoint now, bool trackWanted) {
    if (open_) {
        if (lost_) return {Step::Close, std::nullopt};
        if (trackWanted) sounded(now);
        if (timing_.quietSpell <= Duration::zero()) return {};
        TimePoint quietFrom = lastSound_;
        // With a hold of 1 s and a quiet spell of 30 s, a request at 10 s that nothing follows
        // closes the device at 41 s.
        if (wantedUntil_) quietFrom = std::max(quietFrom, *wantedUntil_);
        const TimePoint closeAt = quietFrom + timing_.quietSpell;
        if (now >= closeAt) return {Step::Close, std::nullopt};
        return {Step::Wait, closeAt};
    }
    // A new request skips the wait for nextRetry_; openFailed() clears it, so further tries keep
    // to the retry period.
    if (askPending_) return {Step::Open, std::nullopt};
    const bool wanted = trackWanted || (wantedUntil_ && now < *wantedUntil_);
    if (!wanted) return {};
    if (!outage_ || now >= nextRetry_) return {Step::Open, std::nullopt};
    return {Step::Wait, nextRetry_};
}

std::vector<std::string> AudioDevicePolicy::takeReports() {
    return std::exchange(reports_, {});
}

}  // namespace pokopon
