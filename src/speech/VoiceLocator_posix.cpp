#include <unistd.h>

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
            std::size_t end = path->find(':', start);
            if (end == std::string::npos) end = path->size();
            // An empty PATH entry means the working folder; never run a program from there.
            if (end > start && (*path)[start] == '/')
                dirs.emplace_back(path->substr(start, end - start));
            start = end + 1;
        }
    }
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
        if (isRegularFile(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

}  // namespace pokopon
