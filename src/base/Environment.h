#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace pokopon {

// Reads an environment variable; nullopt when it is not set. Code that decides from the
// environment takes one of these, so tests can hand it any variables they like.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;

// The process's own environment.
Environment processEnvironment();

// The folder for the program's cached data of one kind: $XDG_CACHE_HOME/pokopon/<kind>, or
// ~/.cache/pokopon/<kind> when XDG_CACHE_HOME is unset or not an absolute path (the XDG base
// directory rules ignore a relative one). Empty when HOME is unset or empty as well.
std::filesystem::path cacheFolder(const Environment& env, const std::string& kind);

}  // namespace pokopon
