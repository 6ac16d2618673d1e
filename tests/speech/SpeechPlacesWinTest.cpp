// What only Windows has: %PATH%'s own form, Open JTalk and its dictionary beside the program,
// and the cache in %LOCALAPPDATA%.

#include <gtest/gtest.h>

#include "speech/DiskSpeechCache.h"
#include "speech/VoiceLocator.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace pokopon {
namespace {

using testing::TempDir;

// An environment in which a single variable is set and all others are absent, so the machine's
// real settings cannot affect a result. The strings are captured by copy and outlive the
// arguments.
Environment only(std::string name, std::string value) {
    return [name, value](const std::string& asked) -> std::optional<std::string> {
        if (asked == name) return value;
        return std::nullopt;
    };
}

TEST(VoiceLocatorWin, ProgramFoldersComeFromAbsolutePathEntries) {
    // The empty entry and the relative "bin" are left out. So is "\c": it has a root but no drive,
    // which Windows does not count as absolute. The rest keep their order.
    EXPECT_EQ(VoiceLocator::standardProgramDirs(only("PATH", "C:\\a\\bin;;bin;D:\\b;\\c")),
              (std::vector<fs::path>{"C:\\a\\bin", "D:\\b"}));
}

TEST(VoiceLocatorWin, OpenJTalkAndItsDictionaryAreFoundBesideTheProgramFirst) {
    TempDir tmp;
    const auto mine = tmp.file("app/open_jtalk.exe");
    tmp.file("app/dic/sys.dic");
    tmp.file("app/voices/v/a.htsvoice");
    const auto onPath = tmp.file("bin/open_jtalk.exe");
    // A second program on PATH makes this a test of order, not just of finding. The voice file is
    // there because locate() gives a result only when program, dictionary and voice are all found.
    const auto env = only("PATH", tmp.str() + "\\bin");
    const auto files = VoiceLocator::standard(tmp.path() / "app", env).locate();
    ASSERT_TRUE(files);
    EXPECT_EQ(files->program, mine);
    EXPECT_EQ(files->dictionary, tmp.path() / "app" / "dic");
    // With nothing beside the program, the search goes on to PATH.
    EXPECT_EQ(VoiceLocator::standard(tmp.path() / "elsewhere", env).findProgram(), onPath);
}

TEST(DiskSpeechCacheWin, StandardFolderIsInTheLocalAppData) {
    EXPECT_EQ(DiskSpeechCache::standardFolder(only("LOCALAPPDATA", "C:\\Users\\k\\AppData\\Local")),
              fs::path("C:\\Users\\k\\AppData\\Local\\pokopon\\speech"));
    // A relative base yields an empty path, not a cache folder that would depend on the working
    // folder.
    EXPECT_EQ(DiskSpeechCache::standardFolder(only("LOCALAPPDATA", "relative")), fs::path());
}

}  // namespace
}  // namespace pokopon
