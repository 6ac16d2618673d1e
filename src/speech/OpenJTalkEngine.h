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
#include <vector>

#include "speech/SpeechCache.h"
#include "speech/SpeechEngine.h"
#include "speech/UtterancePlan.h"
#include "speech/VoiceLocator.h"
#include "speech/WavReader.h"

namespace pokopon {

class Log;
class OpenJTalkProcess;
class SpeechOutput;

// Speaks through the open_jtalk program. Each utterance is synthesized on a worker thread
// and handed to the output whole; an Open JTalk process is kept loaded ahead so that the
// next utterance does not wait for the dictionary and voice to load. An utterance that
// starts with a number and a space ("3 きつね") is the exception: the number is spoken as a
// phrase of its own, from a kept clip where there is one, while the rest is synthesized.
//
// Only the live worker touches the output, and never while holding the engine's lock:
// stopping the speech channel waits for SDL's audio lock, which speak() must never wait for.
// The voice that initialize() finds, or why there is none, and every failed synthesis are
// written to the log, one line each.
class OpenJTalkEngine : public SpeechEngine {
  public:
    // Searches the usual places, starting with voices/ beside the executable.
    OpenJTalkEngine(SpeechOutput& output, Log& log, const std::filesystem::path& executableDir);
    OpenJTalkEngine(SpeechOutput& output, Log& log, VoiceLocator locator);
    ~OpenJTalkEngine() override;
    OpenJTalkEngine(const OpenJTalkEngine&) = delete;
    OpenJTalkEngine& operator=(const OpenJTalkEngine&) = delete;

    bool initialize() override;
    void speak(const std::string& text) override;
    void prepare(const std::vector<std::string>& texts) override;

    // Whether speak(text) would start without synthesis.
    bool isPrepared(const std::string& text) const;

  private:
    enum class Lane { Live, Prepare };
    using Audio = SpeechCache::Audio;
    using Clock = std::chrono::steady_clock;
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

    void liveLoop();
    void prepareLoop();
    // nullopt when cancelled; empty samples when there is nothing to say. Given a lead, a
    // leading number is played as soon as it is ready and the lead says how much of the
    // result is already sounding.
    std::optional<PcmAudio> render(const std::string& text, Lane lane, std::uint64_t token,
                                   const OpenJTalkFiles& files,
                                   const std::filesystem::path& tempDir, Lead* lead = nullptr);
    // Plays samples for the live utterance `token`, unless a newer one has come.
    bool playLive(const std::vector<std::int16_t>& samples, int sampleRate, std::uint64_t token);
    bool cancelledLocked(Lane lane, std::uint64_t token) const;
    bool cancelled(Lane lane, std::uint64_t token) const;
    // Registers a running process so that a purge can kill it; false when already cancelled.
    bool enlist(Lane lane, std::uint64_t token, pid_t pid);
    void withdraw(Lane lane, pid_t pid);
    void keepNumber(const LeadingNumber& number, const PcmAudio& audio);
    // Synthesizes a leading number on its own and keeps it.
    void prepareNumber(const LeadingNumber& number, std::uint64_t token,
                       const OpenJTalkFiles& files, const std::filesystem::path& tempDir);
    void keepWarm(int rate, const OpenJTalkFiles& files, const std::filesystem::path& tempDir);
    void logFailure(const std::string& text, const std::string& cause);

    SpeechOutput& output_;
    Log& log_;
    const VoiceLocator locator_;

    mutable std::mutex mutex_;
    std::condition_variable liveWake_;
    std::condition_variable prepareWake_;
    bool stopping_ = false;
    std::optional<OpenJTalkFiles> files_;
    std::filesystem::path tempDir_;
    SpeechCache cache_;

    // Live speech: only the newest generation may reach the output.
    std::uint64_t generation_ = 0;
    std::optional<Request> request_;
    std::vector<pid_t> liveChildren_;
    bool warmRequested_ = false;
    int warmRate_ = 0;

    // Preparation: a new set cancels work on texts it no longer holds.
    std::uint64_t prepareGeneration_ = 0;
    std::deque<std::string> prepareQueue_;
    // Leading numbers of the set not yet kept: they come first, since every announcement of
    // a new name starts with one.
    std::deque<LeadingNumber> numberQueue_;
    std::optional<std::string> preparing_;
    std::vector<pid_t> prepareChildren_;

    // Owned by the live thread.
    std::unique_ptr<OpenJTalkProcess> warm_;

    std::thread liveThread_;
    std::thread prepareThread_;
};

}  // namespace pokopon
