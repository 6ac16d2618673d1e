#include "base/Environment.h"

#include <cstdlib>

namespace fs = std::filesystem;

namespace pokopon {

Environment processEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    };
}

fs::path cacheFolder(const Environment& env, const std::string& kind) {
    if (const auto cache = env("XDG_CACHE_HOME"); cache && fs::path(*cache).is_absolute()) {
        return fs::path(*cache) / "pokopon" / kind;
    }
    if (const auto home = env("HOME"); home && !home->empty()) {
        return fs::path(*home) / ".cache" / "pokopon" / kind;
    }
    return {};
}

}  // namespace pokopon
