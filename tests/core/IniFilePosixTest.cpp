// Linux only: modes, root's rights, a file size limit, named pipes, and errno texts of
// Linux's own.

#include "core/IniFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "core/Log.h"
#include "core/Settings.h"
#include "core/ShiftJis.h"
#include "support/TempDir.h"

namespace pokopon {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;

const std::string kBom = "\xEF\xBB\xBF";

// Directory iteration has no fixed order, so the names are sorted to compare equal from run to
// run.
std::vector<std::string> folderEntries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class IniFilePosixTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::string path = (dir.path() / "pokopon.ini").string();
    // Members are built in the order they are declared: the folder must exist before path is made
    // from it, and path before ini takes it.
    IniFile ini{path};

    void put(const std::string& bytes) { dir.file("pokopon.ini", bytes); }
    std::string bytes() const { return readFile(path); }
};

// The reason is compared with strerror's own text at run time, so callers name an errno and not a
// wording. A write that does not throw is reported as a failure too.
void expectWriteFails(IniFile& ini, const std::string& reason) {
    try {
        ini.writeString("User", "Name", "x");
        ADD_FAILURE() << "no exception for " << ini.path();
    } catch (const SettingsWriteError& e) {
        EXPECT_NE(std::string(e.what()).find(ini.path()), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
}

TEST_F(IniFilePosixTest, NewFileGetsTheUsualMode) {
    ini.writeString("User", "Name", "こはる");
    // umask can only be read by setting it, so it is set to 0 and put back at once. With a mask of
    // 022 the expected mode is 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0666 & ~mask));
}

TEST_F(IniFilePosixTest, WritingLeavesNoTemporaryFilesAndKeepsPermissions) {
    put("[User]\r\n");
    // 0640 is not what a new file gets under the common mask 022 (0644), so a rewrite that forgot
    // the old mode would show.
    fs::permissions(path, static_cast<fs::perms>(0640));
    for (int i = 0; i < 5; ++i) ini.writeString("User", "speed", std::to_string(i));
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"pokopon.ini"});
    EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0640));
    EXPECT_EQ(ini.readString("User", "speed"), "4");
}

TEST_F(IniFilePosixTest, UnwritablePlacesThrowWithPathAndReason) {
    IniFile inMissingFolder((dir.path() / "nowhere" / "pokopon.ini").string());
    expectWriteFails(inMissingFolder, std::strerror(ENOENT));
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));

    // A plain file used as a folder gives ENOTDIR, where the missing folder above gives ENOENT.
    // Neither may be changed by the attempt.
    dir.file("plain", "not a folder");
    IniFile underAFile((dir.path() / "plain" / "pokopon.ini").string());
    expectWriteFails(underAFile, std::strerror(ENOTDIR));
    EXPECT_EQ(readFile(dir.path() / "plain"), "not a folder");

    dir.dir("folder.ini");
    IniFile aFolder((dir.path() / "folder.ini").string());
    expectWriteFails(aFolder, std::strerror(EISDIR));
}

TEST_F(IniFilePosixTest, ReadOnlyFileOrFolderThrows) {
    if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
    put("[User]\r\nName=old\r\n");
    fs::permissions(path, static_cast<fs::perms>(0444));
    // The folder is still writable here, so it would allow the file to be replaced by a rename.
    // The refusal has to come from the file's own mode.
    expectWriteFails(ini, std::strerror(EACCES));
    EXPECT_EQ(bytes(), "[User]\r\nName=old\r\n");

    auto locked = dir.dir("locked");
    IniFile inLocked((locked / "pokopon.ini").string());
    fs::permissions(locked, static_cast<fs::perms>(0555));
    expectWriteFails(inLocked, std::strerror(EACCES));
    fs::permissions(locked, static_cast<fs::perms>(0755));
}

TEST_F(IniFilePosixTest, FailedWriteLeavesTheOldFileIntact) {
    // A file size limit makes the write itself fail, even for root.
    const std::string before = "[User]\r\nName=old\r\n";
    put(before);
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. While it is ignored, a write past the limit fails with
    // EFBIG instead, which is what the exception must carry.
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // The old file is 18 bytes and fits in 64; the new one would need 515, so the write can fail
    // with part of the data already out. Only the soft limit is lowered, as raising a hard limit
    // again needs privileges.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    try {
        ini.writeString("User", "Name", std::string(500, 'x'));
        ADD_FAILURE() << "no exception";
    } catch (const SettingsWriteError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(std::strerror(EFBIG)), std::string::npos) << e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(bytes(), before);
    // The part that did get written must not stay behind under another name either.
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"pokopon.ini"});
}

TEST_F(IniFilePosixTest, ASettingsFileThatIsAPipeGivesTheDefaultsAtOnceAndSaysWhy) {
    // Opening a pipe that has no other end normally blocks, so a store that simply opened it would
    // hang this test, not fail it.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    struct Lines : Log {
        void line(std::string_view text) override { lines.emplace_back(text); }
        std::vector<std::string> lines;
    } log;
    IniSettingsStore piped(path, false, &log);
    StartupSettings s = piped.readStartup();
    EXPECT_EQ(s.userName, "月島　こはる");
    EXPECT_EQ(s.musicDir, "music");
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"cannot read the settings file " + path +
                                        " (not a regular file); the defaults are used"}));
    // Writing must refuse the pipe as well, and not replace it with a regular file. The reason is
    // the store's own wording, not an errno text, so the whole message is compared.
    try {
        piped.writeValue("speed", "2");
        ADD_FAILURE() << "a pipe taken for the settings file";
    } catch (const SettingsWriteError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot write the settings file " + path + ": not a regular file");
    }
}

}  // namespace
}  // namespace pokopon
