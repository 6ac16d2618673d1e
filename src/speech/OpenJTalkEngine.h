#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/SpeechEngine.h"
#include "speech/DiskSpeechCache.h"
#include "speech/PreparationPlan.h"
#include "speech/SpeechCache.h"
#include "speech/UtterancePlan.h"
#include "speech/VoiceLocator.h"
#include "speech/WavReader.h"

namespace pokopon {

class Log;
class OpenJTalkProcess;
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
// speaks its first words without waiting for Open JTalk. The disk is written from the
// background thread only.
//
// Only the live worker touches the output, and never while holding the engine's lock:
// stopping the speech channel waits for SDL's audio lock, which speak() must never wait for.
// The voice that initialize() finds, or why there is none, and every failed synthesis are
// written to the log, one line each.
class OpenJTalkEngine : public SpeechEngine {
  public:
    // Searches the usual places, starting with voices/ beside the executable, and keeps
    // speech in the user's cache folder.
    OpenJTalkEngine(SpeechOutput& output, Log& log, const std::filesystem::path& executableDir);
    // An empty cache folder keeps nothing on disk.
    OpenJTalkEngine(SpeechOutput& output, Log& log, VoiceLocator locator,
                    std::filesystem::path cacheFolder = {});
    ~OpenJTalkEngine() override;
    OpenJTalkEngine(const OpenJTalkEngine&) = delete;
    OpenJTalkEngine& operator=(const OpenJTalkEngine&) = delete;

    bool initialize() override;
    void speak(const std::string& text) override;
    void prepare(const std::vector<std::string>& texts) override;

    // Whether speak(text) would start without synthesis.
    bool isPrepared(const std::string& text) const;
    // Whether the background has nothing left to do: every text of the prepared set and every
    // number clip it wants is kept, and everything synthesized is on disk.
    bool isIdle() const;

  private:
    enum class Lane { Live, Prepare };
    using Audio = SpeechCache::Audio;
    using Clock = std::chrono::steady_clock;
    // What synthesis needs, known once initialize() has found a voice.
    struct Setup {
        OpenJTalkFiles files;
        std::filesystem::path tempDir;
        std::string voiceKey;  // the voice, dictionary and program as they stand, for disk keys
    };
    struct Request {
        std::uint64_t generation;
        std::string text;
        Audio ready;  // already synthesized: only needs playing
    };
    // The start of a live utterance that is already sounding.
    struct Lead {
        std::size_t samples = 0;
        Clock::time_point endsAt;
    };
    class LaneHost;

    void liveLoop();
    void prepareLoop();
    // nullopt when cancelled; empty samples when there is nothing to say. Given a lead, a
    // leading number is played as soon as it is ready and the lead says how much of the
    // result is already sounding.
    std::optional<PcmAudio> render(const std::string& text, Lane lane, std::uint64_t token,
                                   const Setup& setup, Lead* lead = nullptr);
    // Plays samples for the live utterance `token`, unless a newer one has come; firstPart
    // when the rest of the utterance follows.
    bool playLive(const std::vector<std::int16_t>& samples, int sampleRate, std::uint64_t token,
                  bool firstPart = false);
    bool cancelledLocked(Lane lane, std::uint64_t token) const;
    bool cancelled(Lane lane, std::uint64_t token) const;
    // Registers a running process so that a purge can kill it; false when already cancelled.
    bool enlist(Lane lane, std::uint64_t token, pid_t pid);
    void withdraw(Lane lane, pid_t pid);
    // The clip of a number, from memory or else from disk; nullopt when neither has it.
    std::optional<PcmAudio> keptNumber(const LeadingNumber& number, const Setup& setup);
    // Keeps a number's clip in memory and, when `diskKey` is given, on disk too.
    void keepNumber(const LeadingNumber& number, const PcmAudio& audio,
                    const std::string& diskKey = {});
    // Finds a leading number's clip or synthesizes it on its own, and keeps it.
    void prepareNumber(const LeadingNumber& number, std::uint64_t token, const Setup& setup,
                       bool atTheSetsSpeed);
    std::optional<PcmAudio> loadOrRender(const std::string& text, std::uint64_t token,
                                         const Setup& setup, bool& fromDisk);
    void storeLaterLocked(const std::string& key, const Audio& audio);
    void keepWarm(int rate, const OpenJTalkFiles& files, const std::filesystem::path& tempDir);
    // The background has to synthesize, because nothing was kept: live speech, which most
    // likely reads one of the prepared texts next, will want a process loaded at this rate.
    void wantLoadedLocked(int rate);
    void logFailure(const std::string& text, const std::string& cause);

    SpeechOutput& output_;
    Log& log_;
    const VoiceLocator locator_;

    mutable std::mutex mutex_;
    std::condition_variable liveWake_;
    std::condition_variable prepareWake_;
    bool stopping_ = false;
    std::optional<Setup> setup_;
    SpeechCache cache_;
    DiskSpeechCache disk_;
    // Entries for the disk, written by the background thread.
    std::deque<std::pair<std::string, Audio>> diskWrites_;
    bool diskFailureTold_ = false;

    // Live speech: only the newest generation may reach the output.
    std::uint64_t generation_ = 0;
    std::optional<Request> request_;
    std::vector<pid_t> liveChildren_;
    bool warmRequested_ = false;
    int warmRate_ = 0;

    // Preparation: a new set cancels work on texts it no longer holds.
    std::uint64_t prepareGeneration_ = 0;
    PreparationPlan plan_;
    std::optional<std::string> preparing_;
    bool backgroundBusy_ = false;
    std::vector<pid_t> prepareChildren_;

    // Owned by the live thread.
    std::unique_ptr<OpenJTalkProcess> warm_;

    std::thread liveThread_;
    std::thread prepareThread_;
};

}  // namespace pokopon
