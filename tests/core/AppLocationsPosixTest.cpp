// Linux only: the installed layout (bin and share, the XDG configuration folder), HOME and
// the password database, and folder modes.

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

class AppLocationsPosixTest : public ::testing::Test {
  protected:
    // Must be declared before home, whose initializer uses it: members are initialized in the
    // order they are declared.
    TempDir root;
    std::string home = (root.path() / "home" / "kid").string();

    // The program path is taken relative to root, but xdg is passed on as it stands, so a test can
    // give an absolute or a relative value. Empty stands for no XDG folder.
    AppLocations resolve(const std::string& exe, const std::string& xdg = "") {
        return resolveAppLocations({(root.path() / exe).string(), home, xdg});
    }
};

// The shared data is found from the program's own place: usr/bin/pokopon leads to
// usr/share/pokopon, which serves as data folder and voice base alike. What belongs to the user,
// the settings and the folder tree, lies under home instead.
TEST_F(AppLocationsPosixTest, ProgramInBinWithShareFolderIsInstalled) {
    root.file("usr/bin/pokopon");
    root.dir("usr/share/pokopon/music");
    const auto where = resolve("usr/bin/pokopon");
    EXPECT_TRUE(where.installed);
    EXPECT_EQ(where.settingsFile, home + "/.config/pokopon/pokopon.ini");
    EXPECT_EQ(where.dataFolder, (root.path() / "usr/share/pokopon").string());
    EXPECT_EQ(where.voiceBase, (root.path() / "usr/share/pokopon").string());
    EXPECT_EQ(where.folderTreeRoot, home);
}

TEST_F(AppLocationsPosixTest, ConfigFolderFollowsAnAbsoluteXdgConfigHomeOnly) {
    root.file("usr/bin/pokopon");
    root.dir("usr/share/pokopon");
    EXPECT_EQ(resolve("usr/bin/pokopon", "/srv/cfg").settingsFile, "/srv/cfg/pokopon/pokopon.ini");
    // The base-directory rules say a relative value is to be ignored.
    EXPECT_EQ(resolve("usr/bin/pokopon", "cfg").settingsFile,
              home + "/.config/pokopon/pokopon.ini");
}

TEST(UserHomeFolder, FallsBackToTheAccountWithoutHome) {
    const char* saved = std::getenv("HOME");
    // Copied before the first setenv, which may invalidate the pointer that getenv returned.
    const std::string kept = saved ? saved : "";
    ::setenv("HOME", "/somewhere/else", 1);
    EXPECT_EQ(userHomeFolder(), "/somewhere/else");
    ::unsetenv("HOME");
    const std::string fallback = userHomeFolder();
    EXPECT_FALSE(fallback.empty());
    EXPECT_EQ(fallback.front(), '/');
    // The checks above are EXPECT, not ASSERT, so that a failed one does not return before HOME is
    // put back for later tests.
    if (saved) ::setenv("HOME", kept.c_str(), 1);
}

TEST(InstalledSettings, FirstWriteMakesThePrivateConfigFolders) {
    TempDir home;
    const auto file = home.path() / ".config" / "pokopon" / "pokopon.ini";
    IniSettingsStore store(file.string(), /*makeFolders=*/true);
    EXPECT_EQ(store.readStartup().speed, settings_keys::kDefaultSpeed);
    EXPECT_FALSE(fs::exists(home.path() / ".config")) << "reading creates nothing";

    store.writeValue(settings_keys::kSpeed, "-4");
    EXPECT_EQ(store.readStartup().speed, -4);
    for (const auto& dir : {home.path() / ".config", file.parent_path()}) {
        struct stat st {};
        ASSERT_EQ(::stat(dir.c_str(), &st), 0) << dir;
        // Both levels are checked, since a parent made along the way could easily get the usual
        // mode, such as 0755 under umask 022, while only the last folder is private.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
    }
}

}  // namespace
}  // namespace pokopon
