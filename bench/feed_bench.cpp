// The music feed under load: two minutes of a track played while nine tracks are measured on
// the measurer's thread and two busy threads keep both cores at work, with the key click
// played every two seconds. Reports the audio callback's longest run, how often the ring ran
// dry (goal: never), the mixing thread's pace (its longest gap, and the mixes that came so
// late that the sound server most likely ran dry), and the click's latency: from play()
// until the buffer it starts in has been mixed, and (from what SDL's disk driver wrote) where
// its sound begins after the stream time at play(): 0 when it starts in the very next buffer.
//
//   bench/feed_bench [seconds]        (default 120)
//
// SDL_AUDIODRIVER set (to pulseaudio, say) plays there instead of to SDL's disk driver (then
// without the recording's figures); FEED_BENCH_BURNERS=0 leaves the busy threads out, for a
// caller that keeps the cores busy itself (bench/device_buffer_benchmarks.py);
// FEED_BENCH_CLICKS=0 plays no click, to tell the click's own share of late mixes.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ToneFiles.h"
#include "base/ThreadPriority.h"
#include "core/Log.h"
#include "core/LoudnessMeasurer.h"
#include "core/LoudnessStore.h"
#include "playback/AudioAnalysis.h"
#include "playback/Mpg123LoudnessMeter.h"
#include "playback/SdlAudio.h"
#include "playback/SdlClickSound.h"
#include "playback/SdlMediaPlayer.h"
#include "playback/TestFiles.h"

using namespace pokopon;
using namespace std::chrono_literals;

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 120.0;
    test::TempDir dir;
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    const bool toDisk = driver == nullptr || std::string(driver) == "disk";
    if (toDisk) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", dir.file("out.raw").c_str(), 1);
    }
    const char* burnersText = std::getenv("FEED_BENCH_BURNERS");
    const int burnerCount = burnersText != nullptr ? std::atoi(burnersText) : 2;
    const char* clicksText = std::getenv("FEED_BENCH_CLICKS");
    const bool clicking = clicksText == nullptr || std::string(clicksText) != "0";
    std::printf("making the tracks...\n");
    if (!bench::makeToneMp3(dir.file("track.mp3"), seconds + 10, 440) ||
        !bench::makeToneWav(dir.file("key.wav"), 0.08, 1300)) {
        std::fprintf(stderr, "sox or lame failed\n");
        return 1;
    }
    std::vector<std::string> nine;
    for (int i = 0; i < 9; ++i) {
        nine.push_back(dir.file("measured" + std::to_string(i) + ".mp3"));
        if (!bench::makeToneMp3(nine.back(), 180, 300 + 50 * i)) return 1;
    }

    NullLog log;
    AudioDevicePolicy::Timing timing;
    timing.quietSpell = 0ms;  // never let go during the run
    SdlAudio audio(log, timing);
    if (!audio.waitUntilOpen(5000ms)) return 1;
    SdlMediaPlayer player(audio);
    SdlClickSound click(audio);
    Mpg123LoudnessMeter meter;
    LoudnessStore store(dir.file("store"));
    LoudnessMeasurer measurer(meter, store, log);
    std::atomic<int> measured{0};
    measurer.setListener([&](const std::string&, std::optional<Loudness>) { ++measured; });

    std::atomic<bool> busy{true};
    std::vector<std::jthread> burners;
    for (int i = 0; i < burnerCount; ++i) {
        // At the measurer's own priority, so they share the cores with it rather than
        // starving it.
        burners.emplace_back([&busy] {
            lowerThisThreadToIdle();
            volatile double x = 1.0;
            while (busy.load(std::memory_order_relaxed)) x = x * 1.0000001 + 1e-9;
        });
    }

    measurer.measureTracks(nine);
    player.setFileName(dir.file("track.mp3"));
    player.open();
    player.play();
    std::this_thread::sleep_for(500ms);
    audio.takeMixPace();  // from here on: the start's own gaps do not count
    const auto measuredFrom = std::chrono::steady_clock::now();
    std::printf("measuring\n");
    std::fflush(stdout);
    std::vector<double> asked;   // stream seconds at each click's play()
    std::vector<double> mixedMs;  // from play() until the buffer it starts in was mixed
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(2s);
        const auto streamAt = audio.streamTime();
        const auto calledAt = std::chrono::steady_clock::now();
        if (!clicking) continue;
        click.play(dir.file("key.wav"));
        asked.push_back(std::chrono::duration<double>(streamAt).count());
        while (audio.streamTime() <= streamAt) std::this_thread::sleep_for(100us);
        mixedMs.push_back(std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - calledAt)
                              .count());
    }
    std::this_thread::sleep_for(300ms);
    busy = false;
    burners.clear();
    const auto pace = audio.takeMixPace();
    std::printf("measured\n");
    std::fflush(stdout);
    const auto longest = player.longestFeed();
    const auto underruns = player.underruns();
    const int tracksMeasured = measured.load();
    measurer.requestStop();

    const int rate = audio.frequency();
    const int channels = audio.channels();
    // Read while the device is still open: all but the last few milliseconds are written.
    const auto rawPath = dir.file("out.raw");
    std::vector<double> latencies;
    player.stop();
    std::this_thread::sleep_for(100ms);
    const auto rec = toDisk ? test::Recording::load(rawPath, rate, channels) : test::Recording{};
    for (const double at : toDisk ? asked : std::vector<double>{}) {
        for (double t = at; t < at + 0.5 && t + 0.005 < rec.seconds(); t += 0.001) {
            if (test::toneLevel(rec, t, 0.005, 1300) > 0.1) {
                latencies.push_back(1000.0 * (t - at));
                break;
            }
        }
    }
    std::sort(latencies.begin(), latencies.end());
    std::sort(mixedMs.begin(), mixedMs.end());
    std::printf("track played %.0f s; tracks measured meanwhile: %d of 9\n", seconds,
                tracksMeasured);
    std::printf("audio callback (music feed), longest run: %.3f ms\n",
                std::chrono::duration<double, std::milli>(longest).count());
    std::printf("ring underruns while playing: %llu\n",
                static_cast<unsigned long long>(underruns));
    std::printf("device buffer %d frames; mixing thread's longest gap: %.3f ms (ended %.3f s in); "
                "late mixes: %llu\n",
                audio.bufferFrames(),
                std::chrono::duration<double, std::milli>(pace.longestGap).count(),
                std::chrono::duration<double>(pace.longestGapEnded - measuredFrom).count(),
                static_cast<unsigned long long>(pace.lateMixes));
    if (!toDisk) {
        if (!mixedMs.empty()) {
            std::printf("click: from play() to mixed (%zu clicks): median %.1f ms, longest %.1f ms\n",
                        mixedMs.size(), mixedMs[mixedMs.size() / 2], mixedMs.back());
        }
        return underruns == 0 && pace.lateMixes == 0 ? 0 : 2;
    }
    if (!latencies.empty() && !mixedMs.empty()) {
        std::printf("click: from play() to mixed (%zu clicks): median %.1f ms, longest %.1f ms\n",
                    mixedMs.size(), mixedMs[mixedMs.size() / 2], mixedMs.back());
        std::printf("click: its first sound after the stream time at play(): median %.1f ms, "
                    "longest %.1f ms (%zu of %zu found)\n",
                    latencies[latencies.size() / 2], latencies.back(), latencies.size(),
                    asked.size());
    } else {
        std::printf("no click found in the recording\n");
    }
    return 0;
}
