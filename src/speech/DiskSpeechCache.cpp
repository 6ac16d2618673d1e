#include "speech/DiskSpeechCache.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/AtomicFile.h"
#include "base/ErrorText.h"
#include "base/FileBytes.h"
#include "base/LittleEndian.h"
#include "base/StoreKeys.h"
#include "base/Utf8Path.h"

namespace fs = std::filesystem;

namespace pokopon {

namespace {

// The layout of an entry, all numbers little-endian:
//   magic, key length (u32), sample rate (u32), sample count (u32), checksum (u64),
//   the key's bytes, the samples (s16).
// The checksum covers every byte but its own.
constexpr std::string_view kMagic = "PKPSPCH1";
constexpr std::size_t kChecksumAt = 20;
constexpr std::size_t kHeaderBytes = 28;
constexpr std::size_t kMaxKeyBytes = 64 * 1024;
constexpr std::string_view kEntrySuffix = ".pcm";
constexpr std::string_view kTempPrefix = "tmp-";
// A temporary file this old was left by a copy of the program that ended while writing.
constexpr auto kStaleTemp = std::chrono::minutes(10);

std::uint64_t checksumOf(std::string_view entry) {
    return fnv1a(entry.substr(kChecksumAt + 8), fnv1a(entry.substr(0, kChecksumAt)));
}

std::string encode(const std::string& key, const PcmAudio& audio) {
    std::string entry(kHeaderBytes + key.size() + 2 * audio.samples.size(), '\0');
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

std::optional<PcmAudio> decode(std::string_view entry, const std::string& key) {
    if (entry.size() < kHeaderBytes || entry.substr(0, kMagic.size()) != kMagic) return {};
    const std::uint64_t keyBytes = readLittleEndian(entry, 8, 4);
    const std::uint64_t rate = readLittleEndian(entry, 12, 4);
    const std::uint64_t count = readLittleEndian(entry, 16, 4);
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

bool isEntryName(const std::string& name) {
    return name.size() == 16 + kEntrySuffix.size() && name.ends_with(kEntrySuffix) &&
           std::all_of(name.begin(), name.begin() + 16,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

fs::path DiskSpeechCache::standardFolder(const Environment& env) {
    return cacheFolder(env, "speech");
}

std::string DiskSpeechCache::fileIdentity(const fs::path& file) {
    return fileStampKeyOf(utf8Of(file));
}

DiskSpeechCache::DiskSpeechCache(fs::path folder, std::uintmax_t maxBytes)
    : folder_(std::move(folder)), maxBytes_(maxBytes) {}

fs::path DiskSpeechCache::pathFor(const std::string& key) const {
    return folder_ / (hex16(fnv1a(key)) + std::string(kEntrySuffix));
}

std::optional<PcmAudio> DiskSpeechCache::load(const std::string& key) const {
    if (folder_.empty() || key.size() > kMaxKeyBytes) return std::nullopt;
    const fs::path path = pathFor(key);
    const auto bytes =
        readFileBytes(utf8Of(path), nullptr, kHeaderBytes + key.size() + 2 * kMaxEntrySamples);
    if (!bytes) return std::nullopt;
    auto audio = decode(*bytes, key);
    // Used now: the last to go when the folder is trimmed.
    if (audio) {
        std::error_code ec;
        fs::last_write_time(path, fs::file_time_type::clock::now(), ec);
    }
    return audio;
}

bool DiskSpeechCache::store(const std::string& key, const PcmAudio& audio, std::string* whyNot) {
    if (folder_.empty() || key.size() > kMaxKeyBytes || audio.samples.empty() ||
        audio.samples.size() > kMaxEntrySamples) {
        return true;
    }
    auto fail = [&](const std::string& what, int error) {
        if (whyNot) *whyNot = what + ": " + errorText(error);
        return false;
    };
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec) return fail("cannot make " + utf8Of(folder_), ec.value());
    const fs::path path = pathFor(key);
    ReplaceOptions options;
    // Named so that trim() knows a temporary file and can clear one left behind.
    options.tempTemplate = utf8Of(folder_ / (std::string(kTempPrefix) + "XXXXXX"));
    options.ownerOnly = true;
    // An entry that a crash leaves short or empty fails its checksum and is written again,
    // which is cheaper than waiting for the disk on every entry.
    options.durable = false;
    if (const auto failure = replaceFileAtomically(utf8Of(path), encode(key, audio), options)) {
        using Step = ReplaceFailure::Step;
        switch (failure.step) {
            case Step::MakeTemp:
                return fail("cannot write in " + utf8Of(folder_), failure.error);
            case Step::WriteTemp:
                return fail("cannot write " + failure.tempPath, failure.error);
            case Step::None:
            case Step::PutInPlace:
                break;
        }
        return fail("cannot write " + utf8Of(path), failure.error);
    }
    trim();
    return true;
}

void DiskSpeechCache::trim() const {
    struct Entry {
        fs::file_time_type used;
        std::uintmax_t bytes;
        fs::path path;
    };
    std::vector<Entry> entries;
    std::uintmax_t total = 0;
    const auto now = fs::file_time_type::clock::now();
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code statError;
        const auto used = it->last_write_time(statError);
        if (statError) continue;
        if (name.starts_with(kTempPrefix)) {
            if (now - used > kStaleTemp) fs::remove(it->path(), statError);
            continue;
        }
        if (!isEntryName(name)) continue;
        const auto bytes = it->file_size(statError);
        if (statError) continue;
        entries.push_back({used, bytes, it->path()});
        total += bytes;
    }
    if (total <= maxBytes_) return;
    // Down to three quarters, so that the next few entries do not each trim again.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.used, a.path) < std::tie(b.used, b.path);
    });
    for (const auto& entry : entries) {
        if (total <= maxBytes_ / 4 * 3) break;
        std::error_code removeError;
        if (fs::remove(entry.path, removeError)) total -= entry.bytes;
    }
}

}  // namespace pokopon
