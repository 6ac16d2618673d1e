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

// A user's base folder by the XDG base directory rules: the value of variable (such as
// XDG_DATA_HOME) when it is an absolute path, else $HOME/<underHome> (such as ".local/share"):
// the rules ignore a relative value. Empty when HOME is unset or empty as well.
std::filesystem::path xdgBaseFolder(const Environment& env, const std::string& variable,
                                    const std::string& underHome);

// The folder for the program's cached data of one kind: $XDG_CACHE_HOME/pokopon/<kind>, else
// ~/.cache/pokopon/<kind>, as xdgBaseFolder finds them; empty without either. On Windows
// %LOCALAPPDATA%\pokopon\<kind>, empty without it.
std::filesystem::path cacheFolder(const Environment& env, const std::string& kind);

}  // namespace pokopon
