#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "speech/CancellableWork.h"
#include "speech/KeptSpeech.h"
#include "speech/PreparationPlan.h"
#include "speech/Synthesizer.h"

namespace pokopon {

class Log;

// The engine's background: it synthesizes the prepared set ahead of need, in the order of
// its plan, at a low priority, and writes kept speech to disk (the disk is written from here
// only). A new set cancels work on texts it no longer holds. All its data is its own, under
// its own lock; it never holds that lock while it synthesizes, reads or writes the disk, or
// logs.
class PreparationLane {
  public:
    // Called, from this lane's thread, when it is about to synthesize at a rate: live speech
    // will most likely read one of the prepared texts next and wants a process loaded.
    using WantLoaded = std::function<void(int rate)>;

    PreparationLane(SynthesizerFactory& factory, KeptSpeech& kept, Log& log, WantLoaded wantLoaded);
    ~PreparationLane();
    PreparationLane(const PreparationLane&) = delete;
    PreparationLane& operator=(const PreparationLane&) = delete;

    void start();
    // Cancels what runs and lets the thread end.
    void requestStop();
    // Waits for the thread, then writes what is still waiting for the disk: the words just
    // before the program ends are there next time.
    void finish();

    void setVoice(std::optional<VoiceSetup> voice);
    void prepare(const std::vector<std::string>& texts);
    // Keeps this on disk, soon.
    void storeLater(const std::string& key, const KeptSpeech::Audio& audio);

    // Nothing left to do: every text of the set and every number clip it wants is kept, and
    // everything synthesized is on disk.
    bool isIdle() const;
    bool waitUntilIdle(std::chrono::milliseconds timeout) const;

  private:
    class Host;

    void run();
    bool idleLocked() const;
    void prepareNumber(const LeadingNumber& number, std::uint64_t generation,
                       const VoiceSetup& voice, bool atTheSetsSpeed);
    std::optional<PcmAudio> loadOrRender(const std::string& text, std::uint64_t generation,
                                         const VoiceSetup& voice, bool& fromDisk);
    void storeOnDisk(const std::string& key, const PcmAudio& audio);

    SynthesizerFactory& factory_;
    KeptSpeech& kept_;
    Log& log_;
    const WantLoaded wantLoaded_;
    CancellableWork work_;
    std::atomic<bool> diskFailureTold_ = false;

    // One rule: held only to look at or change the plan and the state below, never while
    // synthesizing, reading or writing the disk, or logging (the thread marks itself busy_
    // and lets go); the memory's lock (KeptSpeech) may be taken under it, never the other way.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    mutable std::condition_variable idleChanged_;
    bool stopping_ = false;
    std::optional<VoiceSetup> voice_;
    PreparationPlan plan_;
    std::optional<std::string> preparing_;
    bool busy_ = false;
    std::deque<std::pair<std::string, KeptSpeech::Audio>> diskWrites_;

    std::jthread thread_;  // named "pokopon-prepare"; stopped by requestStop()
};

}  // namespace pokopon
