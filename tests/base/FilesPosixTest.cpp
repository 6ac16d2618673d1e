// Linux only: file modes, umask, named pipes, links and /dev/zero have no Windows counterpart.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "base/AtomicFile.h"
#include "base/FileBytes.h"
#include "support/TempDir.h"

namespace pokopon {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Read as binary, byte for byte; a file that cannot be opened gives an empty string, the same as
// an empty file.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Sorted because directory_iterator promises no order. Names with a leading dot are listed too, so
// a leftover of that kind would show.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Drops the file type and keeps the permission, set-id and sticky bits: 0100640 gives 0640.
    return st.st_mode & 07777;
}

TEST(ReadFileBytes, RefusesAtOnceWhatIsNoRegularFileAndSaysWhy) {
    TempDir dir;
    const auto fifo = dir.path() / "4ねこ.mp3";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Two links that point at each other can never be resolved, so the system gives up with ELOOP.
    fs::create_symlink("loop-b", dir.path() / "loop-a");
    fs::create_symlink("loop-a", dir.path() / "loop-b");
    fs::create_symlink("gone", dir.path() / "dangling");
    const auto locked = dir.file("locked.mp3", "x");
    ::chmod(locked.c_str(), 0);
    dir.dir("folder");

    struct Failure {
        fs::path path;
        int error;
        std::string words;
    };
    // A vector rather than an array, because the locked file is added only when the test does not
    // run as root.
    std::vector<Failure> failures = {
        // A pipe without a writer: a blocking open would wait here for ever.
        {fifo, EINVAL, "not a regular file"},
        // A device that never ends.
        {"/dev/zero", EINVAL, "not a regular file"},
        {dir.path() / "loop-a", ELOOP, "Too many levels of symbolic links"},
        {dir.path() / "dangling", ENOENT, "No such file or directory"},
        {dir.path() / "folder", EISDIR, "Is a directory"},
    };
    // The superuser reads whatever the mode says.
    if (::geteuid() != 0) failures.push_back({locked, EACCES, "Permission denied"});
    for (const auto& f : failures) {
        // Cleared so that the value left by the case before cannot pass for this one's.
        errno = 0;
        std::string whyNot;
        EXPECT_EQ(readFileBytes(f.path.string(), nullptr, kNoSizeLimit, &whyNot), std::nullopt)
            << f.path;
        EXPECT_EQ(errno, f.error) << f.path;
        EXPECT_EQ(whyNot, f.words) << f.path;
        EXPECT_FALSE(InputFile::open(f.path.string())) << f.path;
    }
}

TEST(ReplaceFileAtomically, WritesTheNewContentInPlace) {
    TempDir dir;
    const auto path = dir.path() / "pokopon.ini";

    // The result is true in a condition when something failed, so ASSERT_FALSE here means that the
    // file was replaced.
    ASSERT_FALSE(replaceFileAtomically(path.string(), "first"));
    EXPECT_EQ(readText(path), "first");
    // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
    // of 022 the new file must have 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(modeOf(path), 0666 & ~mask);

    // The replaced file's mode goes on.
    ::chmod(path.c_str(), 0640);
    // Taken after the chmod, so that it carries 0640. The options hold only a pointer to it, so it
    // has to live until the replacement is done.
    struct stat old {};
    ASSERT_EQ(::stat(path.c_str(), &old), 0);
    ReplaceOptions keep;
    keep.old = &old;
    ASSERT_FALSE(replaceFileAtomically(path.string(), "second", keep));
    EXPECT_EQ(readText(path), "second");
    EXPECT_EQ(modeOf(path), 0640);

    // A store's entry: its own temporary names, private, no waiting for the disk.
    ReplaceOptions entry;
    // The temporary name lies in the folder that namesIn lists below, so a leftover would be seen.
    entry.tempTemplate = (dir.path() / "tmp-XXXXXX").string();
    entry.ownerOnly = true;
    entry.durable = false;
    const auto entryPath = dir.path() / "0123.pcm";
    // The length is given because the content starts with a zero byte: built from the literal
    // alone, the string would be empty.
    ASSERT_FALSE(replaceFileAtomically(entryPath.string(), std::string("\0pcm", 4), entry));
    EXPECT_EQ(readText(entryPath), std::string("\0pcm", 4));
    EXPECT_EQ(modeOf(entryPath), 0600);

    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"0123.pcm", "pokopon.ini"}))
        << "no temporary file left behind";
}

TEST(ReplaceFileAtomically, SaysWhichStepFailedAndLeavesNothingBehind) {
    TempDir dir;
    using Step = ReplaceFailure::Step;

    // The parent folder does not exist, so the very first step fails and there is no temporary
    // path to report.
    const auto nowhere = dir.path() / "missing" / "file";
    const auto cannotMake = replaceFileAtomically(nowhere.string(), "x");
    EXPECT_EQ(cannotMake.step, Step::MakeTemp);
    EXPECT_EQ(cannotMake.error, ENOENT);
    EXPECT_TRUE(cannotMake.tempPath.empty());

    // A folder where the file should go: the temporary file is written, then cannot take
    // the folder's place.
    const auto folder = dir.dir("taken");
    const auto cannotPlace = replaceFileAtomically(folder.string(), "x");
    EXPECT_EQ(cannotPlace.step, Step::PutInPlace);
    EXPECT_EQ(cannotPlace.error, EISDIR);
    // Without a template the temporary name is the target's own path with ".tmp-" and an ending
    // added. It is still reported although the file itself is already removed.
    EXPECT_TRUE(cannotPlace.tempPath.starts_with(folder.string() + ".tmp-"))
        << cannotPlace.tempPath;
    EXPECT_FALSE(fs::exists(cannotPlace.tempPath));
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"taken"}));
}

}  // namespace
}  // namespace pokopon
