#include "core/MeasuringFolderScan.h"

namespace pokopon {

int MeasuringFolderScan::scanTracks(const std::string& folder, TrackNames& names) const {
    const int count = scan_.scanTracks(folder, names);
    // A folder without tracks changes nothing on screen, so the waiting ones stay.
    if (count > 0) {
        std::vector<std::string> paths;
        // Joined as the player joins them when it opens a track.
        for (int i = 0; i < count; ++i)
            paths.push_back(folder + "/" + names[static_cast<std::size_t>(i)]);
        measurer_.measureTracks(paths);
    }
    return count;
}

}  // namespace pokopon
