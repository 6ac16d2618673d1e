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

fs::path xdgBaseFolder(const Environment& env, const std::string& variable,
                       const std::string& underHome) {
    if (const auto value = env(variable); value && fs::path(*value).is_absolute()) return *value;
    if (const auto home = env("HOME"); home && !home->empty()) return fs::path(*home) / underHome;
    return {};
}

fs::path cacheFolder(const Environment& env, const std::string& kind) {
    const fs::path base = xdgBaseFolder(env, "XDG_CACHE_HOME", ".cache");
    return base.empty() ? base : base / "pokopon" / kind;
}

}  // namespace pokopon
