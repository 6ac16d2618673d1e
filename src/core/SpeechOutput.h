#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace pokopon {

// Plays synthesized speech on a channel of its own, so that music, clicks and beeps are
// never disturbed by it. Both calls may come from any thread and return at once.
class SpeechOutput {
  public:
    virtual ~SpeechOutput() = default;
    // Replaces whatever speech is sounding with these mono 16-bit samples.
    virtual void play(std::vector<std::int16_t> samples, int sampleRate) = 0;
    // The same for the first part of an utterance whose rest follows shortly: the pause at
    // its end belongs to the utterance, so the music stays lowered through it.
    virtual void playFirstPart(std::vector<std::int16_t> samples, int sampleRate) {
        play(std::move(samples), sampleRate);
    }
    // Silences the speech channel at once.
    virtual void stop() = 0;
    // How much of the last first part is yet to be heard, by the output's own account (its
    // stream's clock): nullopt while it has not begun to sound (the device still opening),
    // zero once it has been heard to its end or something else replaced it. Any thread;
    // never waits. An output that cannot tell says it is over.
    virtual std::optional<std::chrono::nanoseconds> firstPartLeft() const {
        return std::chrono::nanoseconds::zero();
    }
};

}  // namespace pokopon
