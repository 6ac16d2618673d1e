/*
 * Resolves a base folder purely from the environment reader it is given.
 */
#include "base/Environment.h"

#include "base/Utf8Path.h"

namespace fs = std::filesystem;

namespace pokopon {

fs::path xdgBaseFolder(const Environment& env, const std::string& variable,
                       const std::string& underHome) {
    // An empty value is not absolute, so it falls through to HOME as well.
    if (const auto value = env(variable); value && utf8Path(*value).is_absolute())
        return utf8Path(*value);
    if (const auto home = env("HOME"); home && !home->empty()) return utf8Path(*home) / underHome;
    return {};
}

}  // namespace pokopon
