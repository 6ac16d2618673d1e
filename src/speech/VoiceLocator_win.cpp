#include "base/Utf8Path.h"
#include "speech/VoiceLocator.h"

namespace fs = std::filesystem;

namespace pokopon {

namespace {

bool isRegularFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

}  // namespace

std::vector<fs::path> VoiceLocator::standardProgramDirs(const Environment& env) {
    std::vector<fs::path> dirs;
    if (const auto path = env("PATH")) {
        std::size_t start = 0;
        while (start <= path->size()) {
            std::size_t end = path->find(';', start);
            if (end == std::string::npos) end = path->size();
            // A relative entry means the working folder, or one below it; never run a program
            // from there.
            if (end > start) {
                const fs::path dir = utf8Path(std::string_view(*path).substr(start, end - start));
                if (dir.is_absolute()) dirs.push_back(dir);
            }
            start = end + 1;
        }
    }
    return dirs;
}

VoiceLocator VoiceLocator::standard(const fs::path& executableDir, const Environment& env) {
    // Open JTalk and its dictionary travel with the program.
    std::vector<fs::path> programDirs;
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
        if (isRegularFile(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace pokopon
