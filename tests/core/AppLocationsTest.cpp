/*
 * Lays out small folder trees in a temporary directory and checks whether a program's place in
 * them counts as portable or installed. The tree has to exist before resolve() is called, because
 * the answer depends on what is on disk. The last test leaves locations aside and has the settings
 * store write below a path that cannot become a folder.
 */
#include "core/AppLocations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/Settings.h"
#include "support/TempDir.h"

namespace pokopon {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

class AppLocationsTest : public ::testing::Test {
  protected:
    TempDir root;
    std::string home = (root.path() / "home" / "kid").string();

    AppLocations resolve(const std::string& exe, const std::string& xdg = "") {
        return resolveAppLocations({(root.path() / exe).string(), home, xdg});
    }
};

TEST_F(AppLocationsTest, ProgramWithItsDataBesideItIsPortable) {
    root.file("app/pokopon");
    root.dir("app/music");
    const auto where = resolve("app/pokopon");
    EXPECT_FALSE(where.installed);
    EXPECT_EQ(where.settingsFile, (root.path() / "app/pokopon.ini").string());
    // Empty in the portable case, so a caller must test it before use; voiceBase and
    // folderTreeRoot still name the program's folder.
    EXPECT_FALSE(where.dataFolder);
    EXPECT_EQ(where.voiceBase, (root.path() / "app").string());
    EXPECT_EQ(where.folderTreeRoot, (root.path() / "app").string());
}

TEST_F(AppLocationsTest, OnlyTheFullStandardLayoutCountsAsInstalled) {
    // A bin folder alone, a share folder of another program, or a portable folder that
    // happens to hold share/pokopon: none of these is the installed layout.
    struct Case {
        const char* exe;
        const char* dataFolder;
    } cases[] = {
        {"a/bin/pokopon", "a/share/other"},
        {"b/app/pokopon", "b/share/pokopon"},
        {"c/app/pokopon", "c/app/share/pokopon"},
        {"d/bin/pokopon", "d/share/pokopon.txt"},
    };
    // Rows have their own top folders, a to d, so no row can find a share folder made for another.
    for (const auto& c : cases) {
        root.file(c.exe);
        // The last row needs a plain file whose name merely begins with pokopon, which a prefix
        // match would wrongly accept.
        if (fs::path(c.dataFolder).extension() == ".txt") {
            root.file(c.dataFolder);
        } else {
            root.dir(c.dataFolder);
        }
        const auto where = resolve(c.exe);
        EXPECT_FALSE(where.installed) << c.exe;
        EXPECT_EQ(where.settingsFile, settingsPathFor((root.path() / c.exe).string())) << c.exe;
    }
}

TEST(InstalledSettings, FolderThatCannotBeMadeFailsLikeAnyWrite) {
    TempDir home;
    // A regular file in the way stops folder creation even for root, which a read-only folder
    // would not.
    home.file("blocked", "a file where a folder should be");
    IniSettingsStore store((home.path() / "blocked" / "pokopon" / "pokopon.ini").string(), true);
    try {
        store.writeValue(settings_keys::kSpeed, "1");
        FAIL() << "the write should fail";
    } catch (const SettingsWriteError& e) {
        // The message has to name the settings file, so the user can tell what was not saved.
        EXPECT_NE(std::string(e.what()).find("pokopon.ini"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace pokopon
