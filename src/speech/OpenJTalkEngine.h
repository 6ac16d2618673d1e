#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/SpeechEngine.h"
#include "speech/KeptSpeech.h"
#include "speech/LiveLane.h"
#include "speech/PreparationLane.h"
#include "speech/Synthesizer.h"
#include "speech/VoiceLocator.h"

namespace pokopon {

class Log;
class SpeechOutput;

// Speaks through the open_jtalk program. Each utterance is synthesized on a worker thread
// and handed to the output whole. An utterance that starts with a number and a space
// ("3 きつね") is the exception: the number is spoken as a phrase of its own, from a kept clip
// where there is one, while the rest is synthesized. The clips of the prepared set's numbers
// are also kept for the reading speeds next to its own, so that the first announcement after
// a speed step starts at once too.
//
// An Open JTalk process is kept loaded ahead, at the rate most likely next, so that the next
// utterance does not wait for the dictionary and voice to load. None is loaded while nothing
// needs synthesis, as at a start-up that speaks from disk: the window has both cores then.
//
// What is synthesized is also kept on disk, by voice and exact text, so that a later run
// speaks its first words without waiting for Open JTalk.
//
// The work runs in two lanes, each with its own thread and data: live speech (LiveLane) and
// the preparation ahead of need with the disk writes (PreparationLane). speak() and prepare()
// only record what is wanted and return; no lock they take is held for synthesis, the disk,
// the output or the log. The voice that initialize() finds, or why there is none, and every
// failed synthesis are written to the log, one line each.
class OpenJTalkEngine : public SpeechEngine {
  public:
    // Searches the usual places, starting with voices/ beside the executable, and keeps
    // speech in the user's cache folder.
    OpenJTalkEngine(SpeechOutput& output, Log& log, const std::filesystem::path& executableDir);
    // An empty cache folder keeps nothing on disk. Without a factory, open_jtalk is run.
    OpenJTalkEngine(SpeechOutput& output, Log& log, VoiceLocator locator,
                    std::filesystem::path cacheFolder = {},
                    std::unique_ptr<SynthesizerFactory> factory = nullptr);
    ~OpenJTalkEngine() override;
    OpenJTalkEngine(const OpenJTalkEngine&) = delete;
    // Asks both lanes to stop after the step under way, without waiting: on the way out.
    void requestStop();
    OpenJTalkEngine& operator=(const OpenJTalkEngine&) = delete;

    bool initialize() override;
    void speak(const std::string& text) override;
    void prepare(const std::vector<std::string>& texts) override;

    // Whether speak(text) would start without synthesis.
    bool isPrepared(const std::string& text) const;
    // Whether the background has nothing left to do: every text of the prepared set and every
    // number clip it wants is kept, and everything synthesized is on disk.
    bool isIdle() const;
    // Waits until isIdle(); false when the time ran out first.
    bool waitUntilIdle(std::chrono::milliseconds timeout) const;

  private:
    Log& log_;
    const VoiceLocator locator_;
    const std::unique_ptr<SynthesizerFactory> factory_;
    KeptSpeech kept_;
    PreparationLane preparation_;
    LiveLane live_;
};

}  // namespace pokopon
