#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pokopon {

// The program keeps paths as UTF-8 text. std::filesystem::path reads a narrow string in the
// system's own encoding, which on Windows is the ANSI code page and not UTF-8; these two
// say which encoding is meant. On Linux both leave the bytes as they are.
inline std::filesystem::path utf8Path(std::string_view utf8) {
    return std::filesystem::path(
        std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

inline std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace pokopon
