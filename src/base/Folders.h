#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pokopon {

// The few file-system calls the core makes on folders, with paths as UTF-8 text on Windows
// and as the bytes they are on Linux.

// The names in a folder, without "." and ".."; nullopt when it cannot be read, errno then
// says why.
std::optional<std::vector<std::string>> folderEntryNames(const std::string& folder);

// Whether path is a folder, following links.
bool isFolder(const std::string& path);

// Makes one folder, readable by its owner alone where the system has modes. Returns 0, or
// the errno of what failed (EEXIST when something is there already).
int makeFolder(const std::string& path);

// Whether the existing file at path could be opened for writing: 0, or the errno that says
// why not (EACCES for a read-only file).
int checkWritable(const std::string& path);

}  // namespace pokopon
