#pragma once

#include <string>

namespace pokopon {

// The raw output device under the mixer, driven by AudioDeviceKeeper from its own thread
// only: opening and closing may block for seconds on a hung sound server.
class AudioDevice {
  public:
    virtual ~AudioDevice() = default;
    // Opens the default output in the one fixed format the program's sounds are prepared
    // for. afresh: start the audio system again first, so a sound server that appeared or
    // was replaced since is found. Returns why it failed, or an empty text.
    virtual std::string open(bool afresh) = 0;
    virtual void close() = 0;
    // Whether the open device has been lost (a check that costs nothing, for when the
    // keeper wakes up anyway).
    virtual bool isLost() = 0;
    // The keeper's thread is about to end: free what the device's library keeps for it.
    virtual void threadEnding() {}
};

// A sound object whose state must survive the device closing and opening again. Called on
// the keeper's thread with the mixer usable and no other thread using it.
class DeviceListener {
  public:
    virtual ~DeviceListener() = default;
    // The device has just opened: bring back what should be sounding (a track from about
    // where it has got to; levels, hooks).
    virtual void deviceOpened() = 0;
    // The device is about to close: remember what must come back (a track's place).
    virtual void deviceClosing() = 0;
    // Whether this object means to sound now even though the device may be closed (a
    // playing track). Any thread; must be quick.
    virtual bool wantsSound() const { return false; }
};

}  // namespace pokopon
