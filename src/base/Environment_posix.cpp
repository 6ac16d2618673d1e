/*
 * Backs the environment reader with getenv and places the cache by the XDG rules.
 */
#include <cstdlib>

#include "base/Environment.h"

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
    const fs::path base = xdgBaseFolder(env, "XDG_CACHE_HOME", ".cache");
    // An empty base must stay empty: appending to it would give a path relative to the working
    // directory.
    return base.empty() ? base : base / "pokopon" / kind;
}

}  // namespace pokopon
