#pragma once

#include "core/SpeechOutput.h"
#include "playback/SdlChunk.h"

#include <memory>
#include <mutex>

namespace pokopon {

class SdlAudio;

// SpeechOutput on the speech mixing channel, alongside music and beeps. Silent when there is
// no audio device. play() and stop() may be called from any thread.
class SdlSpeechOutput : public SpeechOutput {
  public:
    explicit SdlSpeechOutput(SdlAudio& audio);
    ~SdlSpeechOutput() override;
    SdlSpeechOutput(const SdlSpeechOutput&) = delete;
    SdlSpeechOutput& operator=(const SdlSpeechOutput&) = delete;

    void play(std::vector<std::int16_t> samples, int sampleRate) override;
    void stop() override;
    // True while speech is sounding.
    bool isSpeaking() const;

  private:
    SdlAudio& audio_;
    mutable std::mutex mutex_;
    std::unique_ptr<SdlChunk> current_;
};

}  // namespace pokopon
