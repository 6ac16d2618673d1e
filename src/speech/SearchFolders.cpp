/*
 * Splits a search path into its absolute folders by text alone, and tests for regular files
 * without throwing.
 */
#include "speech/SearchFolders.h"

#include "base/Utf8Path.h"

namespace fs = std::filesystem;

namespace pokopon {

std::vector<fs::path> absoluteFoldersOf(std::string_view searchPath, char separator) {
    std::vector<fs::path> dirs;
    std::size_t start = 0;
    while (start <= searchPath.size()) {
        std::size_t end = searchPath.find(separator, start);
        if (end == std::string_view::npos) end = searchPath.size();
        // Two separators in a row, or one at either end, give an empty entry, which stops here:
        // with ':', "/a::b" is cut into "/a", nothing and "b".
        if (end > start) {
            const fs::path dir = utf8Path(searchPath.substr(start, end - start));
            if (dir.is_absolute()) dirs.push_back(dir);
        }
        start = end + 1;
    }
    return dirs;
}

bool isRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace pokopon
