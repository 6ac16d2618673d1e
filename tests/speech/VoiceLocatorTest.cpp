/*
 * Checks how VoiceLocator finds the program, dictionary and voice that Open JTalk needs, using
 * small folder trees built in a TempDir. Each kind has its own ordered list of folders, and the
 * first folder holding a fitting entry wins. locate() combines the three searches and succeeds
 * only if all do; whatIsMissing() puts the failed ones into words. The trees contain near misses,
 * such as a folder with the right name, to show what must not be accepted.
 */
#include "speech/VoiceLocator.h"

#include <gtest/gtest.h>

#include <map>

#include "OpenJTalkName.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace pokopon {
namespace {

using testing::TempDir;

// Stands in for the real environment, so that variables of the machine running the tests cannot
// add folders; a name not in the map is unset.
VoiceLocator::Environment envOf(std::map<std::string, std::string> vars) {
    return [vars](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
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
    // A missing root and an empty one are passed over without an error. "third" holds a name that
    // would sort first, but it is never reached because "second" already has a voice.
    VoiceLocator locator(
        {tmp.path() / "missing", tmp.path() / "empty", tmp.path() / "second", tmp.path() / "third"},
        {}, {});
    // Whole paths are compared, not depth or file name: "a/deeper/y" comes before "b/z" and "c".
    // The entries starting with "0" would sort earlier still, but one is a folder and the other
    // ends in .txt.
    EXPECT_EQ(locator.findVoice(), tmp.path() / "second/a/deeper/y.htsvoice");
    EXPECT_EQ(VoiceLocator({tmp.path() / "empty"}, {}, {}).findVoice(), std::nullopt);
}

TEST(VoiceLocator, VoicesBesideTheExecutableComeBeforeTheUsersFolder) {
    TempDir tmp;
    const auto mine = tmp.file("app/voices/m.htsvoice");
    // "a" sorts before "m", so the program's own voice can win only through the order of the
    // roots, not through its name.
    const auto users = tmp.file("data/pokopon/voices/a.htsvoice");
    const auto env = envOf({{"XDG_DATA_HOME", (tmp.path() / "data").string()}});
    EXPECT_EQ(VoiceLocator::standard(tmp.path() / "app", env).findVoice(), mine);
    EXPECT_EQ(VoiceLocator::standard(tmp.path() / "elsewhere", env).findVoice(), users);
}

TEST(VoiceLocator, ProgramMustBeAFile) {
    TempDir tmp;
    const std::string name = kOpenJTalkName;
    // Folders normally carry execute permission on Linux, so name and permission alone would let
    // this one through. The search must also ask for a file.
    tmp.dir("folder/" + name);
    const auto real = tmp.file("exec/" + name, "#!/bin/sh\n");
    makeExecutable(real);
    VoiceLocator locator({}, {tmp.path() / "none", tmp.path() / "folder", tmp.path() / "exec"}, {});
    EXPECT_EQ(locator.findProgram(), real);
    EXPECT_EQ(VoiceLocator({}, {tmp.path() / "folder"}, {}).findProgram(), std::nullopt);
}

TEST(VoiceLocator, DictionaryMustHoldSysDic) {
    TempDir tmp;
    // Another dictionary file is not enough to accept a folder. The result is the folder itself,
    // not the path of sys.dic.
    tmp.file("partial/matrix.bin");
    tmp.file("full/sys.dic");
    VoiceLocator locator({}, {}, {tmp.path() / "partial", tmp.path() / "full"});
    EXPECT_EQ(locator.findDictionary(), tmp.path() / "full");
}

TEST(VoiceLocator, LocateNeedsAllThree) {
    TempDir tmp;
    const auto voice = tmp.file("v/x.htsvoice");
    const auto program = tmp.file(std::string("bin/") + kOpenJTalkName);
    // Without execute permission the program would not be found on Linux, and locate() would fail
    // for a reason not under test.
    makeExecutable(program);
    tmp.file("dic/sys.dic");
    const std::vector<fs::path> voices{tmp.path() / "v"}, bins{tmp.path() / "bin"},
        dics{tmp.path() / "dic"};
    // The order differs between the two: the locator takes voices, programs, dictionaries, while
    // the result holds program, dictionary, voice. All are paths, so a mix-up would compile.
    EXPECT_EQ(VoiceLocator(voices, bins, dics).locate(),
              (OpenJTalkFiles{program, tmp.path() / "dic", voice}));
    // Each of these calls empties one list and leaves the other two complete, so the missing part
    // alone causes the failure.
    EXPECT_EQ(VoiceLocator({}, bins, dics).locate(), std::nullopt);
    EXPECT_EQ(VoiceLocator(voices, {}, dics).locate(), std::nullopt);
    EXPECT_EQ(VoiceLocator(voices, bins, {}).locate(), std::nullopt);
}

TEST(VoiceLocator, SaysWhatIsMissingAndWhereItLooked) {
    TempDir tmp;
    tmp.file("v/x.htsvoice");
    const auto program = tmp.file(std::string("bin/") + kOpenJTalkName);
    makeExecutable(program);
    tmp.file("dic/sys.dic");
    const auto v = tmp.path() / "v", bin = tmp.path() / "bin", dic = tmp.path() / "dic",
               none = tmp.path() / "none";
    EXPECT_EQ(VoiceLocator({v}, {bin}, {dic}).whatIsMissing(), "");
    // Each row breaks one search only. The second lists "dic" as a program folder: it exists but
    // holds no program, so it is named along with "none", in search order. An empty list reads as
    // "nowhere".
    const std::pair<VoiceLocator, std::string> cases[] = {
        {VoiceLocator({none}, {bin}, {dic}), "no voice (*.htsvoice) under " + none.string()},
        {VoiceLocator({v}, {none, dic}, {dic}),
         "no open_jtalk program in " + none.string() + ", " + dic.string()},
        {VoiceLocator({v}, {bin}, {}), "no Open JTalk dictionary (sys.dic) in nowhere"},
    };
    for (const auto& [locator, expected] : cases) EXPECT_EQ(locator.whatIsMissing(), expected);
    // Several gaps are joined with "; " in the order program, dictionary, voice, which is not the
    // order of the constructor's lists.
    EXPECT_EQ(VoiceLocator({}, {}, {}).whatIsMissing(),
              "no open_jtalk program in nowhere; no Open JTalk dictionary (sys.dic) in nowhere; "
              "no voice (*.htsvoice) under nowhere");
}

}  // namespace
}  // namespace pokopon
