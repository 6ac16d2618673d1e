#include "assembly/SoundModuleLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
      error_(unreadable(path_)),
      finished_(!error_.empty()),
      thread_([this] {
          if (!finished_.load(std::memory_order_acquire)) {
              load();
              finished_.store(true, std::memory_order_release);
          }
          if (done_) done_();
      }) {}

std::string SoundModuleLoader::unreadable(const std::string& path) {
    // Told at once, before any of the libraries is loaded: a missing module is the common
    // broken installation, and its box should come before the window does.
    if (::access(path.c_str(), R_OK) == 0) return {};
    return path + ": " + std::strerror(errno);
}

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
