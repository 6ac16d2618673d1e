#pragma once

#include "playback/AudioDevice.h"
#include "playback/DuckingEnvelope.h"

#include <atomic>

namespace pokopon {

class SdlAudio;
class SdlSpeechOutput;

// Lowers SDL_mixer's music stream while the voice is audible on the speech channel,
// following a DuckingEnvelope. Only tracks are lowered: the media player marks what it opens as a
// track or not (the key click goes through the same stream and keeps its level), and the
// beeps and the voice are on channels of their own. Speech itself is never held back.
//
// Works on the audio thread, once per mixed buffer, so the level changes in steps of one
// buffer (about 11 ms). The envelope goes on across a close and reopen of the device, and
// the level is set again on the new one. Must be destroyed before the SdlAudio and the
// SdlSpeechOutput it was given.
class SdlMusicDucker : private DeviceListener {
  public:
    SdlMusicDucker(SdlAudio& audio, const SdlSpeechOutput& speech);
    ~SdlMusicDucker() override;
    SdlMusicDucker(const SdlMusicDucker&) = delete;
    SdlMusicDucker& operator=(const SdlMusicDucker&) = delete;

    // Whether what the music stream now holds is a track (lowered under the voice) or a
    // short sound effect (never lowered). Any thread.
    void setDuckable(bool duckable) { duckable_.store(duckable, std::memory_order_relaxed); }

    // The music's current gain in dB, for tests and diagnostics. Any thread.
    double levelDb() const { return levelDb_.load(std::memory_order_relaxed); }

  private:
    void afterMix(int frames);
    void deviceOpened() override { reapply_.store(true, std::memory_order_relaxed); }
    void deviceClosing() override {}

    SdlAudio& audio_;
    const SdlSpeechOutput& speech_;
    DuckingEnvelope envelope_;  // audio thread only
    int appliedVolume_ = -1;    // audio thread only
    std::atomic<bool> duckable_{false};
    std::atomic<bool> reapply_{false};
    std::atomic<double> levelDb_{0.0};
};

}  // namespace pokopon
