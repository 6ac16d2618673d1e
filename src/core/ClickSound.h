#pragma once

#include <string>

#include "core/MediaPlayer.h"  // MediaError

namespace pokopon {

// The count key's click, a short sound of its own beside the media player. It never takes
// the place of the file the media player has open, so a track stopped under a click can
// still be resumed where it was.
//
// Contract the handlers rely on:
//  - play() looks at the named file afresh (a relative name is resolved against the working
//    folder; the text is the file system's bytes) and plays it from its start, cutting off
//    a click still sounding. Any failure of the file (missing, unreadable, a folder, no
//    sound in it) throws MediaError and leaves nothing sounding; without a sound device it
//    is simply not heard. It returns at once.
//  - stop() silences a click that is still sounding. Never throws.
//  - isPlaying() is true from play() until the click has been heard to its end or stopped,
//    and never without a sound device. Never waits, never throws.
class ClickSound {
  public:
    virtual ~ClickSound() = default;
    virtual void play(const std::string& path) = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
};

}  // namespace pokopon
