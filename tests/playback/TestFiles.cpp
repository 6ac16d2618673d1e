/*
 * Gives the playback tests scratch folders, copies of ready-made tracks, whole-file reads and
 * writes, and generated bytes and tones. Names and paths pass between the helpers as UTF-8 strings
 * and become filesystem paths where a file is touched. A TempDir must outlive the use of the paths
 * its file() gives out, since its end removes the folder with everything in it.
 */
#include "playback/TestFiles.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>
#include <stdexcept>

#include "base/Utf8Path.h"

namespace pokopon::test {

TempDir::TempDir() {
    // A new folder of our own, as mkdtemp makes it, also where there is no mkdtemp.
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        auto candidate = base / ("pokopon-playback-" + std::to_string(random()));
        std::error_code ec;
        // False means an error or a folder that was there already; both lead to another random
        // name. So path_ is set just for a folder made here, which the destructor may remove
        // whole.
        if (std::filesystem::create_directory(candidate, ec)) path_ = candidate;
    }
    if (path_.empty()) throw std::runtime_error("cannot make a scratch folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form reports a failed removal instead of throwing, which would end the
    // program from a destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const {
    return utf8Of(path_ / utf8Path(name));
}

std::string track(const std::string& name) {
    return utf8Of(utf8Path(POKOPON_TEST_TRACKS) / name);
}

::testing::AssertionResult copyTrack(const std::string& name, const std::string& path) {
    std::error_code ec;
    std::filesystem::copy_file(utf8Path(track(name)), utf8Path(path),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        return ::testing::AssertionFailure()
               << "test track " << track(name) << " to " << path << ": " << ec.message();
    }
    return ::testing::AssertionSuccess();
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(utf8Path(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(utf8Path(path), std::ios::binary);
    // Stream buffer iterators take the bytes as they are, white space included; a file that cannot
    // be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> randomBytes(std::size_t count, unsigned seed) {
    // The standard fixes this generator's sequence, so a seed gives the same bytes on every
    // platform.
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
        // Amplitude 1 reaches 32767, the top of the 16-bit range, so it must not be larger; 0.3
        // peaks at about 9830.
        samples[i] = static_cast<std::int16_t>(std::lround(amplitude * 32767.0 * v));
    }
    return samples;
}

}  // namespace pokopon::test
