#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "speech/DiskSpeechCache.h"
#include "speech/SpeechCache.h"
#include "speech/UtterancePlan.h"
#include "speech/WavReader.h"

namespace pokopon {

// The speech both lanes of the engine keep: in memory, under a lock of its own that is held
// only for the memory's bookkeeping, never for synthesis, disk or output; and on disk.
class KeptSpeech {
  public:
    using Audio = SpeechCache::Audio;

    // An empty folder keeps nothing on disk.
    explicit KeptSpeech(std::filesystem::path diskFolder);

    // Runs `use` on the memory under its lock, so that a check and what follows from it are
    // one step. `use` must not call back into the engine.
    template <typename Use>
    auto withMemory(Use&& use) {
        std::lock_guard lock(mutex_);
        return std::forward<Use>(use)(memory_);
    }
    template <typename Use>
    auto withMemory(Use&& use) const {
        std::lock_guard lock(mutex_);
        return std::forward<Use>(use)(static_cast<const SpeechCache&>(memory_));
    }

    // Safe from any thread.
    DiskSpeechCache& disk() { return disk_; }
    bool keepsOnDisk() const { return !disk_.folder().empty(); }

    // The clip of a number, from memory, else from disk (and then kept in memory too);
    // nullopt when neither has it.
    std::optional<PcmAudio> number(const LeadingNumber& number, const std::string& voiceKey);
    // Keeps a number's clip in memory.
    void keepNumber(const LeadingNumber& number, const PcmAudio& audio);

  private:
    // One rule: held only inside withMemory() and for a number's bookkeeping; the innermost
    // lock of the engine (the lanes may hold theirs when they take it), so nothing is taken
    // under it.
    mutable std::mutex mutex_;
    SpeechCache memory_;
    DiskSpeechCache disk_;
};

}  // namespace pokopon
