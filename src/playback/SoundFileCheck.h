#pragma once

#include <string>

#include "base/FileBytes.h"

namespace pokopon {

// The sound file at path, opened for reading. Throws MediaError naming the cause in the
// system's words ("Permission denied", "not a regular file") when it cannot be opened or is
// no regular file: a named pipe or a device named like a track is refused at once, never
// waited on.
InputFile openSoundFile(const std::string& path);

}  // namespace pokopon
