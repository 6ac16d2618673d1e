#pragma once

#include "core/Beeper.h"
#include "playback/BeepScheduler.h"
#include "playback/SdlAudio.h"
#include "playback/SdlChunk.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace pokopon {

// The default beep: a short synthesized tone. A beep asked for while another sounds is
// played after it on the next beep channel, with silence in front, so none cuts another.
// The spacing runs on the mixer's stream time, which goes on across a reopen of the device.
// Never waits for the device; not heard while there is none. Safe to call from any thread.
class SdlBeeper : public Beeper {
  public:
    static constexpr int kFrequencyHz = 880;
    static constexpr auto kLength = std::chrono::milliseconds(120);
    static constexpr auto kGap = std::chrono::milliseconds(60);
    // Past this much waiting a beep is dropped rather than queued.
    static constexpr auto kMaxDelay = std::chrono::milliseconds(600);

    explicit SdlBeeper(SdlAudio& audio);
    ~SdlBeeper() override;
    SdlBeeper(const SdlBeeper&) = delete;
    SdlBeeper& operator=(const SdlBeeper&) = delete;

    void beep() override;

  private:
    SdlAudio& audio_;
    std::vector<std::int16_t> tone_;
    // One rule: held only around the schedule (the beeping thread) and the beep channels'
    // mixer calls (the sound engine's thread), never on the audio thread, and never while
    // waiting for anything.
    std::mutex mutex_;
    BeepScheduler scheduler_;
    std::array<std::shared_ptr<SdlChunk>, SdlAudio::kBeepChannels> chunks_;
    std::size_t next_ = 0;
};

}  // namespace pokopon
