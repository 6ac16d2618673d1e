#include "core/LoudnessStore.h"

#include <system_error>

#include "base/AtomicFile.h"
#include "base/ErrorText.h"
#include "base/FileBytes.h"
#include "base/StoreKeys.h"
#include "base/Utf8Path.h"
#include "core/LoudnessEntry.h"

namespace fs = std::filesystem;

namespace pokopon {

namespace {

// Enough for any entry of ours: a foreign file of any size is turned away unread.
constexpr std::size_t kMaxEntryBytes = 8 * 1024;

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
    const auto bytes = readFileBytes(utf8Of(pathFor(key)), nullptr, kMaxEntryBytes);
    if (!bytes) return {};
    return decodeLoudnessEntry(*bytes, key);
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
    const fs::path path = pathFor(key);
    if (const auto failure =
            replaceFileAtomically(utf8Of(path), encodeLoudnessEntry(key, loudness))) {
        return fail("cannot write " + utf8Of(path), failure.error);
    }
    return true;
}

}  // namespace pokopon
