/*
 * Checks how the text of the settings file becomes start-up values and how writes change that
 * file. parseSpeed and settingsPathFor are run over tables without touching the disk; the other
 * tests go through an IniSettingsStore on a file in a temporary directory. They put bytes in place
 * directly or with writeValue, read them back with readStartup, and compare the raw file where
 * encoding or layout matters. One store object is used across changes to the file, so each read
 * has to reflect what is on disk at that moment.
 */
#include "core/Settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace pokopon {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;

// The accepted order is leading blanks, one sign, a hex prefix, then digits up to the very end, so
// "0x-5" and "5 " both fail. The range is judged with the sign: "-$80000000" is INT_MIN, while
// "$80000000" is one past INT_MAX. No valid row has the value -3, so a default can't pass for a
// parsed number.
TEST(ParseSpeed, AcceptsDecimalAndBothHexForms) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"12", 12},
        {"-4", -4},
        {"+7", 7},
        {"0", 0},
        {"007", 7},
        {"$1F", 31},
        {"$1f", 31},
        {"0x1F", 31},
        {"0X1f", 31},
        {"-$A", -10},
        {"+0x10", 16},
        {" 5", 5},
        {"\t-2", -2},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"$7FFFFFFF", INT_MAX},
        {"-$80000000", INT_MIN},
        // Everything else is not a number and gives the default.
        {"", -3},
        {" ", -3},
        {"0X", -3},
        {"0x", -3},
        {"$", -3},
        {"-", -3},
        {"-$", -3},
        {"abc", -3},
        {"5 ", -3},
        {"5x", -3},
        {"- 5", -3},
        {"--5", -3},
        {"$G", -3},
        {"0x-5", -3},
        {"x1F", -3},
        {"1.5", -3},
        {"２", -3},  // full-width digit
        {"2147483648", -3},
        {"-2147483649", -3},
        {"99999999999", -3},
        {"$80000000", -3},
        {"$FFFFFFFFFFFFFFFFFF", -3},
    };
    for (const auto& c : cases) EXPECT_EQ(parseSpeed(c.text), c.value) << '"' << c.text << '"';
}

// Only the last dot of the last path component starts an extension: x.tar.gz becomes x.tar.ini,
// and the dot in the directory a.b is left alone.
TEST(SettingsPath, ReplacesOrAddsTheExtension) {
    struct Case {
        const char* exe;
        const char* ini;
    } cases[] = {
        {"/a/b/pokopon", "/a/b/pokopon.ini"}, {"/a/b/x.exe", "/a/b/x.ini"},
        {"/a.b/prog", "/a.b/prog.ini"},       {"/a/b/x.tar.gz", "/a/b/x.tar.ini"},
        {"pokopon", "pokopon.ini"},           {"./pokopon", "./pokopon.ini"},
    };
    for (const auto& c : cases) EXPECT_EQ(settingsPathFor(c.exe), c.ini) << c.exe;
}

// GoogleTest makes a new fixture for each test, so each begins with no settings file. The members
// must stay in this order, because path is built from dir and store from path.
class SettingsStoreTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::string path = (dir.path() / "pokopon.ini").string();
    IniSettingsStore store{path};
};

TEST_F(SettingsStoreTest, DefaultsWithoutAFileCreateNothing) {
    StartupSettings s = store.readStartup();
    EXPECT_EQ(s.userName, "月島　こはる");
    EXPECT_EQ(s.speed, -3);
    EXPECT_EQ(s.musicDir, "music");
    EXPECT_FALSE(fs::exists(path));
}

// A key that is present but empty is not the same as a missing one: the texts stay empty. An empty
// speed is no number, so it still gives -3.
TEST_F(SettingsStoreTest, PresentButEmptyValuesStayEmpty) {
    dir.file("pokopon.ini", "[User]\r\nName=\r\nspeed=\r\nmusic_dir=\r\n");
    StartupSettings s = store.readStartup();
    EXPECT_EQ(s.userName, "");
    EXPECT_EQ(s.speed, -3);
    EXPECT_EQ(s.musicDir, "");
}

// Section and key names match in any letter case. The values are stored in Shift-JIS and come back
// as UTF-8.
TEST_F(SettingsStoreTest, ReadsStoredValues) {
    dir.file("pokopon.ini",
             "[user]\r\nname=\x82\xA4\x82\xB3\r\nSPEED=$a\r\nMusic_Dir=/srv/\x8B\xC8\r\n");
    StartupSettings s = store.readStartup();
    EXPECT_EQ(s.userName, "うさ");
    EXPECT_EQ(s.speed, 10);
    EXPECT_EQ(s.musicDir, "/srv/曲");
}

