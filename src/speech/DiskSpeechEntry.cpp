/*
 * Turns one piece of speech into bytes and back: a header with magic, key size, sample rate,
 * sample count and checksum, then the key, then 16-bit little-endian samples. Both directions rely
 * on the same offsets, so they must change together.
 */
#include "speech/DiskSpeechEntry.h"

#include <cstdint>

#include "base/LittleEndian.h"
#include "base/StoreKeys.h"

namespace pokopon {

namespace {

constexpr std::string_view kMagic = "PKPSPCH1";
constexpr std::size_t kChecksumAt = 20;
constexpr std::size_t kHeaderBytes = kSpeechEntryHeaderBytes;

// Covers bytes 0 to 19 and everything from 28 on. Skipping the checksum's own 8 bytes gives the
// same result before and after it is written.
std::uint64_t checksumOf(std::string_view entry) {
    return fnv1a(entry.substr(kChecksumAt + 8), fnv1a(entry.substr(0, kChecksumAt)));
}

}  // namespace

std::string encodeSpeechEntry(std::string_view key, const PcmAudio& audio) {
    std::string entry(speechEntryBytes(key.size(), audio.samples.size()), '\0');
    entry.replace(0, kMagic.size(), kMagic);
    writeLittleEndian(entry, 8, key.size(), 4);
    writeLittleEndian(entry, 12, static_cast<std::uint32_t>(audio.sampleRate), 4);
    writeLittleEndian(entry, 16, audio.samples.size(), 4);
    entry.replace(kHeaderBytes, key.size(), key);
    std::size_t at = kHeaderBytes + key.size();
    for (std::int16_t s : audio.samples) {
        writeLittleEndian(entry, at, static_cast<std::uint16_t>(s), 2);
        at += 2;
    }
    writeLittleEndian(entry, kChecksumAt, checksumOf(entry), 8);
    return entry;
}

std::optional<PcmAudio> decodeSpeechEntry(std::string_view entry, std::string_view key) {
    if (entry.size() < kHeaderBytes || entry.substr(0, kMagic.size()) != kMagic) return {};
    const std::uint64_t keyBytes = readLittleEndian(entry, 8, 4);
    const std::uint64_t rate = readLittleEndian(entry, 12, 4);
    const std::uint64_t count = readLittleEndian(entry, 16, 4);
    // This exact match must come before the samples are allocated and read, as count is taken from
    // the file: a 10-byte key and 3 samples need the header plus 16 bytes, no more and no less.
    if (keyBytes != key.size() || entry.size() != kHeaderBytes + keyBytes + 2 * count) return {};
    if (rate < 8000 || rate > 192000 || entry.substr(kHeaderBytes, keyBytes) != key) return {};
    if (readLittleEndian(entry, kChecksumAt, 8) != checksumOf(entry)) return {};
    PcmAudio audio;
    audio.sampleRate = static_cast<int>(rate);
    audio.samples.resize(count);
    std::size_t at = kHeaderBytes + keyBytes;
    for (auto& s : audio.samples) {
        s = static_cast<std::int16_t>(static_cast<std::uint16_t>(readLittleEndian(entry, at, 2)));
        at += 2;
    }
    return audio;
}

}  // namespace pokopon
