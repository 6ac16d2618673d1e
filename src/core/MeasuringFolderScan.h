#pragma once

#include <string>
#include <vector>

#include "core/FolderScan.h"
#include "core/LoudnessMeasurer.h"

namespace pokopon {

// A FolderScan that hands the tracks it finds to the loudness measurer, so a folder is
// measured as soon as it is looked at: at start-up and when a folder is chosen.
class MeasuringFolderScan : public FolderScan {
  public:
    MeasuringFolderScan(const FolderScan& scan, LoudnessMeasurer& measurer)
        : scan_(scan), measurer_(measurer) {}

    bool isDirectory(const std::string& path) const override { return scan_.isDirectory(path); }
    int scanTracks(const std::string& folder, TrackNames& names) const override;

    // The paths of the first `count` tracks found in `folder`, joined as the player joins
    // them when it opens a track.
    static std::vector<std::string> trackPaths(const std::string& folder, const TrackNames& names,
                                               int count);

  private:
    const FolderScan& scan_;
    LoudnessMeasurer& measurer_;
};

}  // namespace pokopon
