#include "core/TrackScan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "core/ShiftJis.h"

namespace pokopon {

namespace {

constexpr std::size_t kMaxTracks = 9;

std::string upperAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

bool hasMp3Extension(const std::string& name) {
    return name.size() >= 4 && upperAscii(name.substr(name.size() - 4)) == ".MP3";
}

}  // namespace

int scan_tracks(const std::string& folder, TrackNames& names) {
    const std::string dirPath = folder + "/";
    DIR* dir = ::opendir(dirPath.c_str());
    if (!dir) return 0;

    struct Entry {
        std::string key;
        std::string name;
    };
    std::vector<Entry> found;
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (!hasMp3Extension(name)) continue;
        // Follows links: a link to a folder is a folder, a broken link is still a track.
        struct stat st;
        if (::stat((dirPath + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        found.push_back({upperAscii(name), std::move(name)});
    }
    ::closedir(dir);

    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        return a.key != b.key ? a.key < b.key : a.name < b.name;
    });
    const std::size_t count = std::min(found.size(), kMaxTracks);
    for (std::size_t i = 0; i < count; ++i) names[i] = found[i].name;
    return static_cast<int>(count);
}

std::string display_name(const std::string& fileNameBytes) {
    std::string text = sjis::decodeFileName(fileNameBytes);
    if (sjis::byteLength(text) < 4) return text;
    // Drop whole characters from the end until four Shift-JIS bytes are gone.
    std::size_t removed = 0;
    std::size_t end = text.size();
    while (removed < 4 && end > 0) {
        std::size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        removed += sjis::byteLength(std::string_view(text).substr(start, end - start));
        end = start;
    }
    return text.substr(0, end);
}

}  // namespace pokopon
