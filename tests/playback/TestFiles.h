#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pokopon::test {

// A scratch folder removed again when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of `name` in it as UTF-8 text, the program's own way of holding a path.
    std::string file(const std::string& name) const;

  private:
    std::filesystem::path path_;
};

// A test track made by sox and lame when the tests were built (tests/playback/CMakeLists.txt
// lists them): the path of the file of that name. Windows has neither program, so the tests
// make no sound files as they run.
std::string track(const std::string& name);
// A copy of that track at `path`, for a test that needs it under a name of its own or changes
// it; fails with the reason when it cannot be copied.
::testing::AssertionResult copyTrack(const std::string& name, const std::string& path);

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readBytes(const std::string& path);
std::vector<std::uint8_t> randomBytes(std::size_t count, unsigned seed);

// Mono 16-bit sine samples.
std::vector<std::int16_t> sine(double seconds, int frequency, int rate, double amplitude = 0.3);

}  // namespace pokopon::test
