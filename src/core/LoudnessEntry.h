#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/Loudness.h"

namespace pokopon {

// The bytes of one entry of the loudness store, apart from where they are kept. An entry is
// text: a magic line, the key line, "<LUFS> <dBTP>" and a checksum of the three lines before
// it, each line ended by '\n'; silence is written "-inf". The key holds no line break.

std::string encodeLoudnessEntry(const std::string& key, const Loudness& loudness);

// The measure an entry holds for key; nullopt when it is damaged, foreign, another key's, or
// holds a measure no real track has (a foreign file that happens to parse must not set a wild
// gain).
std::optional<Loudness> decodeLoudnessEntry(std::string_view entry, std::string_view key);

}  // namespace pokopon
