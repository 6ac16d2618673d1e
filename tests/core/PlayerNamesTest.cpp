// Track and folder names copied from a Mac, in Unicode's decomposed form: what the player hands
// to the speech engine and to the panel is the same as for the composed name, while the files
// are still opened by their own bytes.

#include <gtest/gtest.h>

#include "FakeServices.h"

namespace pokopon::testing {
namespace {

const std::string R = "<rate absspeed=\"0\">";

struct NameForms {
    const char* what;
    std::string composed;
    std::string decomposed;
};

// What the player says and shows for one track of this name: the panel's button, the focus
// announcement, the + key, and the box and speech of a file that cannot be played.
struct Seen {
    TrackButtonSpec button;
    Log told;
};

Seen seenFor(const std::string& folder, const std::string& name) {
    Rig rig;
    rig.s().music_dir = folder;
    rig.s().mp3_names[0] = name + ".mp3";
    rig.player.buildPanel(1);
    rig.player.windowActivated();
    rig.player.keyReleased(vk::Add);
    rig.media.broken.insert(folder + "/" + name + ".mp3");
    rig.player.playTrack(0);
    EXPECT_EQ(rig.view.layout.buttons.size(), 1u);
    Log told;
    // The failed open names the bytes it was given; only what a person hears or sees counts.
    for (const auto& line : rig.log) {
        if (line.rfind("open failed: ", 0) == 0) {
            EXPECT_EQ(line, "open failed: " + folder + "/" + name + ".mp3");
        } else {
            told.push_back(line);
        }
    }
    return Seen{rig.view.layout.buttons.at(0), told};
}

TEST(PlayerNames, BothFormsAreSpokenAndShownAlike) {
    const NameForms cases[] = {
        {"voiced hiragana", "ぶどうだんご", "ふ\u3099と\u3099うた\u3099んこ\u3099"},
        {"semi-voiced hiragana", "ぱんだ", "は\u309Aんた\u3099"},
        {"katakana", "ピアノとギター", "ヒ\u309Aアノとキ\u3099ター"},
        {"both forms in one name", "ぶどうとばなな", "ぶと\u3099うとは\u3099なな"},
        {"no kana", "Café", "Cafe\u0301"},
        // Composed it fits the large font; the separate marks would have pushed it past.
        {"long name", "ぶどうだんごがだいすき",
         "ふ\u3099と\u3099うた\u3099んこ\u3099か\u3099た\u3099いすき"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Seen composed = seenFor("music", c.composed);
        const Seen decomposed = seenFor("music", c.decomposed);
        EXPECT_EQ(decomposed.button.caption, " 1 " + c.composed);
        EXPECT_EQ(decomposed.button.caption, composed.button.caption);
        EXPECT_EQ(decomposed.button.pointSize, composed.button.pointSize);
        EXPECT_EQ(decomposed.told, composed.told);
        EXPECT_EQ(decomposed.told.at(1), "say: " + R + "1 " + c.composed);
        EXPECT_EQ(decomposed.told.at(2), "say: " + R + c.composed);
    }
    EXPECT_EQ(seenFor("music", "ぶどうだんごがだいすき").button.pointSize, 16);
}

TEST(PlayerNames, AFolderNameIsToldComposed) {
    const Seen decomposed = seenFor("/home/parent/か\u3099っこう", "ぶどう");
    const std::string text = "/home/parent/がっこうフォルダ内に\r\n\r\nぶどう.mp3 がありません。";
    EXPECT_EQ(decomposed.told, (Log{"panel: 1", "say: " + R + "1 ぶどう", "say: " + R + "ぶどう",
                                    "say: " + text, "error box: " + text}));
}

TEST(PlayerNames, AnEmptyChosenFolderIsToldComposedAndKeptAsChosen) {
    Rig rig;
    const std::string folder = "/home/parent/か\u3099っこう";
    rig.settings.values.musicDir = folder;
    rig.folders.folders["music"] = {"a.mp3"};
    rig.folders.folders[folder] = {};
    rig.player.start();
    const std::string text =
        "/home/parent/がっこうにmp3ファイルがありません。フォルダを変更してください。";
    EXPECT_EQ(rig.log, (Log{"beep", "beep", "say: " + text, "error box: " + text}));
    EXPECT_EQ(rig.s().music_dir, folder);
}

TEST(PlayerNames, AChosenFolderIsSavedAsChosen) {
    Rig rig;
    const std::string folder = "/home/parent/か\u3099っこう";
    rig.folders.folders[folder] = {"ふ\u3099とう.mp3"};
    EXPECT_TRUE(rig.player.folderOk(folder));
    EXPECT_EQ(rig.s().music_dir, folder);
    EXPECT_EQ(rig.s().mp3_names[0], "ふ\u3099とう.mp3");
    EXPECT_EQ(rig.log.at(0), "write: music_dir=" + folder);
    rig.player.playTrack(0);
    EXPECT_EQ(rig.log.back(), "play: " + folder + "/ふ\u3099とう.mp3");
}

}  // namespace
}  // namespace pokopon::testing
