#pragma once

#include "core/SpeechOutput.h"
#include "playback/SdlChunk.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace pokopon {

class SdlAudio;

// SpeechOutput on the voice's own stream straight to the sound server where there is one
// (SdlAudio::instantStream(): heard within a few milliseconds, where a mixed sound waits
// behind what the mixer's stream holds ahead), else on the speech mixing channel alongside
// music and beeps. play() and stop() may be called from any thread and never wait for the
// device (handing speech to the voice's stream waits at most for that stream's thread to
// finish a message): speech asked for while it opens starts once it is open; while there is
// no device at all it is not heard.
class SdlSpeechOutput : public SpeechOutput {
  public:
    explicit SdlSpeechOutput(SdlAudio& audio);
    ~SdlSpeechOutput() override;
    SdlSpeechOutput(const SdlSpeechOutput&) = delete;
    SdlSpeechOutput& operator=(const SdlSpeechOutput&) = delete;

    void play(std::vector<std::int16_t> samples, int sampleRate) override;
    void playFirstPart(std::vector<std::int16_t> samples, int sampleRate) override;
    void stop() override;
    // From the clock of where it plays: the mixer's stream (the first part's length past the
    // buffer it began in), or the wall clock from when the voice's stream was given it.
    std::optional<std::chrono::nanoseconds> firstPartLeft() const override;
    // True from play() until the channel has played it (its quiet ends included) or stop();
    // false while there is no device. From atomics: never waits.
    bool isSpeaking() const;
    // Whether the voice is audible at this point of the output stream (SdlAudio's
    // streamTime()): from the start of what is playing to its last sample loud enough to
    // hear, or to its end when more follows. A quiet tail does not count. For the audio
    // thread, which also checks that the channel still plays; any thread.
    bool audibleAt(std::chrono::nanoseconds streamTime) const;
    // The same for speech on the voice's own stream, now by the wall clock. Any thread.
    bool audibleNow() const;

  private:
    struct Timing {
        std::chrono::nanoseconds audible{0};  // to the last audible sample
        std::chrono::nanoseconds length{0};
        bool moreFollows = false;
        std::uint64_t serial = 0;
    };
    void start(std::vector<std::int16_t> samples, int sampleRate, bool moreFollows);
    // Plays the chunk on the voice's own stream if there is one; false if it is not played.
    bool playInstantly(const SdlChunk& chunk, const Timing& timing);
    void haltMixedSpeech();

    SdlAudio& audio_;
    // The sound on the speech channel: the engine's thread only (it must outlive its play).
    std::shared_ptr<SdlChunk> current_;
    std::atomic<std::int64_t> audibleUntilNs_{0};         // the mixer's stream time
    std::atomic<std::int64_t> instantAudibleUntilNs_{0};  // steady clock
    // Where on the stream's clock the last first part ends; kNotStarted until its task has
    // run, 0 once something else was asked for. Only the latest start() may set it.
    static constexpr std::int64_t kNotStarted = -1;
    std::atomic<std::int64_t> firstPartEndsNs_{0};
    // Which clock firstPartEndsNs_ is on: the steady clock (the voice's stream) or the mixer's
    // stream time. Written before it.
    std::atomic<bool> firstPartOnWallClock_{false};
    std::atomic<std::uint64_t> starts_{0};
};

}  // namespace pokopon
