// Linux only: file names are bytes, and a file's mode can forbid reading it.
#include "playback/MediaPlayerFixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace pokopon {
namespace {

TEST_F(MediaPlayerTest, AShiftJisNameReachesTheFileSystemUntouched) {
    // Not valid UTF-8: a name written by an old Japanese program.
    const std::string sjisName = "\x83\x7c\x83\x52.wav";
    std::filesystem::copy_file(dir_->file("short.wav"), dir_->file(sjisName));
    openFile(sjisName);
    player_->play();
    EXPECT_TRUE(player_->isPlaying());

    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir_->path());
    player_->setFileName("./" + sjisName);
    EXPECT_NO_THROW(player_->open());
    std::filesystem::current_path(previous);
    EXPECT_EQ(player_->fileName(), "./" + sjisName);
}

TEST_F(MediaPlayerTest, AFileWithoutReadPermissionIsRefused) {
    test::writeBytes(dir_->file("locked.mp3"), test::readBytes(dir_->file("long.mp3")));
    chmod(dir_->file("locked.mp3").c_str(), 0);
    if (access(dir_->file("locked.mp3").c_str(), R_OK) == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    expectRefused("locked.mp3");
}

}  // namespace
}  // namespace pokopon
