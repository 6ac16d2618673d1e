#include "speech/VoiceLocator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace pokopon {
namespace {

using testing::TempDir;

VoiceLocator::Environment envOf(std::map<std::string, std::string> vars) {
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

TEST(VoiceLocator, ProgramFoldersComeFromAbsolutePathEntries) {
    EXPECT_EQ(VoiceLocator::standardProgramDirs(envOf({{"PATH", "/a/bin::bin:/b"}})),
              (std::vector<fs::path>{"/a/bin", "/b", "/usr/bin"}));
    EXPECT_EQ(VoiceLocator::standardProgramDirs(envOf({})), (std::vector<fs::path>{"/usr/bin"}));
}

TEST(VoiceLocator, FirstRootWithAVoiceWinsAndWithinItTheFirstSortedPath) {
    TempDir tmp;
    tmp.dir("empty");
    tmp.file("second/b/z.htsvoice");
    tmp.file("second/c.htsvoice");
    tmp.file("second/a/deeper/y.htsvoice");
    tmp.file("second/a/notes.txt");
    tmp.file("second/0.htsvoice.txt");
    tmp.dir("second/0.htsvoice");  // a folder, not a voice
    tmp.file("third/0.htsvoice");
    VoiceLocator locator(
        {tmp.path() / "missing", tmp.path() / "empty", tmp.path() / "second", tmp.path() / "third"},
        {}, {});
    EXPECT_EQ(locator.findVoice(), tmp.path() / "second/a/deeper/y.htsvoice");
    EXPECT_EQ(VoiceLocator({tmp.path() / "empty"}, {}, {}).findVoice(), std::nullopt);
}

TEST(VoiceLocator, VoicesBesideTheExecutableComeBeforeTheUsersFolder) {
    TempDir tmp;
    const auto mine = tmp.file("app/voices/m.htsvoice");
    const auto users = tmp.file("data/pokopon/voices/a.htsvoice");
    const auto env = envOf({{"XDG_DATA_HOME", (tmp.path() / "data").string()}});
    EXPECT_EQ(VoiceLocator::standard(tmp.path() / "app", env).findVoice(), mine);
    EXPECT_EQ(VoiceLocator::standard(tmp.path() / "elsewhere", env).findVoice(), users);
}

TEST(VoiceLocator, ProgramMustBeAnExecutableFile) {
    TempDir tmp;
    tmp.dir("folder/open_jtalk");
    tmp.file("plain/open_jtalk");
    const auto real = tmp.file("exec/open_jtalk", "#!/bin/sh\n");
    ::chmod(real.c_str(), 0755);
    VoiceLocator locator(
        {}, {tmp.path() / "none", tmp.path() / "folder", tmp.path() / "plain", tmp.path() / "exec"},
        {});
    EXPECT_EQ(locator.findProgram(), real);
    EXPECT_EQ(VoiceLocator({}, {tmp.path() / "plain"}, {}).findProgram(), std::nullopt);
}

TEST(VoiceLocator, DictionaryMustHoldSysDic) {
    TempDir tmp;
    tmp.file("partial/matrix.bin");
    tmp.file("full/sys.dic");
    VoiceLocator locator({}, {}, {tmp.path() / "partial", tmp.path() / "full"});
    EXPECT_EQ(locator.findDictionary(), tmp.path() / "full");
}

TEST(VoiceLocator, LocateNeedsAllThree) {
    TempDir tmp;
    const auto voice = tmp.file("v/x.htsvoice");
    const auto program = tmp.file("bin/open_jtalk");
    ::chmod(program.c_str(), 0755);
    tmp.file("dic/sys.dic");
    const std::vector<fs::path> voices{tmp.path() / "v"}, bins{tmp.path() / "bin"},
        dics{tmp.path() / "dic"};
    EXPECT_EQ(VoiceLocator(voices, bins, dics).locate(),
              (OpenJTalkFiles{program, tmp.path() / "dic", voice}));
    EXPECT_EQ(VoiceLocator({}, bins, dics).locate(), std::nullopt);
    EXPECT_EQ(VoiceLocator(voices, {}, dics).locate(), std::nullopt);
    EXPECT_EQ(VoiceLocator(voices, bins, {}).locate(), std::nullopt);
}

TEST(VoiceLocator, SaysWhatIsMissingAndWhereItLooked) {
    TempDir tmp;
    tmp.file("v/x.htsvoice");
    const auto program = tmp.file("bin/open_jtalk");
    ::chmod(program.c_str(), 0755);
    tmp.file("dic/sys.dic");
    const auto v = tmp.path() / "v", bin = tmp.path() / "bin", dic = tmp.path() / "dic",
               none = tmp.path() / "none";
    EXPECT_EQ(VoiceLocator({v}, {bin}, {dic}).whatIsMissing(), "");
    const std::pair<VoiceLocator, std::string> cases[] = {
        {VoiceLocator({none}, {bin}, {dic}), "no voice (*.htsvoice) under " + none.string()},
        {VoiceLocator({v}, {none, dic}, {dic}),
         "no open_jtalk program in " + none.string() + ", " + dic.string()},
        {VoiceLocator({v}, {bin}, {}), "no Open JTalk dictionary (sys.dic) in nowhere"},
    };
    for (const auto& [locator, expected] : cases) EXPECT_EQ(locator.whatIsMissing(), expected);
    EXPECT_EQ(VoiceLocator({}, {}, {}).whatIsMissing(),
              "no open_jtalk program in nowhere; no Open JTalk dictionary (sys.dic) in nowhere; "
              "no voice (*.htsvoice) under nowhere");
}

}  // namespace
}  // namespace pokopon
