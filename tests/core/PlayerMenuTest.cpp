// The menu's handlers, the reading speed, the folder chooser's OK step and the name dialog.

#include <gtest/gtest.h>

#include "FakeServices.h"

namespace pokopon::testing {
namespace {

// Exercises the menu commands and the two dialogs' OK steps, including what remains changed when
// speech or saving fails. Successful changes are checked through the log of effects and the state.
// For failures the tests run the command under a guard that logs the exception, or expect the
// throw, and then look at the state and the diagnostics. The common pattern is that memory changes
// first and the write to the settings comes later, so a failed write does not bring the old value
// back.
struct SpeedCase {
    const char* name;
    int before;
    bool faster;
    int after;
    // Set where the step would pass the limit in its own direction; the speed is then put on that
    // limit.
    bool beep;
};

// Carries no state of its own: every row builds a new rig in the test body.
class SpeedTable : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(SpeedTable, StepsConfirmsAndSaves) {
    const SpeedCase& c = GetParam();
    Rig rig;
    rig.withTracks(2);
    rig.s().speed = c.before;
    // Building the panel has already prepared its announcements, so only the growth of the list
    // tells whether the speed change did so again.
    const size_t preparedBefore = rig.engine.prepared.size();
    if (c.faster) {
        rig.player.readFaster();
    } else {
        rig.player.readSlower();
    }
    const std::string s = std::to_string(c.after);
    // The beep comes before the sentence, and the write comes last. The sentence is already spoken
    // at the new rate.
    Log expected;
    if (c.beep) expected.push_back("beep");
    expected.push_back("say: <rate absspeed=\"" + s + "\">読む速さを" + s + "にしました");
    expected.push_back("write: speed=" + s);
    EXPECT_EQ(rig.log, expected);
    EXPECT_EQ(rig.s().speed, c.after);
    // The panel's announcements are renewed for the new rate.
    ASSERT_EQ(rig.engine.prepared.size(), preparedBefore + 1);
    // The first announcement is enough to show the rate, as one list is prepared for the whole
    // panel.
    EXPECT_EQ(rig.engine.prepared.back()[0], "<rate absspeed=\"" + s + "\">1 t1");
}

// Only the limit ahead is looked at. From 15, slower gives 14 without a beep although that is
// still above 10, while faster gives 10 with one. In the same way -20 goes to -19 when faster and
// to -10 with a beep when slower.
INSTANTIATE_TEST_SUITE_P(Player, SpeedTable,
                         ::testing::Values(SpeedCase{"DefaultSlower", -3, false, -4, false},
                                           SpeedCase{"SlowestSlower", -10, false, -10, true},
                                           SpeedCase{"FastestFaster", 10, true, 10, true},
                                           SpeedCase{"NineFaster", 9, true, 10, false},
                                           SpeedCase{"FifteenSlower", 15, false, 14, false},
                                           SpeedCase{"FifteenFaster", 15, true, 10, true},
                                           SpeedCase{"MinusTwentyFaster", -20, true, -19, false},
                                           SpeedCase{"MinusTwentySlower", -20, false, -10, true}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(PlayerMenu, SpeedWithoutVoiceStillBeepsAndSaves) {
    Rig rig;
    // Just the sentence is left out. The write still takes place, even though the speed was at its
    // limit and stays 10.
    rig.s().no_voice = true;
    rig.s().speed = 10;
    rig.player.readFaster();
    EXPECT_EQ(rig.log, (Log{"beep", "write: speed=10"}));
}

TEST(PlayerMenu, FailedSpeedWriteKeepsTheNewSpeedAndIsReported) {
    Rig rig;
    rig.settings.failWrites = true;
    rig.s().speed = -3;
    // Step, sentence and write run in that order. The exception comes from the last of them, so -4
    // has already been set and spoken.
    runGuarded(rig.boxes, [&] { rig.player.readSlower(); });
    EXPECT_EQ(rig.s().speed, -4);
    EXPECT_EQ(rig.log, (Log{"say: <rate absspeed=\"-4\">読む速さを-4にしました",
                            "uncaught: cannot write pokopon.ini"}));
    // The failure is noted together with the key it concerned, and the exception still goes on to
    // the caller.
    EXPECT_EQ(rig.diagnostics.lines, (Log{"cannot save speed: cannot write pokopon.ini"}));
}

TEST(PlayerMenu, RefusedConfirmationSkipsTheWrite) {
    Rig rig;
    rig.engine.refuse = true;
    runGuarded(rig.boxes, [&] { rig.player.readFaster(); });
    // The step from the default 0 to 1 was made before the sentence was refused. The exception
    // then passes over the write, so the log has no "write" line.
    EXPECT_EQ(rig.s().speed, 1);
    EXPECT_EQ(rig.log, (Log{"uncaught: speech refused"}));
}

TEST(PlayerMenu, HandlersInOrder) {
    Rig rig;
    rig.withTracks(1);
    rig.s().speed = -3;
    // Something has to be playing, so that the stop before the folder chooser shows in the log.
    rig.player.playTrack(0);
    rig.log.clear();
    rig.player.chooseFolder();
    rig.player.stopPlayback();  // nothing plays any more
    rig.player.changeName();
    rig.player.showHelp();
    rig.player.showVersion();
    rig.player.exitProgram();
    EXPECT_EQ(
        rig.log,
        (Log{"stop", "folder chooser", "name dialog", "help",
             "say: <rate absspeed=\"-3\">ポコポン かぞえっこ Ver" POKOPON_VERSION,
             "plain box: ポコポン　かぞえっこ Ver" POKOPON_VERSION
             "\r\r音声: Open JTalk と HTS voice tohoku-f01（東北大学 伊藤・能勢研究室, CC BY 4.0）",
             "end requested"}));
    // Opening the chooser stops the music without marking it as paused, and stopping once more
    // while silent does not mark it either.
    EXPECT_FALSE(rig.s().paused);
}

// ---- folder chooser ----

struct FolderRig {
    Rig rig;
    FolderRig() {
        // The chooser's folders exist only in this table: one with tracks, one present but empty.
        // A path that is not listed plays the part of a missing folder.
        rig.folders.folders["/home/kids/music"] = {"old1.mp3", "old2.mp3", "old3.mp3"};
        rig.folders.folders["/home/kids/empty"] = {};
        rig.s().music_dir = "music";
        rig.s().mp3_names = {"old1.mp3", "old2.mp3", "old3.mp3"};
        rig.player.buildPanel(3);
        // Set after the build, which would have reset the first two. None of the three is at its
        // starting value, so a test can tell a reset from a value left alone.
        rig.s().last_played = 1;
        rig.s().cur_index = 2;
        rig.s().counted = 2;
        rig.log.clear();
    }
};

TEST(PlayerFolder, FolderWithTracksBecomesTheMusicFolder) {
    FolderRig f;
    const std::string path = "/home/kids/new";
    f.rig.folders.folders[path] = {"a.MP3", "b.mp3"};
    EXPECT_TRUE(f.rig.player.folderOk(path));
    // The folder is saved before the panel is built, so a failed write leaves the old panel
    // standing.
    EXPECT_EQ(f.rig.log, (Log{"write: music_dir=" + path, "panel: 2"}));
    EXPECT_EQ(f.rig.s().music_dir, path);
    // The highest index and not the number of tracks: two files give 1.
    EXPECT_EQ(f.rig.s().max_index, 1);
    EXPECT_EQ(f.rig.s().last_played, -1);
    EXPECT_EQ(f.rig.s().cur_index, 0);
    EXPECT_EQ(f.rig.s().counted, 2);  // a build does not reset the count
    EXPECT_EQ(f.rig.view.layout.buttons[0].caption, " 1 a");
}

TEST(PlayerFolder, FoldersWithoutTracksAreRefused) {
    FolderRig f;
    // An empty folder and a missing one get the same answer. The second pass reuses the rig, which
    // works because the first has changed nothing but the log.
    for (const char* path : {"/home/kids/empty", "/home/kids/missing"}) {
        SCOPED_TRACE(path);
        f.rig.log.clear();
        EXPECT_FALSE(f.rig.player.folderOk(path));
        EXPECT_EQ(f.rig.log, (Log{"beep", "beep", "plain box: mp3ファイルがみつかりません。"}));
        // The folder is checked before anything is taken over, so the old folder, names and
        // position all stay and nothing is written.
        EXPECT_EQ(f.rig.s().music_dir, "music");
        EXPECT_EQ(f.rig.s().max_index, 2);
        EXPECT_EQ(f.rig.s().last_played, 1);
        EXPECT_EQ(f.rig.s().cur_index, 2);
        EXPECT_EQ(f.rig.s().mp3_names[0], "old1.mp3");
    }
}

// Being the same folder is no reason to skip the work: the setting "music" is replaced by the full
// path, and the last played track is forgotten as with any build.
TEST(PlayerFolder, ChoosingTheCurrentFolderAgainRebuildsWithTheFullPath) {
    FolderRig f;
    const std::string path = "/home/kids/music";
    EXPECT_TRUE(f.rig.player.folderOk(path));
    EXPECT_EQ(f.rig.log, (Log{"write: music_dir=" + path, "panel: 3"}));
    EXPECT_EQ(f.rig.s().last_played, -1);
}

// No panel was built beforehand, so the first one comes from the chooser. A single track gives a
// max_index of 0.
TEST(PlayerFolder, FromTheStateWithoutTracks) {
    Rig rig;
    rig.folders.folders["/home/kids/songs"] = {"x.mp3"};
    rig.s().music_dir = "Music";
    EXPECT_TRUE(rig.player.folderOk("/home/kids/songs"));
    EXPECT_EQ(rig.s().max_index, 0);
    EXPECT_EQ(rig.view.layout.buttons.size(), 1u);
}

TEST(PlayerFolder, FailedWriteLeavesTheOldPanelWithTheNewNames) {
    FolderRig f;
    const std::string path = "/home/kids/new";
    f.rig.folders.folders[path] = {"z.mp3"};
    f.rig.settings.failWrites = true;
    // The new folder and names are already in the state when the write throws, and the build after
    // it is not reached.
    runGuarded(f.rig.boxes, [&] { f.rig.player.folderOk(path); });
    EXPECT_EQ(f.rig.log, (Log{"uncaught: cannot write pokopon.ini"}));
    EXPECT_EQ(f.rig.diagnostics.lines, (Log{"cannot save music_dir: cannot write pokopon.ini"}));
    EXPECT_EQ(f.rig.s().music_dir, path);
    EXPECT_EQ(f.rig.s().mp3_names[0], "z.mp3");
    // Still the index of the last of the three old tracks; the one new file would have given 0.
    EXPECT_EQ(f.rig.s().max_index, 2);
}

// ---- name dialog ----

TEST(PlayerName, OkTakesTheTextExactly) {
    // Nothing is trimmed or refused: the spaces around a name are kept, and an empty text clears
    // it.
    for (const char* typed : {"", "  たろう ", "はなこ"}) {
        SCOPED_TRACE(typed);
        Rig rig;
        rig.s().user_name = "old";
        rig.player.nameOk(typed);
        EXPECT_EQ(rig.s().user_name, typed);
        // The view and voice are not involved; with no bedtime set, the write is the one effect.
        EXPECT_EQ(rig.log, (Log{std::string("write: Name=") + typed}));
    }
}

TEST(PlayerName, FailedWriteStillChangesTheName) {
    Rig rig;
    rig.settings.failWrites = true;
    // Called without the guard to show that the error leaves the handler, so whoever calls it has
    // to deal with the exception.
    EXPECT_THROW(rig.player.nameOk("じろう"), SettingsWriteError);
    // The name was assigned before the write was tried, so it holds for this run though it was not
    // saved.
    EXPECT_EQ(rig.s().user_name, "じろう");
    EXPECT_EQ(rig.diagnostics.lines, (Log{"cannot save Name: cannot write pokopon.ini"}));
}

}  // namespace
}  // namespace pokopon::testing
