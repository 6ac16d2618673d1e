#include "core/LoudnessStore.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "base/AtomicFile.h"
#include "base/ErrorText.h"
#include "base/FileBytes.h"
#include "base/StoreKeys.h"
#include "base/Utf8Path.h"

namespace fs = std::filesystem;

namespace pokopon {

namespace {

// An entry is text: the magic line, the key line, "<LUFS> <dBTP>" and the checksum of the
// three lines before it, each line ended by '\n'. Silence is written as "-inf".
constexpr std::string_view kMagic = "pokopon-loudness 1\n";
constexpr std::size_t kMaxEntryBytes = 8 * 1024;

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

// Plausible measures only: a foreign file that happens to parse must not set a wild gain.
bool plausible(const Loudness& l) {
    const bool lufsOk = (std::isinf(l.integratedLufs) && l.integratedLufs < 0) ||
                        (l.integratedLufs > -100.0 && l.integratedLufs < 20.0);
    const bool peakOk = (std::isinf(l.truePeakDb) && l.truePeakDb < 0) ||
                        (l.truePeakDb > -200.0 && l.truePeakDb < 40.0);
    return lufsOk && peakOk;
}

}  // namespace

fs::path LoudnessStore::standardFolder(const Environment& env) {
    return cacheFolder(env, "loudness");
}

std::string LoudnessStore::keyFor(const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(utf8Path(path), ec).lexically_normal();
    if (ec) return {};
    // Opened, not just looked at: what cannot be read (a pipe, a locked file) is not
    // measured, and its key press tells why.
    return fileStampKeyOf(utf8Of(absolute));
}

LoudnessStore::LoudnessStore(fs::path folder) : folder_(std::move(folder)) {}

fs::path LoudnessStore::pathFor(const std::string& key) const {
    return folder_ / (hex16(fnv1a(key)) + ".txt");
}

std::optional<Loudness> LoudnessStore::load(const std::string& key) const {
    if (folder_.empty() || key.empty() || key.find('\n') != std::string::npos) return {};
    // A foreign file of any size is turned away without being read whole.
    const auto bytes = readFileBytes(utf8Of(pathFor(key)), nullptr, kMaxEntryBytes);
    if (!bytes) return {};
    const std::string_view entry = *bytes;
    const std::string head = std::string(kMagic) + key + "\n";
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

bool LoudnessStore::store(const std::string& key, const Loudness& loudness, std::string* whyNot) {
    if (folder_.empty() || key.empty() || key.find('\n') != std::string::npos) return true;
    auto fail = [&](const std::string& what, int error) {
        if (whyNot) *whyNot = what + ": " + errorText(error);
        return false;
    };
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec) return fail("cannot make " + utf8Of(folder_), ec.value());
    std::string entry = std::string(kMagic) + key + "\n" + number(loudness.integratedLufs) + " " +
                        number(loudness.truePeakDb) + "\n";
    entry += hex16(fnv1a(entry)) + "\n";
    const fs::path path = pathFor(key);
    if (const auto failure = replaceFileAtomically(utf8Of(path), entry)) {
        return fail("cannot write " + utf8Of(path), failure.error);
    }
    return true;
}

}  // namespace pokopon
