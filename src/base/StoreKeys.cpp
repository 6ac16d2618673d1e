/*
 * Hashes keys and spells the hash as fixed-width text.
 */
#include "base/StoreKeys.h"

#include <cstdio>

namespace pokopon {

std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash) {
    for (char c : bytes) {
        // Through unsigned char, since a negative char would sign-extend and flip the upper bits
        // too.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string hex16(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace pokopon
