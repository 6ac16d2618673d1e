#include "core/IniFile.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "core/ShiftJis.h"
#include "support/TempDir.h"

namespace pokopon {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;

const std::string kBom = "\xEF\xBB\xBF";

class IniFileTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::string path = (dir.path() / "pokopon.ini").string();
    IniFile ini{path};

    void put(const std::string& bytes) { dir.file("pokopon.ini", bytes); }
    std::string bytes() const { return readFile(path); }
};

TEST_F(IniFileTest, ReadsKeysOfTheirOwnSectionOnly) {
    put("Name=outside\r\n"
        ";Name=comment\r\n"
        "[Other]\r\nName=other\r\n"
        "  [ user ]  \n"
        "  NAME  =  spaced value \r"
        "speed=1=2\r\n"
        "Name=second\r\n"
        "[User\r\n"
        "music_dir=\r\n"
        "[User]\r\n"
        "music_dir=later block\r\n"
        "empty=");
    const auto snap = ini.load();
    EXPECT_EQ(snap.value("User", "Name"), "  spaced value ");  // first occurrence, untrimmed
    EXPECT_EQ(snap.value(" USER ", " name "), "  spaced value ");
    EXPECT_EQ(snap.value("User", "speed"), "1=2");
    // "[User" is no section line, so its key still belongs to "[ user ]".
    EXPECT_EQ(snap.value("User", "music_dir"), "");
    EXPECT_EQ(snap.value("User", "empty"), "");
    EXPECT_EQ(snap.value("Other", "Name"), "other");
    EXPECT_EQ(snap.value("Other", "speed"), std::nullopt);
    EXPECT_EQ(snap.value("User", ";Name"), std::nullopt);
    EXPECT_EQ(snap.value("Missing", "Name"), std::nullopt);
    EXPECT_EQ(ini.readString("User", "speed"), "1=2");
}

TEST_F(IniFileTest, MissingOrUnreadableFileReadsAsEmpty) {
    EXPECT_EQ(ini.readString("User", "Name"), std::nullopt);
    EXPECT_FALSE(fs::exists(path));
    fs::create_directory(path);
    EXPECT_EQ(ini.readString("User", "Name"), std::nullopt);
}

TEST_F(IniFileTest, ValuesStopAt2047BytesOfTheFileEncoding) {
    std::string kana;
    for (int i = 0; i < 1024; ++i) kana += "あ";
    // CP932: "a" and 1023 two-byte characters fill 2047 bytes; the 1024th would split.
    put("[User]\r\nName=a" + *sjis::fromUtf8(kana) + "\r\nx=" + std::string(2100, 'x'));
    EXPECT_EQ(ini.readString("User", "Name"), "a" + kana.substr(0, 1023 * 3));
    EXPECT_EQ(ini.readString("User", "x"), std::string(2047, 'x'));
    // UTF-8: "ab" and 681 three-byte characters make 2045 bytes; one more would be 2048.
    put(kBom + "[User]\r\nName=ab" + kana + "\r\n");
    EXPECT_EQ(ini.readString("User", "Name"), "ab" + kana.substr(0, 681 * 3));
}

TEST_F(IniFileTest, ReplacingAKeyKeepsEveryOtherByte) {
    const std::string before =
        "; preamble \xFF\r\n"
        "\r\n"
        "[Other]\nName=keep\n"
        "[USER]\r"
        " name = old value\r\n"
        "speed=5\n"
        "\t\r\n"
        "junk line\r\n"
        "[Last]\r\n"
        "k=v";
    put(before);
    ini.writeString("User", "Name", "new");
    std::string expected = before;
    expected.replace(expected.find(" name = old value"), 17, " name =new");
    EXPECT_EQ(bytes(), expected);

    ini.writeString("last", "K", "w");  // the last line keeps having no line end
    expected.replace(expected.size() - 1, 1, "w");
    EXPECT_EQ(bytes(), expected);
}

