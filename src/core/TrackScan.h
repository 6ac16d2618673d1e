#pragma once

#include <array>
#include <string>

namespace pokopon {

// File names of the tracks, by track index, as the file system's bytes (name and
// extension, no folder). A scan fills slots 0..count-1; slot 9 is never filled.
using TrackNames = std::array<std::string, 10>;

// Up to nine "*.mp3" files of a folder. The search pattern is the folder text followed by
// "/*.mp3", joined as they are (so "" searches "/", "music/" searches "music//"). Names
// match ".mp3" in any case; entries of every kind count except directories; they come in
// the order of their upper-cased names compared byte by byte. Slots from the count up
// keep what they held. A missing or unreadable folder gives 0.
int scan_tracks(const std::string& folder, TrackNames& names);

// A track's name for captions and speech: the decoded file name less its last four
// Shift-JIS bytes (the ".mp3"); a name shorter than four bytes is returned whole.
std::string display_name(const std::string& fileNameBytes);

}  // namespace pokopon
