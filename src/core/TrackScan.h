#pragma once

#include <string>
#include <string_view>

#include "core/FolderScan.h"

namespace pokopon {

// The track scan of a folder on disk, as FolderScan::scanTracks describes it.
int scanTracks(const std::string& folder, TrackNames& names);

// FolderScan on the real file system.
class DiskFolderScan : public FolderScan {
  public:
    bool isDirectory(const std::string& path) const override;
    int scanTracks(const std::string& folder, TrackNames& names) const override {
        return pokopon::scanTracks(folder, names);
    }
};

// A file or folder name as it is shown and spoken: decoded (sjis::decodeFileName), then
// composed (toNfc). The bytes themselves stay what opens the file.
std::string shownFileName(std::string_view fileNameBytes);

// A track's name for captions and speech: the shown file name less its last four Shift-JIS
// bytes (the ".mp3"); a name shorter than four bytes is returned whole.
std::string displayName(const std::string& fileNameBytes);

}  // namespace pokopon
