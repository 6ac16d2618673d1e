#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace pokopon {

// The whole content of a file, read in one go. nullopt when the file cannot be opened or read,
// or is a folder; errno then says why (EISDIR for a folder). With info, the file's status as
// it was opened, for a writer that replaces it and keeps its owner and mode.
std::optional<std::string> readFileBytes(const std::string& path, struct stat* info = nullptr);

}  // namespace pokopon
