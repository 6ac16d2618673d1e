#include "assembly/SoundModuleLoader.h"

#include <dlfcn.h>

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

namespace pokopon {

SoundModuleLoader::SoundModuleLoader(std::string path, Log& log,
                                     SoundParts::ToWindowThread toWindowThread,
                                     std::function<void()> done,
                                     std::vector<std::string> librariesFirst)
    : path_(std::move(path)),
      log_(log),
      toWindowThread_(std::move(toWindowThread)),
      done_(std::move(done)),
      librariesFirst_(std::move(librariesFirst)),
      thread_([this] {
          load();
          finished_.store(true, std::memory_order_release);
          if (done_) done_();
      }) {}

SoundModuleLoader::~SoundModuleLoader() {
    if (thread_.joinable()) thread_.join();
}

void SoundModuleLoader::load() {
    // Never unloaded, like the module that needs them.
    for (const std::string& library : librariesFirst_) {
        static_cast<void>(::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL));
    }
    // Every symbol bound now, on this thread: none is left for the window's thread to look
    // up at its first call.
    void* handle = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        error_ = why ? why : "cannot be loaded";
        return;
    }
    auto* make = reinterpret_cast<MakeSoundParts*>(::dlsym(handle, kMakeSoundPartsName));
    if (!make) {
        error_ = path_ + ": no " + kMakeSoundPartsName + " in it";
        return;
    }
    // Built here too: the loudness guard's buffers, the click's decoding and the start of
    // the device's thread are not the window's to wait for.
    try {
        sound_.reset(make(log_, std::move(toWindowThread_)));
    } catch (const std::exception& e) {
        error_ = path_ + ": the sound could not be built: " + e.what();
    }
}

std::unique_ptr<SoundParts> SoundModuleLoader::take() {
    if (thread_.joinable()) thread_.join();
    return std::move(sound_);
}

std::string SoundModuleLoader::nextToProgram(const std::string& relativePath) {
    std::error_code failed;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed) return relativePath;  // dlopen then finds nothing there, and says so
    return (program.parent_path() / relativePath).lexically_normal().string();
}

}  // namespace pokopon
