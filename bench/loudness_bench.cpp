// Loudness figures: how long the background measurer takes for a folder of tracks (wall time
// and processor time), and how soon a never-measured track reaches its level once it plays.
//
//   loudness_bench measure <track.mp3>...   measures them one after another, as the program
//                                           does at start-up (its low-priority thread, a
//                                           fresh store)
//   loudness_bench reach <track.mp3>        plays it unmeasured (SDL's dummy driver) and
//                                           reports when its gain settles at its level
#include "core/LoudnessMeasurer.h"
#include "core/LoudnessStore.h"
#include "core/StderrLog.h"
#include "playback/Mpg123LoudnessMeter.h"
#include "playback/SdlAudio.h"
#include "playback/SdlMediaPlayer.h"
#include "playback/TrackGain.h"

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace pokopon;
using Clock = std::chrono::steady_clock;

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::filesystem::path freshStore() {
    std::string folder = (std::filesystem::temp_directory_path() / "pokopon-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::exit(1);
    return folder;
}

int measure(const std::vector<std::string>& tracks) {
    const auto folder = freshStore();
    Mpg123LoudnessMeter meter;
    LoudnessStore store(folder);
    StderrLog log;
    LoudnessMeasurer measurer(meter, store, log);
    std::vector<double> finished;
    const auto start = Clock::now();
    measurer.setListener([&](const std::string& path, std::optional<Loudness> loudness) {
        const double at = std::chrono::duration<double>(Clock::now() - start).count();
        finished.push_back(at);
        if (loudness) {
            std::printf("  %6.2f s  %-40s %6.1f LUFS %5.1f dBTP\n", at,
                        std::filesystem::path(path).filename().c_str(), loudness->integratedLufs,
                        loudness->truePeakDb);
        }
    });
    const double cpuBefore = cpuSeconds();
    measurer.measureTracks(tracks);
    measurer.waitUntilIdle();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = cpuSeconds() - cpuBefore;
    std::printf("measured %zu tracks in %.2f s (%.2f s of processor time, %.2f s per track)\n",
                tracks.size(), wall, cpu, wall / static_cast<double>(tracks.size()));
    std::filesystem::remove_all(folder);
    return 0;
}

int reach(const std::string& track) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const auto folder = freshStore();
    StderrLog audioLog;
    SdlAudio audio(audioLog);  // says why when there is no device
    if (!audio.waitUntilOpen(std::chrono::seconds(5))) return 1;
    SdlMediaPlayer player(audio);
    Mpg123LoudnessMeter meter;
    LoudnessStore store(folder);
    StderrLog log;
    LoudnessMeasurer measurer(meter, store, log);
    double measuredAt = -1.0;
    const auto start = Clock::now();
    measurer.setListener([&](const std::string& path, std::optional<Loudness> loudness) {
        measuredAt = std::chrono::duration<double>(Clock::now() - start).count();
        player.loudnessMeasured(path, loudness);
    });
    player.setLoudnessLookup([&](const std::string& path) { return measurer.known(path); });
    player.setFileName(track);
    player.open();
    player.play();
    // Settled: measured, moved off the cautious gain, and unchanged for 100 ms (the gain
    // moves once per device buffer, about 11 ms, while it ramps).
    double lastChange = 0.0;
    double previous = player.gainDb();
    double now = 0.0;
    while (now < 60.0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        now = std::chrono::duration<double>(Clock::now() - start).count();
        const double gain = player.gainDb();
        if (gain != previous) lastChange = now;
        previous = gain;
        if (measuredAt >= 0 && gain != TrackGain::kCautiousDb && now - lastChange > 0.1) break;
    }
    const double settledAt = lastChange;
    std::printf("play -> measure known: %.2f s; play -> at its level (%.1f dB): %.2f s\n",
                measuredAt, player.gainDb(), settledAt);
    std::filesystem::remove_all(folder);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "measure") == 0) {
        return measure(std::vector<std::string>(argv + 2, argv + argc));
    }
    if (argc == 3 && std::strcmp(argv[1], "reach") == 0) return reach(argv[2]);
    std::fprintf(stderr, "usage: %s measure <track.mp3>... | reach <track.mp3>\n", argv[0]);
    return 2;
}
