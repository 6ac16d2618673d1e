/*
 * Opens a track for reading and turns an empty path or a failed open into a MediaError that
 * carries the cause.
 */
#include "playback/SoundFileCheck.h"

#include <utility>

#include "core/MediaPlayer.h"

namespace pokopon {

InputFile openSoundFile(const std::string& path) {
    if (path.empty()) throw MediaError("no file name given");
    std::string whyNot;
    auto file = InputFile::open(path, &whyNot);
    if (!file) throw MediaError("cannot open " + path + ": " + whyNot);
    return std::move(*file);
}

}  // namespace pokopon
