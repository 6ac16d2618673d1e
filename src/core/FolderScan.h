#pragma once

#include <array>
#include <string>

namespace pokopon {

// File names of the tracks, by track index, as the file system's bytes (name and
// extension, no folder). A scan fills slots 0..count-1; slot 9 is never filled.
using TrackNames = std::array<std::string, 10>;

// The music folders as start-up and the folder chooser look at them on disk.
//
// Contract the handlers rely on (relative paths are taken from the working folder; neither
// call throws):
//  - isDirectory() answers whether path names a folder. A link to a folder counts; a file
//    of that name does not.
//  - scanTracks() puts up to nine "*.mp3" files of folder into names and returns how many.
//    The search pattern is the folder text followed by "/*.mp3", joined as they are (so ""
//    searches "/"). Names match ".mp3" in any case; entries of every kind count except
//    folders; they come in the order of their upper-cased names compared byte by byte. Slots
//    from the count up keep what they held. A missing or unreadable folder gives 0.
class FolderScan {
  public:
    virtual ~FolderScan() = default;
    virtual bool isDirectory(const std::string& path) const = 0;
    virtual int scanTracks(const std::string& folder, TrackNames& names) const = 0;
};

}  // namespace pokopon
