#pragma once

#include <string>

namespace pokopon {

// Throws MediaError unless path names an existing regular file. The decoders would refuse
// a missing file or a folder too, but with vaguer messages, and SDL opens a folder without
// complaint only to fail later.
void requireSoundFile(const std::string& path);

}  // namespace pokopon
