/*
 * Supplies the Windows search places and the program lookup, with the executable's own folder
 * ahead of those on PATH.
 */
#include "speech/SearchFolders.h"
#include "speech/VoiceLocator.h"

namespace fs = std::filesystem;

namespace pokopon {

std::vector<fs::path> VoiceLocator::standardProgramDirs(const Environment& env) {
    std::vector<fs::path> dirs;
    if (const auto path = env("PATH")) dirs = absoluteFoldersOf(*path, ';');
    return dirs;
}

VoiceLocator VoiceLocator::standard(const fs::path& executableDir, const Environment& env) {
    // Open JTalk and its dictionary travel with the program.
    std::vector<fs::path> programDirs;
    // An empty folder must be left out: joined with "open_jtalk.exe" it would give a relative
    // path, looked up in the current directory. The same holds for "dic" below.
    if (!executableDir.empty()) programDirs.push_back(executableDir);
    for (auto& dir : standardProgramDirs(env)) programDirs.push_back(std::move(dir));
    std::vector<fs::path> dictionaryDirs;
    if (!executableDir.empty()) dictionaryDirs.push_back(executableDir / "dic");
    return VoiceLocator(standardVoiceRoots(executableDir, env), std::move(programDirs),
                        std::move(dictionaryDirs));
}

std::optional<fs::path> VoiceLocator::findProgram() const {
    for (const auto& dir : programDirs_) {
        const fs::path candidate = dir / "open_jtalk.exe";
        // Being a regular file is enough here; no execute permission is tested.
        if (isRegularFile(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace pokopon
