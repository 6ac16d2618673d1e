#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pokopon {

class InputFile;

// mpg123 happily "decodes" text or random bytes named .mp3 by hunting for anything that
// looks like a frame. A real file has MPEG audio frames that follow one another, so that
// is what these check for.

// data is the file's content after any ID3v2 tags; wholeFile says the data runs to the end
// of the file. True when consecutive frames chain from (near) the start.
bool hasMpegAudioFrames(std::span<const std::uint8_t> data, bool wholeFile);

// Reads the open file at offsets (leaving where it reads on alone), skips ID3v2 tags and
// applies hasMpegAudioFrames.
bool looksLikeMpegAudioFile(const InputFile& file);

}  // namespace pokopon
