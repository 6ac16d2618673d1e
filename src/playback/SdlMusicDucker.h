#pragma once

#include "playback/DuckingEnvelope.h"
#include "playback/SdlAudio.h"

#include <atomic>

namespace pokopon {

class SdlSpeechOutput;

// Follows the voice on the speech channel and says how far the music should be lowered
// under it, following a DuckingEnvelope. The media player applies that level to tracks as it
// mixes them (SDL_mixer's own music volume does not reach a hooked music stream); the click,
// the beeps and the voice keep their level. Speech itself is never held back.
//
// Works on the audio thread, once per mixed buffer, so the level changes in steps of one
// buffer (about 11 ms). The envelope goes on across a close and reopen of the device. Must be
// destroyed before the SdlAudio and the SdlSpeechOutput it was given.
class SdlMusicDucker : private SdlAudio::MixListener {
  public:
    SdlMusicDucker(SdlAudio& audio, const SdlSpeechOutput& speech);
    ~SdlMusicDucker();
    SdlMusicDucker(const SdlMusicDucker&) = delete;
    SdlMusicDucker& operator=(const SdlMusicDucker&) = delete;

    // How far the music is to be lowered now, in dB (0 or below). Any thread.
    double levelDb() const { return levelDb_.load(std::memory_order_relaxed); }

  private:
    // The audio thread, through SdlAudio's lock-free listener: no lock on this path.
    void afterMix(int frames) override;

    // No lock: the envelope is the audio thread's alone, and what other threads read of it
    // is the one atomic level.
    SdlAudio& audio_;
    const SdlSpeechOutput& speech_;
    DuckingEnvelope envelope_;  // audio thread only
    std::atomic<double> levelDb_{0.0};
};

}  // namespace pokopon
