#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "speech/OpenJTalkProcess.h"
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
    // Registers a running process so that a purge can kill it; false when already cancelled.
    virtual bool enlist(pid_t pid) = 0;
    virtual void withdraw(pid_t pid) = 0;
    virtual bool cancelled() = 0;
    virtual std::optional<PcmAudio> keptNumber(const LeadingNumber& number) = 0;
    // A leading number just synthesized.
    virtual void keepNumber(const LeadingNumber& number, const PcmAudio& audio) = 0;

    // Synthesis starts; the first piece is read at this rate.
    virtual void starting(int /*rate*/) {}
    // A process already loaded for this rate, if there is one to take.
    virtual std::unique_ptr<OpenJTalkProcess> takeLoaded(int /*rate*/) { return nullptr; }
    // The loaded process was taken and its piece is done: time to load the next.
    virtual void loadedTaken(int /*rate*/) {}
    // The leading number, with its pause, is ready before the rest; false when cancelled.
    virtual bool numberReady(const PcmAudio& /*start*/) { return true; }
};

// Synthesizes an utterance with open_jtalk, its pieces in order, up to one process per core
// at a time (rate changes split an utterance), the leading number from a kept clip when
// there is one. nullopt when the host cancels it; empty samples when there is nothing to
// say. `failure` gets the cause for the first piece that could not be synthesized; the rest
// still speaks.
std::optional<PcmAudio> synthesizeUtterance(const std::string& text, const OpenJTalkFiles& files,
                                            const std::filesystem::path& tempDir,
                                            SynthesisHost& host, std::string& failure);

}  // namespace pokopon
