#include "playback/SdlMusicDucker.h"

#include "playback/SdlAudio.h"
#include "playback/SdlSpeechOutput.h"

#include <SDL_mixer.h>

#include <chrono>
#include <cstdint>

namespace pokopon {

SdlMusicDucker::SdlMusicDucker(SdlAudio& audio, const SdlSpeechOutput& speech)
    : audio_(audio), speech_(speech) {
    audio_.setMixListener(this);
}

SdlMusicDucker::~SdlMusicDucker() {
    audio_.setMixListener(nullptr);
}

void SdlMusicDucker::afterMix(int frames) {
    // Runs with the device locked, right after a buffer was mixed: what is set here
    // applies from the next buffer on. SDL's device lock is recursive, so the mixer's own
    // calls (which lock it again) are safe here.
    const double seconds = static_cast<double>(frames) / audio_.frequency();
    const auto bufferStart =
        audio_.streamTime() - std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9));
    // Speech on the voice's own stream is heard at once, this buffer about a buffer later:
    // the music is lowered that much after the voice begins, within the fade's own 30 ms.
    const bool speaking =
        (Mix_Playing(SdlAudio::kSpeechChannel) != 0 && speech_.audibleAt(bufferStart)) ||
        speech_.audibleNow();
    envelope_.advance(speaking, seconds);
    levelDb_.store(envelope_.levelDb(), std::memory_order_relaxed);
}

}  // namespace pokopon
