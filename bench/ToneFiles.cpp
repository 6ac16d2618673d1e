/*
 * Runs shell commands to write the tones and reports their exit status as a bool; an mp3 is
 * encoded from a temporary wav.
 */
#include "ToneFiles.h"

#include <cstdlib>
#include <filesystem>

namespace pokopon::bench {

namespace {

bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

}  // namespace

bool makeToneWav(const std::string& path, double seconds, int frequency) {
    return run("sox -R -n -r 44100 -c 1 -b 16 '" + path + "' synth " + std::to_string(seconds) +
               " sine " + std::to_string(frequency) + " vol 0.3");
}

bool makeToneMp3(const std::string& path, double seconds, int frequency) {
    // For track.mp3 this is track.mp3.src.wav, so a track.wav beside it stays untouched.
    const std::string wav = path + ".src.wav";
    const bool ok =
        makeToneWav(wav, seconds, frequency) && run("lame --silent '" + wav + "' '" + path + "'");
    // Also runs after a failure; removing a wav that was never written is no error.
    std::filesystem::remove(wav);
    return ok;
}

}  // namespace pokopon::bench
