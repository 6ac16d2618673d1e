#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "speech/WavReader.h"

namespace pokopon {

// The bytes of one entry of the speech kept on disk, apart from where they are kept. All
// numbers little-endian: magic, key length (u32), sample rate (u32), sample count (u32),
// checksum (u64), the key's bytes, the samples (s16). The checksum covers every byte but its
// own.

inline constexpr std::size_t kSpeechEntryHeaderBytes = 28;

constexpr std::size_t speechEntryBytes(std::size_t keyBytes, std::size_t samples) {
    return kSpeechEntryHeaderBytes + keyBytes + 2 * samples;
}

// Its fields hold a key and a sample count below 2^32; the store keeps both far below.
std::string encodeSpeechEntry(std::string_view key, const PcmAudio& audio);

// The audio an entry holds for key; nullopt when it is damaged, foreign or another key's, or
// its rate is none that speech is made at.
std::optional<PcmAudio> decodeSpeechEntry(std::string_view entry, std::string_view key);

}  // namespace pokopon
