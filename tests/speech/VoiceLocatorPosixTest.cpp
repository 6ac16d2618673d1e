// What only Linux has: the XDG data folder, the program's execute permission, and $PATH's
// own form.

#include <gtest/gtest.h>

#include <map>

#include "OpenJTalkName.h"
#include "speech/VoiceLocator.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace pokopon {
namespace {

using testing::TempDir;

// A name not in the map counts as unset, while one mapped to "" would be returned as set but
// empty. The map is captured by copy, so the function can outlive the table row it came from.
Environment envOf(std::map<std::string, std::string> vars) {
    return [vars](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

TEST(VoiceLocator, StandardRootsInOrder) {
    const fs::path exe = "/opt/pokopon";
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::vector<fs::path> expected;
    };
    // XDG_DATA_HOME takes the place of the folder under HOME and is not added to it, so at most
    // one user folder appears. It stands between the program's own voices and the two system
    // folders, which come last in each row. Without a usable home the user folder is simply left
    // out.
    const Case cases[] = {
        {"XDG_DATA_HOME wins over HOME",
         {{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/k"}},
         {"/opt/pokopon/voices", "/data/pokopon/voices", "/usr/local/share/hts-voice",
          "/usr/share/hts-voice"}},
        {"HOME default",
         {{"HOME", "/home/k"}},
         {"/opt/pokopon/voices", "/home/k/.local/share/pokopon/voices",
          "/usr/local/share/hts-voice", "/usr/share/hts-voice"}},
        {"empty or relative XDG_DATA_HOME is ignored",
         {{"XDG_DATA_HOME", "data"}, {"HOME", "/home/k"}},
         {"/opt/pokopon/voices", "/home/k/.local/share/pokopon/voices",
          "/usr/local/share/hts-voice", "/usr/share/hts-voice"}},
        {"no home at all",
         {},
         {"/opt/pokopon/voices", "/usr/local/share/hts-voice", "/usr/share/hts-voice"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VoiceLocator::standardVoiceRoots(exe, envOf(c.env)), c.expected) << c.name;
    }
}

// Passing nullopt stands for a PATH that is not set at all. Any other variable asked for is unset
// too.
Environment pathOf(std::optional<std::string> path) {
    return [path](const std::string& name) { return name == "PATH" ? path : std::nullopt; };
}

TEST(VoiceLocator, ProgramFoldersComeFromAbsolutePathEntries) {
    // The empty entry between the colons, which a shell takes as the current folder, is skipped
    // like the relative "bin". /usr/bin is added at the end, even when PATH is unset.
    EXPECT_EQ(VoiceLocator::standardProgramDirs(pathOf("/a/bin::bin:/b")),
              (std::vector<fs::path>{"/a/bin", "/b", "/usr/bin"}));
    EXPECT_EQ(VoiceLocator::standardProgramDirs(pathOf(std::nullopt)),
              (std::vector<fs::path>{"/usr/bin"}));
}

TEST(VoiceLocator, AProgramWithoutExecutePermissionIsPassedBy) {
    TempDir tmp;
    // A file written this way gets no execute permission. Its folder is searched first, so the
    // second one is reached only if the permission is checked.
    tmp.file("plain/open_jtalk");
    const auto real = tmp.file("exec/open_jtalk", "#!/bin/sh\n");
    makeExecutable(real);
    EXPECT_EQ(VoiceLocator({}, {tmp.path() / "plain", tmp.path() / "exec"}, {}).findProgram(),
              real);
    // With no other folder to try, the plain file must still not be accepted as a last resort.
    EXPECT_EQ(VoiceLocator({}, {tmp.path() / "plain"}, {}).findProgram(), std::nullopt);
}

}  // namespace
}  // namespace pokopon
