#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace pokopon {

class InputFile;

// mpg123 happily "decodes" text or random bytes named .mp3 by hunting for anything that
// looks like a frame. A real file has MPEG audio frames that follow one another, so that
// is what these check for.

// data is the file's content after any ID3v2 tags; wholeFile says the data runs to the end
// of the file. True when consecutive frames chain from (near) the start.
bool hasMpegAudioFrames(std::span<const std::uint8_t> data, bool wholeFile);

// Up to count bytes of a file from offset, fewer only where the file ends; nullopt when
// reading fails.
using ReadFileAt =
    std::function<std::optional<std::string>(std::uint64_t offset, std::size_t count)>;

// Skips the ID3v2 tags at the start of the file that readAt reads and applies
// hasMpegAudioFrames to what follows.
bool looksLikeMpegAudio(const ReadFileAt& readAt);

// looksLikeMpegAudio on the open file, read at offsets (leaving where it reads on alone).
bool looksLikeMpegAudioFile(const InputFile& file);

}  // namespace pokopon
