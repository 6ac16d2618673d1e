// The key click's own stream against a real PulseAudio server of the test's own (a null sink
// on a private socket): when there is one, what it reports while a sound plays and after,
// and what happens when the server goes away or was never there.
#include "playback/InstantStream.h"
#include "playback/TestFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace pokopon {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 48000;
constexpr int kChannels = 2;

// `seconds` of a quiet 1 kHz square wave in the mixer's format.
std::vector<std::uint8_t> tone(double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<std::int16_t> samples(frames * kChannels);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = (i / kChannels / 24) % 2 == 0 ? 3000 : -3000;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples.data());
    return {bytes, bytes + samples.size() * sizeof(std::int16_t)};
}

bool waitUntil(const auto& condition, std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class InstantStreamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        socket_ = dir_.file("native");
        ::setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
        // The client library keeps a cookie and its settings under these.
        ::setenv("HOME", dir_.path().string().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", dir_.path().string().c_str(), 1);
    }
    void TearDown() override { stopServer(); }

    // A private server with a null sink; skips the test on a machine without PulseAudio.
    void startServer() {
        const std::string sink = "--load=module-null-sink sink_name=cap rate=48000";
        const std::string native =
            "--load=module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1";
        std::vector<std::string> args = {"pulseaudio",
                                         "-n",
                                         "--daemonize=no",
                                         "--exit-idle-time=-1",
                                         "--disallow-exit",
                                         "--log-target=stderr",
                                         "--log-level=error",
                                         sink,
                                         native};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        // Not on the test's own output: a test that dies without stopping the server (a
        // sanitizer's report ends it at once) would leave ctest waiting for that pipe.
        const std::string log = dir_.file("pulseaudio.log");
        posix_spawn_file_actions_t files;
        ::posix_spawn_file_actions_init(&files);
        ::posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::posix_spawn_file_actions_adddup2(&files, 1, 2);
        const int spawned = ::posix_spawnp(&server_, "pulseaudio", &files, nullptr, argv.data(), environ);
        ::posix_spawn_file_actions_destroy(&files);
        if (spawned != 0) {
            server_ = 0;
            GTEST_SKIP() << "no pulseaudio on this machine";
        }
        struct stat status {};
        if (!waitUntil([&] { return ::stat(socket_.c_str(), &status) == 0; }, 15s)) {
            stopServer();
            GTEST_SKIP() << "pulseaudio did not start";
        }
    }
    void stopServer() {
        if (server_ == 0) return;
        ::kill(server_, SIGKILL);
        ::waitpid(server_, nullptr, 0);
        server_ = 0;
    }

    std::unique_ptr<InstantStream> open(const std::string& driver = "pulseaudio") {
        why_.clear();
        return openInstantStream(driver, kRate, kChannels, "pokopon-test", "key click", why_);
    }

    test::TempDir dir_;
    std::string socket_;
    pid_t server_ = 0;
    std::string why_;
};

TEST_F(InstantStreamTest, OnlySdlsPulseAudioDriverGetsOne) {
    startServer();
    for (const char* driver : {"disk", "dummy", "alsa", "pipewire", ""}) {
        SCOPED_TRACE(driver);
        EXPECT_EQ(open(driver), nullptr);
        EXPECT_EQ(why_, "");  // nothing was tried: nothing to report
    }
    EXPECT_NE(open(), nullptr) << why_;
}

TEST_F(InstantStreamTest, PlaysForTheSoundsLengthAndStopsWhenTold) {
    startServer();
    auto stream = open();
    ASSERT_NE(stream, nullptr) << why_;
    EXPECT_FALSE(stream->isPlaying());
    EXPECT_FALSE(stream->play({}));

    const auto sound = tone(0.2);
    const auto asked = Clock::now();
    ASSERT_TRUE(stream->play(sound));
    EXPECT_TRUE(stream->isPlaying());
    ASSERT_TRUE(waitUntil([&] { return !stream->isPlaying(); }, 2s));
    EXPECT_GE(Clock::now() - asked, 190ms);

    // A second sound replaces the first; stop() ends it at once.
    ASSERT_TRUE(stream->play(sound));
    ASSERT_TRUE(stream->play(sound));
    EXPECT_TRUE(stream->isPlaying());
    stream->stop();
    EXPECT_FALSE(stream->isPlaying());
    EXPECT_FALSE(stream->isGone());
}

TEST_F(InstantStreamTest, AServerThatGoesAwayLeavesItGoneAndRefusingSounds) {
    startServer();
    auto stream = open();
    ASSERT_NE(stream, nullptr) << why_;
    stopServer();
    ASSERT_TRUE(waitUntil([&] { return stream->isGone(); }, 5s));
    EXPECT_FALSE(stream->play(tone(0.05)));
    stream->stop();  // harmless
    EXPECT_FALSE(stream->isPlaying());
}

TEST_F(InstantStreamTest, WithoutAServerItSaysWhyAtOnce) {
    const auto asked = Clock::now();
    EXPECT_EQ(open(), nullptr);
    EXPECT_NE(why_, "");
    EXPECT_LT(Clock::now() - asked, 1500ms);
}

}  // namespace
}  // namespace pokopon
