#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace pokopon {

class InputFile;

// The naming of the stores the program keeps on disk (speech, loudness measures): an entry's
// file is named by a hash of its key, and a key that stands for a file carries how the file
// now stands, so that an edited or replaced file no longer matches.

// The 64-bit FNV-1a hash of bytes, continuing from hash (so a text in two parts can be
// hashed without joining them).
constexpr std::uint64_t kFnv1aStart = 0xcbf29ce484222325ULL;
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = kFnv1aStart);

// value as sixteen lower-case hexadecimal digits.
std::string hex16(std::uint64_t value);

// "<path> <size> <modified> <changed>" (times as <seconds>.<nanoseconds>): a file as it
// stands, from its status. The change time is there because tools that rewrite a file's
// content (mp3 gain tools) often keep its size and set its modification time back; the
// change time they cannot set.
std::string fileStampKey(const std::string& path, const struct stat& status);

// The key of the regular file at path as it now stands; empty when there is none. On Linux
// fileStampKey of its status. On Windows, where a file's change time can be set back, it is
// "<path> <size> <volume serial>:<file index> <last write time>": a file put in the place of
// another has a new index.
std::string fileStampKeyOf(const std::string& path);

// The same key for a file already opened from path and checked (InputFile), taken from the
// open file: what was checked is what is keyed.
std::string fileStampKey(const std::string& path, const InputFile& file);

}  // namespace pokopon
