/*
 * Checks reading files whole and in pieces, on files made in a temporary folder. A whole read must
 * give back every byte and the file's status, or no value and the reason in errno. Reads at an
 * offset are cut off at the end of the file and do not move the place where reading on continues.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <tuple>

#include "base/FileBytes.h"
#include "support/TempDir.h"

namespace pokopon {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(ReadFileBytes, ReadsWholeFilesAndSaysWhyNot) {
    TempDir dir;
    const std::string big(100'000, 'x');
    // Two kana of three bytes each and three control bytes make 9, so the file has 100,009 bytes:
    // a limit of 100,008 is one too few.
    const auto file = dir.file("a.bin", std::string("ぞう\0\r\n", 9) + big);
    const auto empty = dir.file("empty", "");
    dir.dir("folder");

    struct stat info {};
    EXPECT_EQ(readFileBytes(file.string(), &info), std::string("ぞう\0\r\n", 9) + big);
    EXPECT_EQ(info.st_size, 9 + 100'000);
    EXPECT_EQ(readFileBytes(empty.string()), "");

    struct Failure {
        fs::path path;
        std::size_t maxBytes;
        int error;
    };
    const Failure failures[] = {
        {dir.path() / "missing", kNoSizeLimit, ENOENT},
        {dir.path() / "folder", kNoSizeLimit, EISDIR},
        {file, 100'008, EFBIG},
    };
    for (const auto& f : failures) {
        errno = 0;
        EXPECT_EQ(readFileBytes(f.path.string(), nullptr, f.maxBytes), std::nullopt) << f.path;
        EXPECT_EQ(errno, f.error) << f.path;
    }
    // A limit the file just fits.
    EXPECT_EQ(readFileBytes(file.string(), nullptr, 100'009)->size(), 100'009u);
}

TEST(InputFile, ReadsAtOffsetsUpToTheEnd) {
    TempDir dir;
    const auto file = dir.file("f", "0123456789");
    auto input = InputFile::open(file.string());
    ASSERT_TRUE(input);
    EXPECT_EQ(input->status().st_size, 10);
    // From offset 6 only four bytes are left of the ten asked for; an offset past the end gives an
    // empty string, not a failure.
    const std::tuple<std::uint64_t, std::size_t, std::string> cases[] = {
        {0, 4, "0123"}, {6, 10, "6789"}, {10, 4, ""}, {1000, 4, ""}, {3, 0, ""}};
    for (const auto& [offset, count, bytes] : cases) {
        EXPECT_EQ(input->readAt(offset, count), bytes) << offset << "+" << count;
    }
    // Reading at offsets leaves reading on from the start alone.
    EXPECT_EQ(input->readToEnd(), "0123456789");
    // The first call read up to the end, so nothing is left.
    EXPECT_EQ(input->readToEnd(), "");

    errno = 0;
    EXPECT_FALSE(InputFile::open(dir.str()));
    EXPECT_EQ(errno, EISDIR);
}

}  // namespace
}  // namespace pokopon
