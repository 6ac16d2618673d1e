#pragma once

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
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// Runs a shell command (sox, lame); false when it fails.
bool runCommand(const std::string& command);

// A sine tone made by sox: mono 16-bit at `rate`, amplitude 0.3.
bool makeToneWav(const std::string& path, double seconds, int frequency, int rate = 44100);
// The same through lame.
bool makeToneMp3(const std::string& path, double seconds, int frequency,
                 const std::string& lameOptions = "");

// A 1 kHz tone whose EBU R128 loudness is `lufs` (for a stereo 1 kHz sine the loudness equals
// its peak in dBFS; a mono one is heard on both speakers and counts the same), through lame.
bool makeLevelledToneMp3(const std::string& path, double seconds, double lufs, int channels = 2);

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readBytes(const std::string& path);
std::vector<std::uint8_t> randomBytes(std::size_t count, unsigned seed);

// Mono 16-bit sine samples.
std::vector<std::int16_t> sine(double seconds, int frequency, int rate, double amplitude = 0.3);

}  // namespace pokopon::test
