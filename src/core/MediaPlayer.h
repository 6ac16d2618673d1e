#pragma once

#include <chrono>
#include <stdexcept>
#include <string>

namespace pokopon {

// Raised by MediaPlayer when a file cannot be opened or there is nothing to play.
struct MediaError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The media player of the main window, for tracks: opening one file always closes the one
// before. The count key's click has a sound of its own (ClickSound).
//
// Contract the handlers rely on:
//  - setFileName() names the file the next open() uses. A relative name is resolved
//    against the working folder. The text is the file system's bytes.
//  - open() closes the open file first, then opens the named file synchronously. Any
//    failure of the file (missing, unreadable, a directory, not decodable, empty) throws
//    MediaError and leaves no file open. A missing sound device is no failure: open,
//    play and stop act as with one, and the sound is simply not heard.
//  - play() throws MediaError when no file is open. When the open file has played to
//    its end it starts again from the beginning; otherwise it continues from the
//    current position. It returns at once; sound goes on in the background.
//  - stop() throws MediaError when no file is open. It stops playback and keeps the
//    position, so the next play() continues from there.
//  - isPlaying() is the "mode is playing" question: true only while sound of the open
//    file is actually going; a stopped, paused or finished file is not playing. Never
//    throws.
//  - fadeOut() lowers what plays smoothly to silence over the given time and then halts
//    it as stop() does: the position is kept, and it is not playing any more. open(),
//    play() and stop() end a fade under way, and what plays next plays at its own level.
//    Nothing happens when nothing plays. Returns at once; never throws.
class MediaPlayer {
  public:
    virtual ~MediaPlayer() = default;
    virtual void setFileName(const std::string& path) = 0;
    virtual void open() = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    virtual void fadeOut(std::chrono::milliseconds duration) = 0;
};

}  // namespace pokopon
