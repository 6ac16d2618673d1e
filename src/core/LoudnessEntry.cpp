#include "core/LoudnessEntry.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "base/StoreKeys.h"

namespace pokopon {

namespace {

constexpr std::string_view kMagic = "pokopon-loudness 1\n";
constexpr double kLowestLufs = -100.0;
constexpr double kLowestPeakDb = -200.0;

std::string number(double value) {
    if (std::isinf(value) && value < 0) return "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

std::optional<double> parseNumber(std::string_view text) {
    if (text == "-inf") return -HUGE_VAL;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Bounds no real track comes near. They include their ends: a measure just inside one is
// written rounded onto it and must still read back.
bool plausible(const Loudness& l) {
    const bool lufsOk = (std::isinf(l.integratedLufs) && l.integratedLufs < 0) ||
                        (l.integratedLufs >= kLowestLufs && l.integratedLufs <= 20.0);
    const bool peakOk = (std::isinf(l.truePeakDb) && l.truePeakDb < 0) ||
                        (l.truePeakDb >= kLowestPeakDb && l.truePeakDb <= 40.0);
    return lufsOk && peakOk;
}

// A near-silent track can measure below the lower bounds (a true peak of -250 dBTP from a
// few stray low bits). Written as it is, it would be refused on reading and the track
// measured again at every start; quieter than the bound makes no difference to its gain.
double raisedTo(double value, double lowest) {
    return std::isfinite(value) && value < lowest ? lowest : value;
}

}  // namespace

std::string encodeLoudnessEntry(const std::string& key, const Loudness& loudness) {
    std::string entry = std::string(kMagic) + key + "\n" +
                        number(raisedTo(loudness.integratedLufs, kLowestLufs)) + " " +
                        number(raisedTo(loudness.truePeakDb, kLowestPeakDb)) + "\n";
    entry += hex16(fnv1a(entry)) + "\n";
    return entry;
}

std::optional<Loudness> decodeLoudnessEntry(std::string_view entry, std::string_view key) {
    const std::string head = std::string(kMagic) + std::string(key) + "\n";
    if (!entry.starts_with(head)) return {};
    const std::size_t valuesEnd = entry.find('\n', head.size());
    if (valuesEnd == std::string_view::npos) return {};
    const std::string_view body = entry.substr(0, valuesEnd + 1);
    if (entry.substr(valuesEnd + 1) != hex16(fnv1a(body)) + "\n") return {};
    const std::string_view values = entry.substr(head.size(), valuesEnd - head.size());
    const std::size_t space = values.find(' ');
    if (space == std::string_view::npos) return {};
    const auto lufs = parseNumber(values.substr(0, space));
    const auto peak = parseNumber(values.substr(space + 1));
    if (!lufs || !peak) return {};
    const Loudness loudness{*lufs, *peak};
    if (!plausible(loudness)) return {};
    return loudness;
}

}  // namespace pokopon
