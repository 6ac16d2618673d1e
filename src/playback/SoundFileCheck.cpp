#include "playback/SoundFileCheck.h"

#include "core/MediaPlayer.h"

#include <filesystem>
#include <system_error>

namespace pokopon {

void requireSoundFile(const std::string& path) {
    if (path.empty()) throw MediaError("no file name given");
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(fs::path(path), ec);
    if (ec || !fs::exists(status)) throw MediaError("file not found: " + path);
    if (fs::is_directory(status)) throw MediaError("is a folder, not a sound file: " + path);
    if (!fs::is_regular_file(status)) throw MediaError("not a regular file: " + path);
}

}  // namespace pokopon
