/*
 * Keeps synthesized speech as one file per key in a folder of bounded size. The key's hash picks
 * the file, and the entry codec decides on load whether its bytes really belong to that key. A
 * file's modification time serves as its time of last use: load() renews it, and trim(), run after
 * each successful write, removes the oldest first. No state is shared in memory beyond the folder
 * and the bound, so the file system alone coordinates threads and processes.
 */
#include "speech/DiskSpeechCache.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/AtomicFile.h"
#include "base/ErrorText.h"
#include "base/FileBytes.h"
#include "base/StoreKeys.h"
#include "base/Utf8Path.h"
#include "speech/DiskSpeechEntry.h"

namespace fs = std::filesystem;

namespace pokopon {

namespace {

constexpr std::size_t kMaxKeyBytes = 64 * 1024;
constexpr std::string_view kEntrySuffix = ".pcm";
constexpr std::string_view kTempPrefix = "tmp-";
// A temporary file this old was left by a copy of the program that ended while writing.
constexpr auto kStaleTemp = std::chrono::minutes(10);

// Sixteen lowercase hex digits and the suffix, as pathFor() makes them: "0123456789abcdef.pcm"
// counts, the same name in capitals does not. Only names that pass are counted or removed as
// entries by trim(). The length test comes first, so the range of 16 characters exists.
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

// Two keys with the same hash share one file; the later store() wins, and the other key then reads
// as missing.
fs::path DiskSpeechCache::pathFor(const std::string& key) const {
    return folder_ / (hex16(fnv1a(key)) + std::string(kEntrySuffix));
}

std::optional<PcmAudio> DiskSpeechCache::load(const std::string& key) const {
    if (folder_.empty() || key.size() > kMaxKeyBytes) return std::nullopt;
    const fs::path path = pathFor(key);
    const auto bytes =
        readFileBytes(utf8Of(path), nullptr, speechEntryBytes(key.size(), kMaxEntrySamples));
    if (!bytes) return std::nullopt;
    auto audio = decodeSpeechEntry(*bytes, key);
    // Used now: the last to go when the folder is trimmed.
    if (audio) {
        // An error here is ignored: the audio is still good, and the entry merely keeps its older
        // place in the order of removal.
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
    if (const auto failure =
            replaceFileAtomically(utf8Of(path), encodeSpeechEntry(key, audio), options)) {
        using Step = ReplaceFailure::Step;
        // A failure on the way to the temporary file names the folder or that file; any other is
        // reported against the entry's own path.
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
    // Runs once the new entry is in place, so its bytes count towards the bound too.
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
    // A folder that cannot be read sets ec and ends the loop, leaving only what was gathered so
    // far to be trimmed.
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code statError;
        const auto used = it->last_write_time(statError);
        // Another thread or process may have removed or renamed the file since it was listed; such
        // a file is skipped.
        if (statError) continue;
        if (name.starts_with(kTempPrefix)) {
            // A younger temporary file may still be being written by someone else, so it stays. A
            // failed removal is tried again at the next trim.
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
        // The path breaks ties between equal times, which keeps the order definite.
        return std::tie(a.used, a.path) < std::tie(b.used, b.path);
    });
    for (const auto& entry : entries) {
        // With the default bound of 32 MiB, trimming starts above 32 MiB and stops at 24 MiB or
        // less. Dividing before multiplying keeps a very large bound from overflowing.
        if (total <= maxBytes_ / 4 * 3) break;
        std::error_code removeError;
        // False also when the file was already gone; total falls only for files removed here.
        if (fs::remove(entry.path, removeError)) total -= entry.bytes;
    }
}

}  // namespace pokopon
