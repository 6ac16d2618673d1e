#pragma once

#include <memory>
#include <string>
#include <thread>

#include "assembly/SoundParts.h"

namespace pokopon {

// Loads the sound module on a thread of its own from the moment it is made, so that loading
// its libraries (SDL with its video and audio back ends, SDL_mixer with every decoder it
// names) runs on the other core while Qt starts, and builds the sound from it when asked.
// The module is never unloaded: its code runs until the process ends.
class SoundModuleLoader {
  public:
    explicit SoundModuleLoader(std::string path);
    ~SoundModuleLoader();
    SoundModuleLoader(const SoundModuleLoader&) = delete;
    SoundModuleLoader& operator=(const SoundModuleLoader&) = delete;

    // Waits for the load, then builds the sound. Null when the module could not be loaded
    // (error() says why): the installation is broken.
    std::unique_ptr<SoundParts> make(Log& log, SoundParts::ToWindowThread toWindowThread);
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

    // Where the module of the program running in this process lies: relativePath from the
    // program's own folder, never from the working folder.
    static std::string nextToProgram(const std::string& relativePath);

  private:
    void load();

    std::string path_;
    MakeSoundParts* make_ = nullptr;
    std::string error_;
    // Last: the thread starts as it is made and writes the members above, which must be
    // made before it.
    std::thread thread_;
};

}  // namespace pokopon
