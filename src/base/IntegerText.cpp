/*
 * Turns text into integers strictly: one bad character refuses the whole text, while a number that
 * is too large is clamped, not refused.
 */
#include "base/IntegerText.h"

#include <algorithm>

namespace pokopon {

namespace {

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::uint64_t> parseDigits(std::string_view digits, int radix) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    // The largest magnitude still multiplied is 2^58, so radix 16 gives at most 2^62 + 15, which
    // fits 64 bits before min() clamps it.
    for (char c : digits) {
        const int digit = digitValue(c);
        // A letter has a value from 10 up, so radix 10 refuses it here.
        if (digit < 0 || digit >= radix) return std::nullopt;
        // Checked before multiplying, so that the sum cannot wrap around.
        magnitude = magnitude > kSaturatedMagnitude / 16
                        ? kSaturatedMagnitude
                        : std::min(magnitude * static_cast<std::uint64_t>(radix) +
                                       static_cast<std::uint64_t>(digit),
                                   kSaturatedMagnitude);
    }
    return magnitude;
}

std::optional<std::int64_t> parseDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        // Just one sign is taken off: "-" leaves an empty text and "+-5" a stray sign, and
        // parseDigits refuses both.
        text.remove_prefix(1);
    }
    const auto magnitude = parseDigits(text, 10);
    if (!magnitude) return std::nullopt;
    // At most 2^62, so neither the cast nor the negation can overflow.
    const auto value = static_cast<std::int64_t>(*magnitude);
    return negative ? -value : value;
}

}  // namespace pokopon
