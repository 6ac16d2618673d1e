#pragma once

#include <string>

namespace pokopon::bench {

// Sine tones made as a benchmark runs, at lengths its arguments choose, by sox (mono 16-bit,
// amplitude 0.3, a seeded dither) and for mp3 through lame; false when either fails. The
// tests take theirs from the build instead (tests/playback/TestFiles.h).
bool makeToneWav(const std::string& path, double seconds, int frequency);
bool makeToneMp3(const std::string& path, double seconds, int frequency);

}  // namespace pokopon::bench
