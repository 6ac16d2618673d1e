#pragma once

#include <filesystem>

namespace pokopon {

// The name under which VoiceLocator looks for the program.
#ifdef _WIN32
inline constexpr const char* kOpenJTalkName = "open_jtalk.exe";
#else
inline constexpr const char* kOpenJTalkName = "open_jtalk";
#endif

// Lets everyone run the file; nothing to do on Windows, where any file may be run.
inline void makeExecutable(const std::filesystem::path& path) {
    using std::filesystem::perms;
    std::filesystem::permissions(path, perms::owner_exec | perms::group_exec | perms::others_exec,
                                 std::filesystem::perm_options::add);
}

}  // namespace pokopon
