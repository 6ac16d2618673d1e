#pragma once

// A sound server that hangs while the device is being opened, for real: SDL's disk driver is
// set to write into a named pipe, and opening a pipe for writing waits until someone opens it
// for reading. (Windows has no such pipe: Linux only.)
#include "playback/AudioDriver.h"
#include "playback/TestFiles.h"

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

namespace pokopon::test {

// Puts a track (a.mp3) and a click (key.wav) in dir, and makes the next device open wait on
// the pipe it returns (opening it for reading lets the open go on).
inline std::string hangNextDeviceOpen(const TempDir& dir) {
    EXPECT_TRUE(copyTrack("tone-440hz-4s.mp3", dir.file("a.mp3")));
    EXPECT_TRUE(copyTrack("tone-1000hz-0.05s.wav", dir.file("key.wav")));
    const std::string pipe = dir.file("device");
    EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    recordAudioTo(pipe);
    // Writing to the pipe once its reader has gone must not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    return pipe;
}

}  // namespace pokopon::test
