#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "assembly/SoundParts.h"

namespace pokopon {

// Loads the sound module and builds the sound from it on a thread of its own, from the
// moment it is made, so that loading its libraries (SDL with its video and audio back ends,
// SDL_mixer with every decoder it names) and starting the sound device run on the other
// core while Qt starts and the window is built, and the window's thread never waits for
// them unless it needs the sound sooner. The module is never unloaded: its code runs until
// the process ends.
class SoundModuleLoader {
  public:
    // `log` and `toWindowThread` go to the sound and must outlive it. `done` runs on the
    // loading thread once the sound is built or the module could not be loaded.
    // `librariesFirst`, names of libraries the module needs (those they need first), are
    // loaded one at a time before it: a load holds the dynamic loader's lock, which the
    // window's thread needs to start a thread or load a plugin, so it should never be held
    // for the whole module at once. One that cannot be loaded is passed over; the module's
    // own load then reports what is missing.
    SoundModuleLoader(std::string path, Log& log, SoundParts::ToWindowThread toWindowThread,
                      std::function<void()> done, std::vector<std::string> librariesFirst = {});
    // Waits for the loading thread; a sound never taken is let go here.
    ~SoundModuleLoader();
    SoundModuleLoader(const SoundModuleLoader&) = delete;
    SoundModuleLoader& operator=(const SoundModuleLoader&) = delete;

    // Waits for the loading thread, then hands the sound over (once; null after that). Null
    // when the module could not be loaded (error() says why): the installation is broken.
    std::unique_ptr<SoundParts> take();
    // Whether take() would return at once.
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    // Read after take().
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

    // Where the module of the program running in this process lies: relativePath from the
    // program's own folder, never from the working folder.
    static std::string nextToProgram(const std::string& relativePath);

  private:
    void load();
    static std::string unreadable(const std::string& path);

    std::string path_;
    Log& log_;
    SoundParts::ToWindowThread toWindowThread_;
    std::function<void()> done_;
    std::vector<std::string> librariesFirst_;
    // Written by the loading thread, read once it has been joined.
    std::unique_ptr<SoundParts> sound_;
    std::string error_;
    // Set at once when the module cannot be read at all.
    std::atomic<bool> finished_;
    // Last: members are made in this order, and the thread starts writing the two above at
    // once; made before them, their own initialization could wipe what it wrote.
    std::thread thread_;
};

}  // namespace pokopon