TEST_F(IniFileTest, NewKeyGoesAfterTheLastKeyOfItsSection) {
    put("[User]\r\nName=x\r\n;note\r\nspeed=1\r\n\r\n\r\n[Other]\r\na=b\r\n[User]\r\nz=1\r\n");
    ini.writeString("user", "music_dir", "曲");
    EXPECT_EQ(bytes(),
              "[User]\r\nName=x\r\n;note\r\nspeed=1\r\nmusic_dir=\x8B\xC8\r\n\r\n\r\n"
              "[Other]\r\na=b\r\n[User]\r\nz=1\r\n");
    // A key only in the second block of a section is found there and replaced in place.
    ini.writeString("User", "z", "2");
    EXPECT_EQ(ini.readString("User", "z"), "2");
    EXPECT_TRUE(bytes().ends_with("[User]\r\nz=2\r\n"));
}

TEST_F(IniFileTest, NewKeyInAnEmptySectionFollowsItsHeader) {
    put("[User]");
    ini.writeString("User", "speed", "3");
    EXPECT_EQ(bytes(), "[User]\r\nspeed=3\r\n");
}

TEST_F(IniFileTest, MissingSectionIsAddedAtTheEnd) {
    put("[Other]\na=b");
    ini.writeString("User", "speed", "-3");
    EXPECT_EQ(bytes(), "[Other]\na=b\r\n[User]\r\nspeed=-3\r\n");
}

TEST_F(IniFileTest, MissingFileIsCreatedInCp932) {
    ini.writeString("User", "Name", "月島　こはる");
    EXPECT_EQ(bytes(), "[User]\r\nName=\x8C\x8E\x93\x87\x81\x40\x82\xB1\x82\xCD\x82\xE9\r\n");
    EXPECT_EQ(ini.readString("User", "Name"), "月島　こはる");
}

TEST_F(IniFileTest, ValueWithoutCp932FormSwitchesTheFileToUtf8) {
    put("; \x8C\x8E\r\n[User]\r\nName=\x82\xB1\r\nbad=\x82\r\n");
    ini.writeString("User", "music_dir", "🎵music");
    // Every line is converted as it reads; what never was CP932 reads as U+FFFD.
    EXPECT_EQ(bytes(), kBom +
                           "; 月\r\n[User]\r\nName=こ\r\nbad=\xEF\xBF\xBD\r\n"
                           "music_dir=🎵music\r\n");
    EXPECT_EQ(ini.readString("User", "music_dir"), "🎵music");
    EXPECT_EQ(ini.readString("User", "Name"), "こ");

    // Once UTF-8, the file stays UTF-8 even for values CP932 could hold.
    ini.writeString("User", "Name", "〜한");
    ini.writeString("User", "speed", "4");
    EXPECT_TRUE(bytes().starts_with(kBom));
    EXPECT_EQ(ini.readString("User", "Name"), "〜한");
    EXPECT_EQ(ini.readString("User", "speed"), "4");
}

TEST_F(IniFileTest, OneWayCharactersAreNotSqueezedIntoCp932) {
    // glibc would store U+301C as the CP932 tilde, which reads back as U+FF5E.
    ini.writeString("User", "Name", "こはる〜");
    EXPECT_TRUE(bytes().starts_with(kBom));
    EXPECT_EQ(ini.readString("User", "Name"), "こはる〜");
}

TEST_F(IniFileTest, InvalidCp932LinesSurviveACp932Rewrite) {
    const std::string junk = "\xFF\x82\x0B\x85\x40=\x80";
    put("[User]\r\n" + junk + "\r\nName=a\r\n");
    ini.writeString("User", "Name", "b");
    EXPECT_EQ(bytes(), "[User]\r\n" + junk + "\r\nName=b\r\n");
}

TEST_F(IniFileTest, SwitchingToUtf8KeepsWhatTheOtherLinesMeant) {
    // "\x81]" is one CP932 character: the line is the section [User]. Copied as raw bytes
    // into a UTF-8 file, its ']' would close the section name early.
    put("[User]\x81]\xFF\r\nspeed=5\r\n");
    ASSERT_EQ(ini.readString("User", "speed"), "5");
    ini.writeString("User", "Name", "😀");
    EXPECT_EQ(ini.readString("User", "Name"), "😀");
    EXPECT_EQ(ini.readString("User", "speed"), "5");
}

}  // namespace
}  // namespace pokopon
