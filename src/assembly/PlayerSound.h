#pragma once

#include <functional>

#include "core/LoudnessMeasurer.h"
#include "core/LoudnessStore.h"
#include "playback/Mpg123LoudnessMeter.h"
#include "playback/SdlAudio.h"
#include "playback/SdlClickSound.h"
#include "playback/SdlMediaPlayer.h"
#include "playback/SdlMusicDucker.h"
#include "playback/SdlSpeechOutput.h"

namespace pokopon {

class Log;

// The player's sound, as both front ends build it: the device, the voice's output, the
// tracks lowered under the voice, the click, and every track brought to one loudness by
// measures taken in the background and kept on disk. The members are built in this order and
// torn down in the reverse one.
class PlayerSound {
  public:
    // Runs a task on the window's thread, later; any thread may call it.
    using ToWindowThread = std::function<void(std::function<void()>)>;

    PlayerSound(Log& log, ToWindowThread toWindowThread);
    PlayerSound(const PlayerSound&) = delete;
    PlayerSound& operator=(const PlayerSound&) = delete;

    // Opens the sound device on a thread of its own: a missing or hung sound server never
    // holds up the window, and the player comes back to sound when the server does.
    SdlAudio audio;
    SdlSpeechOutput speechOutput;
    SdlMusicDucker ducker;
    SdlMediaPlayer media;
    SdlClickSound click;
    Mpg123LoudnessMeter loudnessMeter;
    LoudnessStore loudnessStore;
    LoudnessMeasurer measurer;
};

}  // namespace pokopon