// The key name may be in any case, but the value must be exactly "hold", and only the [User]
// section counts.
TEST_F(SettingsStoreTest, QuitKeyHoldsOnlyWhenItSaysHold) {
    EXPECT_EQ(store.readStartup().quitKey, QuitKey::Now) << "no file";
    const std::pair<const char*, QuitKey> cases[] = {
        {"[User]\r\nName=a\r\n", QuitKey::Now},
        {"[User]\r\nquit_key=hold\r\n", QuitKey::Hold},
        {"[user]\r\nQUIT_KEY=hold\r\n", QuitKey::Hold},
        {"[User]\r\nquit_key=now\r\n", QuitKey::Now},
        {"[User]\r\nquit_key=\r\n", QuitKey::Now},
        {"[User]\r\nquit_key=Hold\r\n", QuitKey::Now},
        {"[User]\r\nquit_key=holding\r\n", QuitKey::Now},
        {"[Other]\r\nquit_key=hold\r\n", QuitKey::Now},
    };
    for (const auto& [text, want] : cases) {
        dir.file("pokopon.ini", text);
        EXPECT_EQ(store.readStartup().quitKey, want) << text;
    }
    // The file still holds the last row of the table, so this write must add a [User] section and
    // leave the same key under [Other] alone.
    store.writeValue(settings_keys::kQuitKey, quitKeyText(QuitKey::Hold));
    EXPECT_EQ(store.readStartup().quitKey, QuitKey::Hold);
    EXPECT_EQ(readFile(path), "[Other]\r\nquit_key=hold\r\n[User]\r\nquit_key=hold\r\n");
}

// The first write creates the file with its section, the second adds a line below the first.
// music_dir was never written, so it reads as the default.
TEST_F(SettingsStoreTest, DefaultNameIsStoredAsShiftJis) {
    store.writeValue("Name", "月島　こはる");
    store.writeValue("speed", "2");
    EXPECT_EQ(readFile(path),
              "[User]\r\nName=\x8C\x8E\x93\x87\x81\x40\x82\xB1\x82\xCD\x82\xE9\r\nspeed=2\r\n");
    StartupSettings s = store.readStartup();
    EXPECT_EQ(s.userName, "月島　こはる");
    EXPECT_EQ(s.speed, 2);
    EXPECT_EQ(s.musicDir, "music");
}

// Once a value has no Shift-JIS form, the whole file is kept in UTF-8 behind a byte order mark.
// Writing Name again replaces its line in place, so it stays above music_dir.
TEST_F(SettingsStoreTest, NameOutsideShiftJisRoundTripsThroughUtf8) {
    store.writeValue("Name", "月島");
    store.writeValue("music_dir", "🎵music");
    store.writeValue("Name", "김 こはる");
    EXPECT_EQ(readFile(path), "\xEF\xBB\xBF[User]\r\nName=김 こはる\r\nmusic_dir=🎵music\r\n");
    StartupSettings s = store.readStartup();
    EXPECT_EQ(s.userName, "김 こはる");
    EXPECT_EQ(s.musicDir, "🎵music");
}

TEST_F(SettingsStoreTest, WriteFailureThrows) {
    // The directory "missing" does not exist, so the file can't be created.
    IniSettingsStore nowhere((dir.path() / "missing" / "pokopon.ini").string());
    EXPECT_THROW(nowhere.writeValue("speed", "1"), SettingsWriteError);
}

// Whatever the file holds, start-up gets usable values and a later write keeps the rest.
TEST_F(SettingsStoreTest, HostileFilesReadSafelyAndSurviveAWrite) {
    std::string binary;
    // 37 is odd, so each run of 256 bytes holds every byte value once, including zero bytes and
    // line breaks.
    for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 37) % 256));
    const std::string longLine(1 << 20, 'x');
    const struct {
        const char* what;
        std::string content;
        std::string name;
    } cases[] = {
        {"binary", binary, "月島　こはる"},
        {"one 1 MB line", longLine, "月島　こはる"},
        {"1 MB value", "[User]\r\nName=" + longLine + "\r\n", std::string(2047, 'x')},
        {"invalid Shift-JIS", "[User]\r\nName=\x82\xFF\x81\r\nspeed=2\r\n", "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.file("pokopon.ini", c.content);
        StartupSettings s = store.readStartup();
        // Only the beginning is compared, as the name read from a very long or damaged value may
        // go on after the expected part.
        EXPECT_EQ(s.userName.substr(0, c.name.size()), c.name);
        store.writeValue("speed", "5");
        EXPECT_EQ(store.readStartup().speed, 5);
        const std::string after = readFile(path);
        // Everything that stood in the file is still there.
        if (c.content.find("speed=") == std::string::npos) {
            // The case that already has a speed line is left out, because the write changes that
            // line. For the others the first 1000 bytes are looked for, at any position in the new
            // file.
            EXPECT_NE(after.find(c.content.substr(0, 1000)), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace pokopon
