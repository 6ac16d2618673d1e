#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace pokopon {

// A playback stream of the sound server, beside the mixer's, that sits empty between
// sounds and starts what it is given at once. A sound added to the mixer's stream is heard
// only behind what that stream holds ahead (its safety against running dry), so a short
// sound that must answer a key goes here instead: the whole sound is handed over in one
// piece, so this stream cannot run dry in the middle of it either.
//
// Samples are in the mixer's format (16-bit, native byte order, interleaved). play(),
// stop() and isPlaying() may be called from any thread; play() and stop() wait at most for
// the stream's own thread to finish a message it is handling.
class InstantStream {
  public:
    virtual ~InstantStream() = default;

    // Replaces whatever this stream is playing by `pcm`, from now. False when the stream
    // is gone (the server went away): the caller plays the sound another way.
    virtual bool play(std::span<const std::uint8_t> pcm) = 0;
    virtual void stop() = 0;
    // From the time the last sound was handed over and its length; never waits.
    virtual bool isPlaying() const = 0;
    // The server closed the connection or the stream failed; it does not come back.
    virtual bool isGone() const = 0;
};

// Opens an instant stream on the server SDL is playing through, when its driver (SDL's name
// for it) is one this build knows how to reach directly; null otherwise, with `why` set
// when an attempt failed. The server shows it under appName, as streamName. Waits for the server's
// answer, at most about a second.
std::unique_ptr<InstantStream> openInstantStream(const std::string& sdlDriver, int rate,
                                                 int channels, const std::string& appName,
                                                 const std::string& streamName, std::string& why);

}  // namespace pokopon
