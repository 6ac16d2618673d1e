#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace pokopon {

// The absolute folders a search path such as PATH names, in order. A relative entry (an
// empty one is the working folder) is left out: never run a program from there.
std::vector<std::filesystem::path> absoluteFoldersOf(std::string_view searchPath, char separator);

// Whether path is a regular file, following links; false when it cannot be told.
bool isRegularFile(const std::filesystem::path& path);

}  // namespace pokopon
