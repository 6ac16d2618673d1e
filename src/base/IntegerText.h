#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pokopon {

// Past this, a magnitude stops growing: far beyond any int, so a caller can still tell a
// number that is too big from one that fits, and no text, however long, overflows.
inline constexpr std::uint64_t kSaturatedMagnitude = std::uint64_t{1} << 62;

// Digits of radix 10 or 16 (letters in either case) and nothing else, as a magnitude that
// saturates at kSaturatedMagnitude. nullopt for an empty text or any other character.
std::optional<std::uint64_t> parseDigits(std::string_view digits, int radix);

// An optional '+' or '-', then decimal digits as parseDigits reads them, and nothing else.
std::optional<std::int64_t> parseDecimal(std::string_view text);

}  // namespace pokopon
