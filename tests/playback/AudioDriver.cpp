#include "playback/AudioDriver.h"

#include <cstdlib>

namespace pokopon::test {

namespace {

void setVariable(const char* name, const std::string& value) {
#ifdef _WIN32
    // The C runtime's copy, which SDL reads, and the process's own.
    ::_putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

}  // namespace

void useAudioDriver(const std::string& driver) {
    setVariable("SDL_AUDIODRIVER", driver);
}

void recordAudioTo(const std::string& rawPath) {
    setVariable("SDL_AUDIODRIVER", "disk");
    setVariable("SDL_DISKAUDIOFILE", rawPath);
}

}  // namespace pokopon::test
