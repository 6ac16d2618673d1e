#include "assembly/SoundModuleLoader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <utility>

namespace pokopon {

SoundModuleLoader::SoundModuleLoader(std::string path)
    : path_(std::move(path)), thread_([this] { load(); }) {}

SoundModuleLoader::~SoundModuleLoader() {
    if (thread_.joinable()) thread_.join();
}

void SoundModuleLoader::load() {
    // Every symbol bound now, on this thread: none is left for the window's thread to look
    // up at its first call.
    void* handle = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        error_ = why ? why : "cannot be loaded";
        return;
    }
    make_ = reinterpret_cast<MakeSoundParts*>(::dlsym(handle, kMakeSoundPartsName));
    if (!make_) error_ = path_ + ": no " + kMakeSoundPartsName + " in it";
}

std::unique_ptr<SoundParts> SoundModuleLoader::make(Log& log,
                                                    SoundParts::ToWindowThread toWindowThread) {
    if (thread_.joinable()) thread_.join();
    if (!make_) return nullptr;
    return std::unique_ptr<SoundParts>(make_(log, std::move(toWindowThread)));
}

std::string SoundModuleLoader::nextToProgram(const std::string& relativePath) {
    std::error_code failed;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed) return relativePath;  // dlopen then finds nothing there, and says so
    return (program.parent_path() / relativePath).lexically_normal().string();
}

}  // namespace pokopon
