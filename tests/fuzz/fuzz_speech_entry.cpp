// The speech store's entries on arbitrary bytes.
//
// The key is taken from where the entry keeps it, as far as the input has it, so that the key
// check is passed as often as not; each input is decoded as it is and again with its
// checksum made right, so that what lies behind the checksum is reached too.
//
// Invariants:
//  - audio read has a rate speech is made at (8 to 192 kHz);
//  - written again under its key it gives the entry back byte for byte: an entry has one form;
//  - the entry read under another key of the same length is nothing;
//  - audio made from the input's bytes at a rate taken from them, written, reads back exactly.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/LittleEndian.h"
#include "base/StoreKeys.h"
#include "fuzz/FuzzCheck.h"
#include "speech/DiskSpeechEntry.h"

namespace {

using pokopon::PcmAudio;

constexpr std::size_t kChecksumAt = 20;

void checkRead(const std::optional<PcmAudio>& read, std::string_view entry,
               const std::string& key) {
    if (!read) return;
    POKOPON_FUZZ_CHECK(read->sampleRate >= 8000 && read->sampleRate <= 192000);
    POKOPON_FUZZ_CHECK(pokopon::encodeSpeechEntry(key, *read) == entry);
    if (!key.empty()) {
        std::string other = key;
        other.back() = static_cast<char>(other.back() ^ 1);
        POKOPON_FUZZ_CHECK(!pokopon::decodeSpeechEntry(entry, other));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view entry(reinterpret_cast<const char*>(data), size);
    const std::size_t header = pokopon::kSpeechEntryHeaderBytes;
    std::string key;
    if (size >= header) {
        const std::size_t claimed = pokopon::readLittleEndian(entry, 8, 4);
        key = std::string(entry.substr(header, std::min(claimed, size - header)));
    }

    checkRead(pokopon::decodeSpeechEntry(entry, key), entry, key);
    if (size >= header) {
        std::string fixed(entry);
        const std::uint64_t sum = pokopon::fnv1a(entry.substr(kChecksumAt + 8),
                                                 pokopon::fnv1a(entry.substr(0, kChecksumAt)));
        pokopon::writeLittleEndian(fixed, kChecksumAt, sum, 8);
        checkRead(pokopon::decodeSpeechEntry(fixed, key), fixed, key);
    }

    PcmAudio audio;
    std::uint32_t rate = 0;
    if (size > 0) std::memcpy(&rate, data, std::min(sizeof rate, size));
    audio.sampleRate = static_cast<int>(8000 + rate % (192000 - 8000 + 1));
    audio.samples.resize(size / 2);
    if (!audio.samples.empty()) std::memcpy(audio.samples.data(), data, audio.samples.size() * 2);
    const auto back = pokopon::decodeSpeechEntry(pokopon::encodeSpeechEntry(key, audio), key);
    POKOPON_FUZZ_CHECK(back && back->sampleRate == audio.sampleRate &&
                       back->samples == audio.samples);
    return 0;
}
