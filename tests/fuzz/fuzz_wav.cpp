// The WAV reader on arbitrary bytes.
//
// Invariants for parseWav(x):
//  - what it accepts has a rate above 0, and its samples fit the bytes: 2 bytes each (more
//    with more channels) behind at least 44 bytes of headers (RIFF, "fmt " and "data");
//  - x cut short anywhere, as by a writer that was cut off, reads as nothing or as the start
//    of what the whole reads as, at the same rate;
//  - bytes added at the end change nothing but what a data chunk claimed and did not have:
//    what was read before is the start of what is read after;
//  - a mono 16-bit file written from the input's bytes, at a rate taken from them, reads
//    back exactly.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "speech/WavReader.h"

namespace {

using pokopon::PcmAudio;

constexpr std::size_t kHeaders = 12 + 8 + 16 + 8;

void put(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string monoWav(const std::vector<std::int16_t>& samples, std::uint32_t rate) {
    std::string out = "RIFF";
    put(out, static_cast<std::uint32_t>(36 + 2 * samples.size()), 4);
    out += "WAVEfmt ";
    put(out, 16, 4);
    put(out, 1, 2);
    put(out, 1, 2);
    put(out, rate, 4);
    put(out, rate * 2, 4);
    put(out, 2, 2);
    put(out, 16, 2);
    out += "data";
    put(out, static_cast<std::uint32_t>(2 * samples.size()), 4);
    for (std::int16_t s : samples) put(out, static_cast<std::uint16_t>(s), 2);
    return out;
}

bool startsWith(const PcmAudio& whole, const PcmAudio& part) {
    return part.sampleRate == whole.sampleRate && part.samples.size() <= whole.samples.size() &&
           std::equal(part.samples.begin(), part.samples.end(), whole.samples.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::optional<PcmAudio> audio = pokopon::parseWav(bytes);
    if (audio) {
        POKOPON_FUZZ_CHECK(audio->sampleRate > 0);
        POKOPON_FUZZ_CHECK(size >= kHeaders);
        POKOPON_FUZZ_CHECK(audio->samples.size() <= (size - kHeaders) / 2);

        // Cut at a place the input picks, and at every length in its last 64 bytes.
        std::uint32_t pick = 0;
        std::memcpy(&pick, data, std::min(sizeof pick, size));
        std::vector<std::size_t> cuts = {pick % size};
        for (std::size_t n = size > 64 ? size - 64 : 0; n < size; ++n) cuts.push_back(n);
        for (std::size_t n : cuts) {
            if (const auto part = pokopon::parseWav(bytes.substr(0, n))) {
                POKOPON_FUZZ_CHECK(startsWith(*audio, *part));
            }
        }

        std::string longer(bytes);
        longer += "LIST";
        longer += std::string(4, '\x7F');
        longer.append(bytes.substr(0, 100));
        const auto same = pokopon::parseWav(longer);
        POKOPON_FUZZ_CHECK(same && same->sampleRate == audio->sampleRate);
        // The data chunk may have claimed more than there was; then the tail is read too.
        POKOPON_FUZZ_CHECK(startsWith(*same, *audio));
    }

    std::vector<std::int16_t> samples(size / 2);
    if (!samples.empty()) std::memcpy(samples.data(), data, samples.size() * 2);
    std::uint32_t rate = 0;
    if (size > 0) std::memcpy(&rate, data, std::min(sizeof rate, size));
    rate = rate % 0x7FFFFFFF + 1;
    const auto back = pokopon::parseWav(monoWav(samples, rate));
    POKOPON_FUZZ_CHECK(back);
    POKOPON_FUZZ_CHECK(back->sampleRate == static_cast<int>(rate));
    POKOPON_FUZZ_CHECK(back->samples == samples);
    return 0;
}
