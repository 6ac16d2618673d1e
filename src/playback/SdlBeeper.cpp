#include "playback/SdlBeeper.h"

#include <cmath>
#include <numbers>

namespace pokopon {

namespace {

// Loud enough to hear over music, soft enough not to startle.
constexpr double kAmplitude = 0.3 * 32767.0;
// Ramps at both ends; a tone switched on and off abruptly clicks.
constexpr double kFadeSeconds = 0.010;

std::vector<std::int16_t> synthesizeTone(int sampleRate) {
    const double seconds = std::chrono::duration<double>(SdlBeeper::kLength).count();
    const auto count = static_cast<std::size_t>(seconds * sampleRate);
    const auto fade = static_cast<std::size_t>(kFadeSeconds * sampleRate);
    std::vector<std::int16_t> tone(count);
    for (std::size_t i = 0; i < count; ++i) {
        double gain = 1.0;
        const std::size_t fromEdge = std::min(i, count - 1 - i);
        if (fromEdge < fade) {
            gain = 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(fromEdge) /
                                        static_cast<double>(fade));
        }
        const double phase =
            2.0 * std::numbers::pi * SdlBeeper::kFrequencyHz * static_cast<double>(i) / sampleRate;
        tone[i] = static_cast<std::int16_t>(std::lround(kAmplitude * gain * std::sin(phase)));
    }
    return tone;
}

// The mixing channel of beep slot i.
int channelOf(std::size_t slot) {
    return SdlAudio::kFirstBeepChannel + static_cast<int>(slot);
}

}  // namespace

SdlBeeper::SdlBeeper(SdlAudio& audio)
    : audio_(audio),
      tone_(synthesizeTone(audio.frequency())),
      scheduler_(kLength, kGap, kMaxDelay) {}

SdlBeeper::~SdlBeeper() {
    audio_.cancelQueued(this);
    audio_.runSettled([this] {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < chunks_.size(); ++i) {
            if (chunks_[i] && audio_.mixerOpen()) Mix_HaltChannel(channelOf(i));
        }
    });
}

void SdlBeeper::beep() {
    std::shared_ptr<SdlChunk> chunk;
    {
        std::lock_guard lock(mutex_);
        // A chunk started now begins with the next mixed buffer, i.e. at the current stream
        // time, so scheduling on that clock keeps the gaps exact. While the device opens
        // the clock stands still, so beeps asked for meanwhile keep their spacing too.
        const auto delay = scheduler_.schedule(audio_.streamTime());
        if (!delay) return;
        const double delaySeconds = std::chrono::duration<double>(*delay).count();
        const auto silence = static_cast<std::size_t>(delaySeconds * audio_.frequency());
        chunk = SdlChunk::fromMono16(audio_, tone_, audio_.frequency(), silence);
        if (!chunk) return;
    }
    audio_.run(this, [this, chunk = std::move(chunk)]() mutable {
        std::lock_guard lock(mutex_);
        // A channel still sounding (or still waiting out its lead-in) is never cut.
        for (std::size_t i = 0; i < chunks_.size(); ++i) {
            const std::size_t slot = (next_ + i) % chunks_.size();
            if (Mix_Playing(channelOf(slot)) != 0) continue;
            chunks_[slot] = std::move(chunk);  // the old one is done: its channel was idle
            Mix_PlayChannel(channelOf(slot), chunks_[slot]->get(), 0);
            next_ = (slot + 1) % chunks_.size();
            return;
        }
    });
}

}  // namespace pokopon
