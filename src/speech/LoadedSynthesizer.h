#pragma once

#include <memory>

#include "speech/Synthesizer.h"
#include "speech/VoiceLocator.h"

namespace pokopon {

// One synthesizer made ahead of need, for a voice at a rate, so that the next utterance does
// not wait for the dictionary and voice to load. Not thread-safe: live speech keeps it as a
// local of its thread, where no other thread can reach it.
class LoadedSynthesizer {
  public:
    explicit LoadedSynthesizer(SynthesizerFactory& factory) : factory_(factory) {}

    // The loaded synthesizer, if it is for this voice and rate and still waits for its text.
    std::unique_ptr<Synthesizer> take(int rate, const OpenJTalkFiles& files);
    // Makes one for this voice and rate unless there is one; one for anything else goes.
    void keep(int rate, const OpenJTalkFiles& files);

  private:
    bool fits(int rate, const OpenJTalkFiles& files) const;

    SynthesizerFactory& factory_;
    std::unique_ptr<Synthesizer> synthesizer_;
    int rate_ = 0;
    OpenJTalkFiles files_;
};

}  // namespace pokopon
