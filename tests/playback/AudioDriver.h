#pragma once

#include <string>

namespace pokopon::test {

// SDL reads its driver from the environment when it opens a device: ctest chooses `dummy`
// (which plays in real time and keeps nothing); a test that listens chooses `disk`.
void useAudioDriver(const std::string& driver);

// The disk driver, writing what the mixer puts out to rawPath (UTF-8) as interleaved frames.
void recordAudioTo(const std::string& rawPath);

}  // namespace pokopon::test
