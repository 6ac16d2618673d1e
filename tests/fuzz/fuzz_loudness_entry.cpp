// The loudness store's entries on arbitrary bytes.
//
// The key is the input's second line, so that the key check is passed as often as not; each
// input is decoded as it is and again with its checksum line made right, so that what lies
// behind the checksum is reached too.
//
// Invariants:
//  - a measure read is minus infinity or finite, within the bounds of a real track (ends
//    included);
//  - written again it reads back within the rounding of the written numbers (half their last
//    digit), and writing that gives the same bytes: one rewrite settles an entry;
//  - the entry read under any other key is nothing (a colliding file reads as missing);
//  - any plausible measure made from the input's bytes, written, reads back within rounding
//    (whatever the store keeps it can read).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/StoreKeys.h"
#include "core/LoudnessEntry.h"
#include "fuzz/FuzzCheck.h"

namespace {

using pokopon::Loudness;

constexpr double kRounding = 0.00005 * (1 + 1e-9);

bool isMinusInf(double v) {
    return std::isinf(v) && v < 0;
}

bool plausible(double v, double low, double high) {
    return isMinusInf(v) || (std::isfinite(v) && v >= low && v <= high);
}

bool close(double a, double b) {
    return (isMinusInf(a) && isMinusInf(b)) || std::fabs(a - b) <= kRounding;
}

bool close(const Loudness& a, const Loudness& b) {
    return close(a.integratedLufs, b.integratedLufs) && close(a.truePeakDb, b.truePeakDb);
}

void checkRead(const std::optional<Loudness>& read, const std::string& key) {
    if (!read) return;
    POKOPON_FUZZ_CHECK(plausible(read->integratedLufs, -100.0, 20.0));
    POKOPON_FUZZ_CHECK(plausible(read->truePeakDb, -200.0, 40.0));
    const std::string written = pokopon::encodeLoudnessEntry(key, *read);
    const auto again = pokopon::decodeLoudnessEntry(written, key);
    POKOPON_FUZZ_CHECK(again && close(*again, *read));
    POKOPON_FUZZ_CHECK(pokopon::encodeLoudnessEntry(key, *again) == written);
    POKOPON_FUZZ_CHECK(!pokopon::decodeLoudnessEntry(written, key + "x"));
    if (!key.empty()) {
        POKOPON_FUZZ_CHECK(!pokopon::decodeLoudnessEntry(written, key.substr(0, key.size() / 2)));
    }
}

// The entry's first three lines with the checksum line they call for.
std::optional<std::string> withRightChecksum(std::string_view entry) {
    std::size_t end = 0;
    for (int line = 0; line < 3; ++line) {
        end = entry.find('\n', end);
        if (end == std::string_view::npos) return std::nullopt;
        ++end;
    }
    const std::string body(entry.substr(0, end));
    return body + pokopon::hex16(pokopon::fnv1a(body)) + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view entry(reinterpret_cast<const char*>(data), size);
    const std::size_t keyStart = entry.find('\n');
    const std::size_t keyEnd =
        keyStart == std::string_view::npos ? keyStart : entry.find('\n', keyStart + 1);
    const std::string key = keyEnd == std::string_view::npos
                                ? std::string("/music/1.mp3 4000 1.5 1.5")
                                : std::string(entry.substr(keyStart + 1, keyEnd - keyStart - 1));

    checkRead(pokopon::decodeLoudnessEntry(entry, key), key);
    if (const auto fixed = withRightChecksum(entry)) {
        checkRead(pokopon::decodeLoudnessEntry(*fixed, key), key);
    }

    // A measure from the input's last 16 bytes: two doubles as they are, or (when the first
    // byte is odd) two fractions spread over the plausible ranges, which reach their edges.
    if (size >= 16) {
        Loudness measure;
        if (data[0] & 1) {
            std::uint64_t a = 0, b = 0;
            std::memcpy(&a, data + size - 16, 8);
            std::memcpy(&b, data + size - 8, 8);
            measure.integratedLufs = -100.0 + 120.0 * static_cast<double>(a) * 0x1p-64;
            measure.truePeakDb = -200.0 + 240.0 * static_cast<double>(b) * 0x1p-64;
        } else {
            std::memcpy(&measure.integratedLufs, data + size - 16, 8);
            std::memcpy(&measure.truePeakDb, data + size - 8, 8);
        }
        if (plausible(measure.integratedLufs, -100.0, 20.0) &&
            plausible(measure.truePeakDb, -200.0, 40.0)) {
            const auto back =
                pokopon::decodeLoudnessEntry(pokopon::encodeLoudnessEntry(key, measure), key);
            POKOPON_FUZZ_CHECK(back && close(*back, measure));
        }
    }
    return 0;
}
