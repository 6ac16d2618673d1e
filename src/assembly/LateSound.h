#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "assembly/SoundParts.h"
#include "core/FolderScan.h"
#include "core/MeasuringFolderScan.h"

namespace pokopon {

// The sound parts the player, its speech engine and its folder scan are built with while
// the sound module is still loading on the other core: each forwards to the module's own
// part once attach() has been called. The program attaches before the player starts, so
// before anything can beep, speak, play or scan; a call before then does nothing (and a
// scan does not measure). attach() is called once, on the window's thread; the speech
// output may be called from the speech engine's threads.
class LateSound {
  public:
    explicit LateSound(const FolderScan& diskFolders);
    LateSound(const LateSound&) = delete;
    LateSound& operator=(const LateSound&) = delete;

    void attach(SoundParts& parts);

    SpeechOutput& speechOutput() { return speech_; }
    MediaPlayer& media() { return media_; }
    ClickSound& click() { return click_; }
    Beeper& beeper() { return beeper_; }
    // The disk's folders, each track found handed to the loudness measurer once attached.
    FolderScan& folders() { return folders_; }

  private:
    struct Speech final : SpeechOutput {
        std::atomic<SpeechOutput*> to{nullptr};
        void play(std::vector<std::int16_t> samples, int sampleRate) override;
        void playFirstPart(std::vector<std::int16_t> samples, int sampleRate) override;
        void stop() override;
        std::optional<std::chrono::nanoseconds> firstPartLeft() const override;
    };
    struct Media final : MediaPlayer {
        MediaPlayer* to = nullptr;
        void setFileName(const std::string& path) override;
        void open() override;
        void play() override;
        void stop() override;
        bool isPlaying() const override;
        void fadeOut(std::chrono::milliseconds duration) override;
    };
    struct Click final : ClickSound {
        ClickSound* to = nullptr;
        void play(const std::string& path) override;
        void stop() override;
        bool isPlaying() const override;
    };
    struct Beep final : Beeper {
        Beeper* to = nullptr;
        void beep() override;
    };
    struct Folders final : FolderScan {
        const FolderScan& disk;
        std::optional<MeasuringFolderScan> measuring;
        explicit Folders(const FolderScan& d) : disk(d) {}
        bool isDirectory(const std::string& path) const override;
        int scanTracks(const std::string& folder, TrackNames& names) const override;
    };

    Speech speech_;
    Media media_;
    Click click_;
    Beep beeper_;
    Folders folders_;
};

}  // namespace pokopon
