#pragma once

#include <functional>

#include "core/Beeper.h"
#include "core/ClickSound.h"
#include "core/MediaPlayer.h"
#include "core/SpeechOutput.h"

namespace pokopon {

class Log;
class LoudnessMeasurer;

// The player's sound as the Linux program uses it, built inside the sound module (which
// alone links SDL, SDL_mixer, libmpg123 and libebur128) and handed out through this
// interface, so that the program itself can start without loading them.
class SoundParts {
  public:
    // Runs a task on the window's thread, later; any thread may call it.
    using ToWindowThread = std::function<void(std::function<void()>)>;

    virtual ~SoundParts() = default;
    virtual SpeechOutput& speechOutput() = 0;
    virtual MediaPlayer& media() = 0;
    virtual ClickSound& click() = 0;
    virtual Beeper& beeper() = 0;
    virtual LoudnessMeasurer& measurer() = 0;
    // Opens the device again after a quiet spell, ahead of a sound about to be asked for.
    virtual void wake() = 0;
};

// The module's one entry point, by this name; the caller owns what it returns.
using MakeSoundParts = SoundParts*(Log& log, SoundParts::ToWindowThread toWindowThread);
inline constexpr char kMakeSoundPartsName[] = "pokopon_makeSoundParts";

}  // namespace pokopon
