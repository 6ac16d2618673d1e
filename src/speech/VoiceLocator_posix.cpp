/*
 * Supplies the POSIX search places and the program lookup: program folders come from PATH and
 * /usr/bin, the dictionary from one fixed folder.
 */
#include <unistd.h>

#include "speech/SearchFolders.h"
#include "speech/VoiceLocator.h"

namespace fs = std::filesystem;

namespace pokopon {

std::vector<fs::path> VoiceLocator::standardProgramDirs(const Environment& env) {
    std::vector<fs::path> dirs;
    if (const auto path = env("PATH")) dirs = absoluteFoldersOf(*path, ':');
    // Added last, so that folders on PATH win, and there is still a place to look when PATH is
    // unset.
    dirs.emplace_back("/usr/bin");
    return dirs;
}

VoiceLocator VoiceLocator::standard(const fs::path& executableDir, const Environment& env) {
    return VoiceLocator(standardVoiceRoots(executableDir, env), standardProgramDirs(env),
                        {fs::path(kDictionaryDir)});
}

std::optional<fs::path> VoiceLocator::findProgram() const {
    for (const auto& dir : programDirs_) {
        const fs::path candidate = dir / "open_jtalk";
        // A file without execute permission is passed over and the search goes on.
        if (isRegularFile(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

}  // namespace pokopon
