#pragma once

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
// buffer (about 11 ms). Does nothing without an audio device. Must be destroyed before the
// SdlAudio and the SdlSpeechOutput it was given.
class SdlMusicDucker {
  public:
    SdlMusicDucker(SdlAudio& audio, const SdlSpeechOutput& speech);
    ~SdlMusicDucker();
    SdlMusicDucker(const SdlMusicDucker&) = delete;
    SdlMusicDucker& operator=(const SdlMusicDucker&) = delete;

    // Whether what the music stream now holds is a track (lowered under the voice) or a
    // short sound effect (never lowered). Any thread.
    void setDuckable(bool duckable) { duckable_.store(duckable, std::memory_order_relaxed); }

    // The music's current gain in dB, for tests and diagnostics. Any thread.
    double levelDb() const { return levelDb_.load(std::memory_order_relaxed); }

  private:
    void afterMix(int frames);

    SdlAudio& audio_;
    const SdlSpeechOutput& speech_;
    DuckingEnvelope envelope_;  // audio thread only
    int appliedVolume_ = -1;    // audio thread only
    std::atomic<bool> duckable_{false};
    std::atomic<double> levelDb_{0.0};
};

}  // namespace pokopon
