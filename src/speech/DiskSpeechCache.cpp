#include "speech/DiskSpeechCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <tuple>
#include <vector>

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

std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ULL) {
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::uint64_t checksumOf(std::string_view entry) {
    return fnv1a(entry.substr(kChecksumAt + 8), fnv1a(entry.substr(0, kChecksumAt)));
}

void putLe(std::string& out, std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

std::uint64_t getLe(std::string_view in, std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value |= std::uint64_t{static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)])}
                 << (8 * i);
    }
    return value;
}

std::string encode(const std::string& key, const PcmAudio& audio) {
    std::string entry(kHeaderBytes + key.size() + 2 * audio.samples.size(), '\0');
    entry.replace(0, kMagic.size(), kMagic);
    putLe(entry, 8, key.size(), 4);
    putLe(entry, 12, static_cast<std::uint32_t>(audio.sampleRate), 4);
    putLe(entry, 16, audio.samples.size(), 4);
    entry.replace(kHeaderBytes, key.size(), key);
    std::size_t at = kHeaderBytes + key.size();
    for (std::int16_t s : audio.samples) {
        putLe(entry, at, static_cast<std::uint16_t>(s), 2);
        at += 2;
    }
    putLe(entry, kChecksumAt, checksumOf(entry), 8);
    return entry;
}

std::optional<PcmAudio> decode(std::string_view entry, const std::string& key) {
    if (entry.size() < kHeaderBytes || entry.substr(0, kMagic.size()) != kMagic) return {};
    const std::uint64_t keyBytes = getLe(entry, 8, 4);
    const std::uint64_t rate = getLe(entry, 12, 4);
    const std::uint64_t count = getLe(entry, 16, 4);
    if (keyBytes != key.size() || entry.size() != kHeaderBytes + keyBytes + 2 * count) return {};
    if (rate < 8000 || rate > 192000 || entry.substr(kHeaderBytes, keyBytes) != key) return {};
    if (getLe(entry, kChecksumAt, 8) != checksumOf(entry)) return {};
    PcmAudio audio;
    audio.sampleRate = static_cast<int>(rate);
    audio.samples.resize(count);
    std::size_t at = kHeaderBytes + keyBytes;
    for (auto& s : audio.samples) {
        s = static_cast<std::int16_t>(static_cast<std::uint16_t>(getLe(entry, at, 2)));
        at += 2;
    }
    return audio;
}

std::optional<std::string> readWhole(const fs::path& path, std::size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::size_t>(st.st_size) <= limit) {
        std::string buffer(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t done = 0;
        while (done < buffer.size()) {
            const ssize_t n = ::read(fd, buffer.data() + done, buffer.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        if (done == buffer.size()) bytes = std::move(buffer);
    }
    ::close(fd);
    return bytes;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool isEntryName(const std::string& name) {
    return name.size() == 16 + kEntrySuffix.size() && name.ends_with(kEntrySuffix) &&
           std::all_of(name.begin(), name.begin() + 16,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

fs::path DiskSpeechCache::standardFolder(const VoiceLocator::Environment& env) {
    if (const auto cache = env("XDG_CACHE_HOME"); cache && fs::path(*cache).is_absolute()) {
        return fs::path(*cache) / "pokopon" / "speech";
    }
    if (const auto home = env("HOME"); home && !home->empty()) {
        return fs::path(*home) / ".cache" / "pokopon" / "speech";
    }
    return {};
}

std::string DiskSpeechCache::fileIdentity(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {};
    return file.string() + " " + std::to_string(st.st_size) + " " +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

DiskSpeechCache::DiskSpeechCache(fs::path folder, std::uintmax_t maxBytes)
    : folder_(std::move(folder)), maxBytes_(maxBytes) {}

fs::path DiskSpeechCache::pathFor(const std::string& key) const {
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(fnv1a(key)));
    return folder_ / (std::string(name) + std::string(kEntrySuffix));
}

std::optional<PcmAudio> DiskSpeechCache::load(const std::string& key) const {
    if (folder_.empty() || key.size() > kMaxKeyBytes) return std::nullopt;
    const fs::path path = pathFor(key);
    const auto bytes = readWhole(path, kHeaderBytes + key.size() + 2 * kMaxEntrySamples);
    if (!bytes) return std::nullopt;
    auto audio = decode(*bytes, key);
    // Used now: the last to go when the folder is trimmed.
    if (audio) ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
    return audio;
}

bool DiskSpeechCache::store(const std::string& key, const PcmAudio& audio, std::string* whyNot) {
    if (folder_.empty() || key.size() > kMaxKeyBytes || audio.samples.empty() ||
        audio.samples.size() > kMaxEntrySamples) {
        return true;
    }
    auto fail = [&](const std::string& what, int error) {
        if (whyNot) *whyNot = what + ": " + std::strerror(error);
        return false;
    };
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec) return fail("cannot make " + folder_.string(), ec.value());
    std::string temp = (folder_ / (std::string(kTempPrefix) + "XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return fail("cannot write in " + folder_.string(), errno);
    // No fsync: an entry that a crash leaves short or empty fails its checksum and is written
    // again, which is cheaper than waiting for the disk on every entry.
    const bool written = writeAll(fd, encode(key, audio));
    const int writeError = errno;
    ::close(fd);
    if (!written) {
        ::unlink(temp.c_str());
        return fail("cannot write " + temp, writeError);
    }
    if (::rename(temp.c_str(), pathFor(key).c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return fail("cannot write " + pathFor(key).string(), error);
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
