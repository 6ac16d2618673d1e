#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "assembly/SoundParts.h"
#include "core/FolderScan.h"
#include "core/MeasuringFolderScan.h"

namespace pokopon {

// The sound parts the player, its speech engine and its folder scan are built with while
// the sound module is still loading on the other core: each forwards to the module's own
// part once attach() has been called. The player starts, and the window is shown, without
// waiting for the module:
// - a call on the window's thread that must sound (a beep, the click, a track) first asks
//   for the module with the function given to whenNeeded(), which waits for it and attaches
//   it, so start-up failures beep before their box as they always did;
// - one that only stops or asks whether something plays is answered at once: nothing can
//   sound yet;
// - the speech engine's threads wait for the module (the first words come as soon as it is
//   there), unless the speech is stopped meanwhile or giveUp() is called;
// - a folder scanned before then is handed to the loudness measurer when it comes.
// attach(), whenNeeded() and giveUp() are called on the window's thread (the one that made
// this); the speech output may be called from any thread.
class LateSound {
  public:
    explicit LateSound(const FolderScan& diskFolders);
    ~LateSound();
    LateSound(const LateSound&) = delete;
    LateSound& operator=(const LateSound&) = delete;

    // Called on the window's thread when a call needs the sound before it is attached;
    // expected to attach it (or to end the program).
    void whenNeeded(std::function<void()> need);
    void attach(SoundParts& parts);
    bool attached() const { return speech_.to.load(std::memory_order_acquire) != nullptr; }
    // The program is ending: speech still waiting for the module is dropped.
    void giveUp();

    SpeechOutput& speechOutput() { return speech_; }
    MediaPlayer& media() { return media_; }
    ClickSound& click() { return click_; }
    Beeper& beeper() { return beeper_; }
    // The disk's folders, each track found handed to the loudness measurer once attached.
    FolderScan& folders() { return folders_; }

  private:
    struct Speech final : SpeechOutput {
        LateSound& late;
        std::atomic<SpeechOutput*> to{nullptr};
        explicit Speech(LateSound& l) : late(l) {}
        void play(std::vector<std::int16_t> samples, int sampleRate) override;
        void playFirstPart(std::vector<std::int16_t> samples, int sampleRate) override;
        void stop() override;
        std::optional<std::chrono::nanoseconds> firstPartLeft() const override;
        // The output once it is there; null when the speech was stopped or given up meanwhile.
        SpeechOutput* waitForOutput();
        std::mutex mutex;
        std::condition_variable arrived;
        std::uint64_t stops = 0;
        bool givenUp = false;
    };
    struct Media final : MediaPlayer {
        LateSound& late;
        MediaPlayer* to = nullptr;
        explicit Media(LateSound& l) : late(l) {}
        void setFileName(const std::string& path) override;
        void open() override;
        void play() override;
        void stop() override;
        bool isPlaying() const override;
        void fadeOut(std::chrono::milliseconds duration) override;
        MediaPlayer* needed();
    };
    struct Click final : ClickSound {
        LateSound& late;
        ClickSound* to = nullptr;
        explicit Click(LateSound& l) : late(l) {}
        void play(const std::string& path) override;
        void stop() override;
        bool isPlaying() const override;
    };
    struct Beep final : Beeper {
        LateSound& late;
        Beeper* to = nullptr;
        explicit Beep(LateSound& l) : late(l) {}
        void beep() override;
    };
    struct Folders final : FolderScan {
        const FolderScan& disk;
        std::optional<MeasuringFolderScan> measuring;
        // The last folder with tracks scanned before the measurer was there.
        mutable std::vector<std::string> waiting;
        explicit Folders(const FolderScan& d) : disk(d) {}
        bool isDirectory(const std::string& path) const override;
        int scanTracks(const std::string& folder, TrackNames& names) const override;
    };

    // Asks for the module if it is not attached yet; on the window's thread only.
    void need();

    std::thread::id windowThread_;
    std::function<void()> need_;
    Speech speech_{*this};
    Media media_{*this};
    Click click_{*this};
    Beep beeper_{*this};
    Folders folders_;
};

}  // namespace pokopon
