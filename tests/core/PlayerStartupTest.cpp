// Start-up of the main window: every outcome as the recorded order of beeps, speech, boxes
// and the end request.

#include <gtest/gtest.h>

#include "FakeServices.h"

namespace pokopon::testing {
namespace {

// n track names starting with prefix, as a scan would list them.
std::vector<std::string> tracks(const std::string& prefix, int n) {
    // tracks("m", 3) gives m0.mp3, m1.mp3 and m2.mp3. With n at 0 the list is empty, which the
    // cases use for a folder that exists but holds no tracks.
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back(prefix + std::to_string(i) + ".mp3");
    return names;
}

// Shown both when there is no voice and when the voice fails to start; the actual cause goes to
// the diagnostics only.
const char* kNoVoice =
    "音声合成エンジン（Open JTalk と日本語の音声）がありません。音声は使えません。";

// The folders on disk, the folder named in the settings, and the full log that start() must give.
// maxIndex is the last valid index, one less than the number of tracks: 2 for three tracks, -1 for
// none.
struct StartupCase {
    const char* name;
    bool musicFolder;  // is there a folder "music"?
    int tracksInMusic;
    const char* musicDir;     // the settings value
    const char* otherFolder;  // a folder to create (tracks inside when otherTracks)
    int otherTracks;
    Log expected;
    int maxIndex;
};

class StartupTest : public ::testing::TestWithParam<StartupCase> {};

TEST_P(StartupTest, RecordsTheSequence) {
    const StartupCase& c = GetParam();
    Rig rig;
    // The assignment creates the folder even when the list is empty, so "exists but empty" and
    // "does not exist" are different cases.
    if (c.musicFolder) rig.folders.folders["music"] = tracks("m", c.tracksInMusic);
    // A null otherFolder means no second folder; the check keeps the null pointer from being used
    // as a key.
    if (c.otherFolder) rig.folders.folders[c.otherFolder] = tracks("o", c.otherTracks);
    rig.settings.values.musicDir = c.musicDir;
    rig.player.start();
    EXPECT_EQ(rig.log, c.expected);
    EXPECT_EQ(rig.s().max_index, c.maxIndex);
    // The same after every outcome, even when there is no track that index 0 could stand for.
    EXPECT_EQ(rig.s().cur_index, 0);
    EXPECT_EQ(rig.s().last_played, -1);
}

// The folder "music" is looked for first, whatever the settings name, so its absence is told even
// when "other" has tracks. The end request does not cut start() short: in noMusicFolder it goes on
// to the scan, finds no tracks, tells that too, asks for the end a second time and still builds an
// empty panel. An empty folder other than "music" asks the user to change it, with no end request
// and no panel. A chosen folder that does not exist is treated like an empty one.
INSTANTIATE_TEST_SUITE_P(
    Player, StartupTest,
    ::testing::Values(
        StartupCase{"tracks", true, 3, "music", nullptr, 0, {"panel: 3"}, 2},
        StartupCase{"noMusicFolder",
                    false,
                    0,
                    "music",
                    nullptr,
                    0,
                    {"beep", "beep", "say: musicフォルダがありません。終了します。",
                     "error box: musicフォルダがありません。終了します。", "end requested", "beep",
                     "beep", "say: musicにmp3ファイルがありません。終了します。",
                     "error box: musicにmp3ファイルがありません。終了します。", "end requested",
                     "panel: 0"},
                    -1},
        StartupCase{
            "noMusicFolderButOtherWithTracks",
            false,
            0,
            "other",
            "other",
            2,
            {"beep", "beep", "say: musicフォルダがありません。終了します。",
             "error box: musicフォルダがありません。終了します。", "end requested", "panel: 2"},
            1},
        StartupCase{"emptyMusic",
                    true,
                    0,
                    "music",
                    nullptr,
                    0,
                    {"beep", "beep", "say: musicにmp3ファイルがありません。終了します。",
                     "error box: musicにmp3ファイルがありません。終了します。", "end requested",
                     "panel: 0"},
                    -1},
        // Case matters: "Music" is another folder, so the program keeps running.
        StartupCase{
            "emptyOtherFolder",
            true,
            0,
            "Music",
            "Music",
            0,
            {"beep", "beep", "say: Musicにmp3ファイルがありません。フォルダを変更してください。",
             "error box: Musicにmp3ファイルがありません。フォルダを変更してください。"},
            -1},
        StartupCase{
            "missingOtherFolder",
            true,
            1,
            "nowhere",
            nullptr,
            0,
            {"beep", "beep", "say: nowhereにmp3ファイルがありません。フォルダを変更してください。",
             "error box: nowhereにmp3ファイルがありません。フォルダを変更してください。"},
            -1}),
    [](const auto& test) { return std::string(test.param.name); });

// The box about the voice comes first, before the folder is reported. After it the usual beeps and
// error box follow without their "say" line, and no announcements are prepared.
TEST(PlayerStartup, WithoutVoiceShowsOneBoxAndStaysSilent) {
    Rig rig;
    rig.folders.folders["music"] = {};
    rig.engine.available = false;
    rig.player.start();
    EXPECT_EQ(rig.log, (Log{std::string("plain box: ") + kNoVoice, "beep", "beep",
                            "error box: musicにmp3ファイルがありません。終了します。",
                            "end requested", "panel: 0"}));
    EXPECT_TRUE(rig.s().no_voice);
    EXPECT_TRUE(rig.engine.prepared.empty());
}

// Here the engine is present but its start fails. The program goes on without speech and builds
// its panel as usual.
TEST(PlayerStartup, AVoiceThatCannotStartShowsTheSameBoxAndLogsWhy) {
    Rig rig;
    rig.folders.folders["music"] = {"a.mp3"};
    rig.engine.initError = "cannot run open_jtalk: Permission denied";
    rig.player.start();
    EXPECT_EQ(rig.log, (Log{std::string("plain box: ") + kNoVoice, "panel: 1"}));
    EXPECT_TRUE(rig.s().no_voice);
    EXPECT_EQ(rig.diagnostics.lines,
              (std::vector<std::string>{
                  "speech: the voice cannot start: cannot run open_jtalk: Permission denied"}));
}

TEST(PlayerStartup, TakesTheSettingsAndPreparesTheAnnouncements) {
    Rig rig;
    rig.folders.folders["music"] = {"a.mp3", "b.mp3"};
    // An empty user name is a valid setting and must arrive as it is, not replaced by a default.
    rig.settings.values = StartupSettings{"", 50, "music"};
    rig.player.start();
    EXPECT_EQ(rig.s().user_name, "");
    EXPECT_EQ(rig.s().speed, 50);
    // All announcements are handed over in one batch. ASSERT stops the test here, since reading
    // prepared[0] of an empty list would be undefined.
    ASSERT_EQ(rig.engine.prepared.size(), 1u);
    // Each is the rate tag with the speed from the settings, the track's number from 1, and its
    // name without ".mp3".
    EXPECT_EQ(rig.engine.prepared[0],
              (std::vector<std::string>{"<rate absspeed=\"50\">1 a", "<rate absspeed=\"50\">2 b"}));
    EXPECT_EQ(rig.view.layout.buttons[0].caption, " 1 a");
}

}  // namespace
}  // namespace pokopon::testing
