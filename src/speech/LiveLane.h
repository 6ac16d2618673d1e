#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "speech/CancellableWork.h"
#include "speech/KeptSpeech.h"
#include "speech/LoadedSynthesizer.h"
#include "speech/Synthesizer.h"

namespace pokopon {

class Log;
class PreparationLane;
class SpeechOutput;

// The engine's live speech: the newest utterance asked for, and nothing older, reaches the
// output. Each is played from memory or disk when kept, else synthesized on this lane's
// thread; a leading number is heard from its clip while the rest is synthesized. A
// synthesizer is kept loaded ahead at the rate most likely next, by the thread alone.
//
// Only this lane's thread touches the output, and never while holding the lane's lock:
// stopping the speech channel waits for SDL's audio lock, which speak() must never wait for.
class LiveLane {
  public:
    LiveLane(SpeechOutput& output, Log& log, SynthesizerFactory& factory, KeptSpeech& kept,
             PreparationLane& background);
    ~LiveLane();
    LiveLane(const LiveLane&) = delete;
    LiveLane& operator=(const LiveLane&) = delete;

    void start();
    // Cancels what runs and lets the thread end.
    void requestStop();
    void join();

    void setVoice(std::optional<VoiceSetup> voice);
    // Returns at once; throws SpeechError without a voice.
    void speak(const std::string& text);
    // The background synthesizes at this rate: load a synthesizer for it when nothing else
    // is to do.
    void wantLoaded(int rate);

  private:
    using Clock = std::chrono::steady_clock;
    struct Request {
        std::uint64_t generation;
        std::string text;
        KeptSpeech::Audio ready;  // already synthesized: only needs playing
    };
    // The start of an utterance that is already sounding.
    struct Lead {
        std::size_t samples = 0;
        // Given up waiting for it to begin sounding (the output never got it: no device).
        Clock::time_point startBy;
    };
    class Host;

    void run();
    // Until the output has played the lead (all but its last moment), with mutex_ held.
    void waitForLead(const Lead& lead, std::uint64_t generation,
                     std::unique_lock<std::mutex>& lock);
    void speakNow(const Request& request, const VoiceSetup& voice, LoadedSynthesizer& loaded,
                  std::unique_lock<std::mutex>& lock);
    // nullopt when cancelled; empty samples when there is nothing to say. A leading number
    // is played as soon as it is ready, and the lead says how much of the result is already
    // sounding.
    std::optional<PcmAudio> render(const Request& request, const VoiceSetup& voice,
                                   LoadedSynthesizer& loaded, Lead& lead);
    // Plays samples for the utterance of `generation`, unless a newer one has come;
    // firstPart when the rest of the utterance follows.
    bool play(const std::vector<std::int16_t>& samples, int sampleRate, std::uint64_t generation,
              bool firstPart = false);

    SpeechOutput& output_;
    Log& log_;
    SynthesizerFactory& factory_;
    KeptSpeech& kept_;
    PreparationLane& background_;
    CancellableWork work_;

    // One rule: held only to look at or change the request and the state below, never while
    // synthesizing, reading the disk or calling the output (each runs with it released), so
    // speak() on the window's thread never waits behind them. Under it the lane may take the
    // work's lock (CancellableWork) and the memory's (KeptSpeech), never the other way.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::optional<VoiceSetup> voice_;
    std::optional<Request> request_;
    bool loadWanted_ = false;
    int loadRate_ = 0;

    std::jthread thread_;  // named "pokopon-live"; stopped by requestStop()
};

}  // namespace pokopon
