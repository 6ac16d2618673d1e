#include "playback/TestFiles.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>
#include <stdexcept>

namespace pokopon::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pokopon-playback-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

bool runCommand(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

bool makeToneWav(const std::string& path, double seconds, int frequency, int rate) {
    return runCommand("sox -n -r " + std::to_string(rate) + " -c 1 -b 16 '" + path + "' synth " +
                      std::to_string(seconds) + " sine " + std::to_string(frequency) + " vol 0.3");
}

bool makeToneMp3(const std::string& path, double seconds, int frequency,
                 const std::string& lameOptions) {
    const std::string wav = path + ".src.wav";
    const bool ok = makeToneWav(wav, seconds, frequency) &&
                    runCommand("lame --silent " + lameOptions + " '" + wav + "' '" + path + "'");
    std::filesystem::remove(wav);
    return ok;
}

bool makeLevelledToneMp3(const std::string& path, double seconds, double lufs, int channels) {
    const std::string wav = path + ".wav";
    return runCommand("sox -n -r 44100 -c " + std::to_string(channels) + " -b 16 '" + wav +
                      "' synth " + std::to_string(seconds) + " sine 1000 gain -n " +
                      std::to_string(lufs)) &&
           runCommand("lame --silent -b 192 '" + wav + "' '" + path + "'");
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    return bytes;
}

std::vector<std::int16_t> sine(double seconds, int frequency, int rate, double amplitude) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double v = std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) /
                                  static_cast<double>(rate));
        samples[i] = static_cast<std::int16_t>(std::lround(amplitude * 32767.0 * v));
    }
    return samples;
}

}  // namespace pokopon::test
