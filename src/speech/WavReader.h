#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace pokopon {

// Mono 16-bit samples at their rate.
struct PcmAudio {
    std::vector<std::int16_t> samples;
    int sampleRate = 0;
};

// Reads a 16-bit PCM RIFF/WAVE; of several channels only the first is kept. nullopt when the
// bytes are not such a file.
std::optional<PcmAudio> parseWav(std::string_view bytes);
std::optional<PcmAudio> readWav(const std::filesystem::path& path);

}  // namespace pokopon
