// Windows only: a file another program holds open without sharing cannot be opened at all.
#include "base/Utf8Path.h"
#include "playback/MediaPlayerFixture.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace pokopon {
namespace {

TEST_F(MediaPlayerTest, AFileAnotherProgramHoldsWithoutSharingIsRefused) {
    test::writeBytes(dir_->file("locked.mp3"), test::readBytes(dir_->file("long.mp3")));
    const HANDLE holder = ::CreateFileW(utf8Path(dir_->file("locked.mp3")).c_str(), GENERIC_READ, 0,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    expectRefused("locked.mp3");
    ::CloseHandle(holder);
    EXPECT_NO_THROW(openFile("locked.mp3")) << "let go, it opens";
}

}  // namespace
}  // namespace pokopon
