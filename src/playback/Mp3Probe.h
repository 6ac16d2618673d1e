#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace pokopon {

// mpg123 happily "decodes" text or random bytes named .mp3 by hunting for anything that
// looks like a frame. A real file has MPEG audio frames that follow one another, so that
// is what these check for.

// data is the file's content after any ID3v2 tags; wholeFile says the data runs to the end
// of the file. True when consecutive frames chain from (near) the start.
bool hasMpegAudioFrames(std::span<const std::uint8_t> data, bool wholeFile);

// Reads the file (bytes path), skips ID3v2 tags and applies hasMpegAudioFrames.
bool looksLikeMpegAudioFile(const std::string& path);

}  // namespace pokopon
