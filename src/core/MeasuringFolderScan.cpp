#include "core/MeasuringFolderScan.h"

namespace pokopon {

int MeasuringFolderScan::scanTracks(const std::string& folder, TrackNames& names) const {
    const int count = scan_.scanTracks(folder, names);
    // A folder without tracks changes nothing on screen, so the waiting ones stay.
    if (count > 0) measurer_.measureTracks(trackPaths(folder, names, count));
    return count;
}

std::vector<std::string> MeasuringFolderScan::trackPaths(const std::string& folder,
                                                         const TrackNames& names, int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) paths.push_back(folder + "/" + names[static_cast<std::size_t>(i)]);
    return paths;
}

}  // namespace pokopon
