#pragma once

#include <sys/stat.h>

#include <string>

namespace pokopon {

// Replaces the file at path with bytes: a temporary file beside it, flushed to disk, then
// renamed over it, so a reader sees either the old file or the new one and a failure leaves
// the old one untouched. With old (the status of the file being replaced) the new file keeps
// its owner, where allowed, and its mode; without, it gets the usual mode for a new file.
// Returns 0, or the errno of what failed.
int replaceFileAtomically(const std::string& path, const std::string& bytes,
                          const struct stat* old = nullptr);

}  // namespace pokopon
