/*
 * Builds recognizable audio, compares it with what a store gave back, replaces files behind a
 * store's back and fakes the environment for folder lookups.
 */
#pragma once

// What the tests of the speech stores share.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "OpenJTalkName.h"
#include "speech/VoiceLocator.h"
#include "speech/WavReader.h"

namespace pokopon {

// A sawtooth from start - 1000 to start + 999, so tones of equal length but different start differ
// in every sample.
inline PcmAudio tone(std::size_t samples, std::int16_t start = 0) {
    PcmAudio audio{{}, 48000};
    for (std::size_t i = 0; i < samples; ++i) {
        audio.samples.push_back(
            static_cast<std::int16_t>(start + static_cast<int>(i % 2000) - 1000));
    }
    return audio;
}

inline bool same(const std::optional<PcmAudio>& a, const PcmAudio& b) {
    return a && a->sampleRate == b.sampleRate && a->samples == b.samples;
}

inline void overwrite(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline VoiceLocator::Environment envOf(std::map<std::string, std::string> vars) {
    // The map is captured by copy, so the lookup stays usable after envOf returns.
    return [vars](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

}  // namespace pokopon
