#include "core/TrackScan.h"

#include <algorithm>
#include <vector>

#include "base/AsciiCase.h"
#include "base/Folders.h"
#include "core/ComposedText.h"
#include "core/ShiftJis.h"

namespace pokopon {

namespace {

constexpr std::size_t kMaxTracks = 9;

bool hasMp3Extension(std::string_view name) {
    return name.size() >= 4 && equalsIgnoreAsciiCase(name.substr(name.size() - 4), ".mp3");
}

}  // namespace

int scanTracks(const std::string& folder, TrackNames& names) {
    const std::string dirPath = folder + "/";
    auto entries = folderEntryNames(dirPath);
    if (!entries) return 0;

    struct Entry {
        std::string key;
        std::string name;
    };
    std::vector<Entry> found;
    for (std::string& name : *entries) {
        if (!hasMp3Extension(name)) continue;
        // Follows links: a link to a folder is a folder, a broken link is still a track.
        if (isFolder(dirPath + name)) continue;
        found.push_back({upperAscii(name), std::move(name)});
    }

    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        return a.key != b.key ? a.key < b.key : a.name < b.name;
    });
    const std::size_t count = std::min(found.size(), kMaxTracks);
    for (std::size_t i = 0; i < count; ++i) names[i] = found[i].name;
    return static_cast<int>(count);
}

bool DiskFolderScan::isDirectory(const std::string& path) const {
    return isFolder(path);
}

std::string shownFileName(std::string_view fileNameBytes) {
    return toNfc(sjis::decodeFileName(fileNameBytes));
}

std::string displayName(const std::string& fileNameBytes) {
    // Measured composed: a separate voicing mark has no Shift-JIS code of its own.
    std::string text = shownFileName(fileNameBytes);
    const std::size_t length = sjis::byteLength(text);
    if (length < 4) return text;
    // Whole characters go from the end until four Shift-JIS bytes are gone: what stays is the
    // longest start that fits in the rest.
    return text.substr(0, sjis::prefixWithin(text, length - 4, sjis::Measure::Cp932Bytes));
}

}  // namespace pokopon
