#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "speech/Synthesizer.h"

namespace pokopon::testing {

// Syntheses that the test drives: each finishes as soon as its text arrives, unless the test
// holds its text, and then only when the test releases it (or the engine cancels it). The
// script records every synthesizer made, at which rate, what it was given and how it ended.
// The audio for a text is a tone after a leading silence, the same every time, its length
// following the text's length and the rate as Open JTalk's does.
class SynthesisScript {
  public:
    struct Record {
        int rate = 0;
        std::optional<std::string> text;
        bool cancelled = false;
        bool finished = false;  // its result was taken
        bool destroyed = false;
    };

    static constexpr int kSampleRate = 48'000;
    static constexpr int kLeadingSilenceMs = 100;
    // The length of each UTF-8 character's speech at rate 0.
    static constexpr int kMsPerCharacter = 60;

    // A factory for the engine; the script must outlive it.
    std::unique_ptr<SynthesizerFactory> factory();

    void hold(const std::string& text);
    void holdEverything();
    // Lets held syntheses of the text finish, now and from now on.
    void release(const std::string& text);
    void releaseEverything();
    // Syntheses of this text fail with this cause.
    void failOn(const std::string& text, const std::string& cause);
    void failEverything(const std::string& cause);
    // No synthesizer can be made; whyNot is the cause.
    void refuseToStart(const std::string& whyNot);

    // Waits (for at most 10 s, against a hang) until `done` holds for the records.
    bool waitUntil(const std::function<bool(const std::vector<Record>&)>& done) const;
    // Waits until a synthesizer has been given the text.
    bool waitForText(const std::string& text) const;
    std::vector<Record> records() const;
    // The texts given to synthesizers, in order.
    std::vector<std::string> texts() const;
    // How many synthesizers were given this text.
    std::size_t count(const std::string& text) const;
    // Synthesizers made and waiting for a text: loaded ahead.
    std::vector<int> loadedRates() const;

    // What a synthesis of this text at this rate says.
    static PcmAudio audioFor(const std::string& text, int rate);

  private:
    class Factory;
    class Fake;
    bool heldLocked(const std::string& text) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Record> records_;
    bool holdEverything_ = false;
    std::set<std::string> held_;
    std::set<std::string> released_;
    std::map<std::string, std::string> failures_;
    std::optional<std::string> failAll_;
    std::optional<std::string> refusal_;
};

}  // namespace pokopon::testing
