#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/Environment.h"
#include "core/Loudness.h"

namespace pokopon {

// Track loudness measures kept on disk between runs, so that a folder is measured once.
// Each entry is a small file of its own, named by a hash of its key, which is the track's
// absolute path, size, modification and change times: an edited or replaced file no longer matches
// and is measured again. The entry repeats its key and carries a checksum, so a damaged,
// foreign or colliding file reads as missing. Entries are written whole under a temporary
// name and renamed into place, so another running copy finds a whole entry or none. Safe to
// use from several threads and processes at once.
class LoudnessStore {
  public:
    // $XDG_CACHE_HOME/pokopon/loudness, else ~/.cache/pokopon/loudness, beside the speech
    // kept on disk; empty without either.
    static std::filesystem::path standardFolder(const Environment& env);

    // The key of a track as it now stands on disk; empty when the file cannot be opened or
    // is no regular file.
    static std::string keyFor(const std::string& path);

    // An empty folder keeps nothing. The folder is made when the first entry is stored.
    explicit LoudnessStore(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }
    std::optional<Loudness> load(const std::string& key) const;
    // False, with whyNot, when the entry could not be written.
    bool store(const std::string& key, const Loudness& loudness, std::string* whyNot = nullptr);
    std::filesystem::path pathFor(const std::string& key) const;

  private:
    std::filesystem::path folder_;
};

}  // namespace pokopon
