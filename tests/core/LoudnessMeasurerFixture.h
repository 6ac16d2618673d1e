#pragma once

// The measurer's test kit: a meter that measures by name and can be held, a log that keeps
// its lines, and a fixture that makes tracks in a folder of its own.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "base/Utf8Path.h"
#include "core/LoudnessMeasurer.h"
#include "support/TempDir.h"

namespace pokopon::measurer_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Measures by name: "loud*" files are -8 LUFS, "bad*" cannot be measured. Each measure can
// be held until the test lets it go, to see what waits behind it.
class FakeMeter : public LoudnessMeter {
  public:
    std::optional<Loudness> measure(const std::string& path, const std::atomic<bool>& cancel,
                                    std::string& whyNot) override {
        std::unique_lock lock(mutex_);
        order.push_back(utf8Of(utf8Path(path).filename()));
        changed_.notify_all();
        // The measurer's cancel flag is polled, as a real decoder loop does.
        while (hold && !cancel.load()) changed_.wait_for(lock, 10ms);
        if (utf8Of(utf8Path(path).filename()).starts_with("bad")) {
            whyNot = "no MPEG audio in it";
            return std::nullopt;
        }
        return Loudness{utf8Of(utf8Path(path).filename()).starts_with("loud") ? -8.0 : -20.0, -3.0};
    }
    void release() {
        std::lock_guard lock(mutex_);
        hold = false;
        changed_.notify_all();
    }
    void waitForMeasures(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 5s, [&] { return order.size() >= count; });
    }
    std::vector<std::string> measured() {
        std::lock_guard lock(mutex_);
        return order;
    }

    bool hold = false;

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> order;
};

class RecordingLog : public Log {
  public:
    void line(std::string_view text) override {
        std::lock_guard lock(mutex);
        lines.emplace_back(text);
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

class LoudnessMeasurerTest : public ::testing::Test {
  protected:
    std::string track(const std::string& name) {
        const fs::path path = dir.path() / "music" / utf8Path(name);
        fs::create_directories(path.parent_path());
        std::ofstream(path) << name;
        return utf8Of(path);
    }

    testing::TempDir dir;
    FakeMeter meter;
    RecordingLog log;
    LoudnessStore store{dir.path() / "cache"};
};

}  // namespace pokopon::measurer_test
