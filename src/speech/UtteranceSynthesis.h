#pragma once

#include <memory>
#include <optional>
#include <string>

#include "speech/Synthesizer.h"
#include "speech/UtterancePlan.h"
#include "speech/VoiceLocator.h"
#include "speech/WavReader.h"

namespace pokopon {

// What the synthesis of one utterance asks of the one who wants it: whether it is still
// wanted, where kept number clips are, and, for live speech, the process kept loaded ahead
// and the number to play before the rest is ready.
class SynthesisHost {
  public:
    virtual ~SynthesisHost() = default;
    // Registers a running synthesis so that a purge can cancel it; false when already
    // cancelled. It stays registered until withdrawn, and is withdrawn before it goes.
    virtual bool enlist(Synthesizer& synthesizer) = 0;
    virtual void withdraw(Synthesizer& synthesizer) = 0;
    virtual bool cancelled() = 0;
    virtual std::optional<PcmAudio> keptNumber(const LeadingNumber& number) = 0;
    // A leading number just synthesized.
    virtual void keepNumber(const LeadingNumber& number, const PcmAudio& audio) = 0;

    // Synthesis starts; the first piece is read at this rate.
    virtual void starting(int /*rate*/) {}
    // A synthesizer already loaded for this rate, if there is one to take.
    virtual std::unique_ptr<Synthesizer> takeLoaded(int /*rate*/) { return nullptr; }
    // The loaded synthesizer was taken and its piece is done: time to load the next.
    virtual void loadedTaken(int /*rate*/) {}
    // The leading number, with its pause, is ready before the rest; false when cancelled.
    virtual bool numberReady(const PcmAudio& /*start*/) { return true; }
};

// Synthesizes an utterance, its pieces in order, up to one synthesizer per core at a time
// (rate changes split an utterance), the leading number from a kept clip when there is one.
// nullopt when the host cancels it; empty samples when there is nothing to say. `failure`
// gets the cause for the first piece that could not be synthesized; the rest still speaks.
std::optional<PcmAudio> synthesizeUtterance(const std::string& text, const OpenJTalkFiles& files,
                                            SynthesizerFactory& factory, SynthesisHost& host,
                                            std::string& failure);

}  // namespace pokopon
