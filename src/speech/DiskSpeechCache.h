#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/Environment.h"
#include "speech/WavReader.h"

namespace pokopon {

// Synthesized speech kept on disk between runs, so that the first words after start-up need
// no synthesis. Each entry is a file of its own, named by a hash of its key; the key is stored
// in the file beside a checksum of the whole, so a damaged, foreign or colliding file reads as
// missing and the next store() replaces it. A file is written under a temporary name and
// renamed into place, so that a reader, in this or another running copy of the program, finds
// a whole entry or none. After each store the folder is brought back under its bound by
// removing the entries used longest ago; a load counts as a use. Files of other names in the
// folder are left alone. Safe to use from several threads and processes at once.
class DiskSpeechCache {
  public:
    static constexpr std::uintmax_t kDefaultMaxBytes = std::uintmax_t{32} << 20;
    // Longer audio is not kept: a long text is rarely said twice.
    static constexpr std::size_t kMaxEntrySamples = 48'000 * 10;

    // $XDG_CACHE_HOME/pokopon/speech, else ~/.cache/pokopon/speech; empty without either.
    static std::filesystem::path standardFolder(const Environment& env);
    // A file as it stands, for keys (base's fileStampKeyOf): its path, size and times; empty
    // when it cannot be read.
    static std::string fileIdentity(const std::filesystem::path& file);

    // An empty folder keeps nothing. The folder is made when the first entry is stored.
    explicit DiskSpeechCache(std::filesystem::path folder,
                             std::uintmax_t maxBytes = kDefaultMaxBytes);

    const std::filesystem::path& folder() const { return folder_; }
    std::optional<PcmAudio> load(const std::string& key) const;
    // False when the entry could not be written; whyNot then says why. Audio that is empty or
    // longer than kMaxEntrySamples is not kept, which is no failure.
    bool store(const std::string& key, const PcmAudio& audio, std::string* whyNot = nullptr);
    // The file that holds the entry for this key.
    std::filesystem::path pathFor(const std::string& key) const;

  private:
    void trim() const;

    std::filesystem::path folder_;
    std::uintmax_t maxBytes_;
};

}  // namespace pokopon
