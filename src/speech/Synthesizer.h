#pragma once

#include <memory>
#include <optional>
#include <string>

#include "speech/VoiceLocator.h"
#include "speech/WavReader.h"

namespace pokopon {

// One synthesis of one line of text. It starts loading its dictionary and voice when it is
// made and then waits for its text, so one made ahead of need saves that load time.
class Synthesizer {
  public:
    // Ends the synthesis if it still runs and leaves nothing behind.
    virtual ~Synthesizer() = default;

    // Hands over the text (line breaks become spaces); false when it could not be handed over.
    virtual bool send(const std::string& text) = 0;
    // Whether it has ended (done, failed or cancelled), without waiting.
    virtual bool hasEnded() const = 0;
    // Blocks until it has ended.
    virtual void waitUntilEnded() = 0;
    // What it said, once ended (blocking until then); nullopt when it failed, and error()
    // says why.
    virtual std::optional<PcmAudio> finish() = 0;
    virtual const std::string& error() const = 0;
    // Ends it at once, from any thread, until finish() has returned; it then fails.
    virtual void cancel() = 0;
};

// The voice the engine speaks with, once one is found.
struct VoiceSetup {
    OpenJTalkFiles files;
    std::string key;  // the voice, dictionary and program as they stand, for disk keys
};

// Makes synthesizers, each for a voice at a rate.
class SynthesizerFactory {
  public:
    virtual ~SynthesizerFactory() = default;
    // Null when none can be made; whyNot then says why.
    virtual std::unique_ptr<Synthesizer> start(const OpenJTalkFiles& files, int rate,
                                               std::string& whyNot) = 0;
};

}  // namespace pokopon
