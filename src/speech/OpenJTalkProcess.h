#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "speech/Synthesizer.h"
#include "speech/VoiceLocator.h"
#include "speech/WavReader.h"

namespace pokopon {

// One run of open_jtalk. It starts loading its dictionary and voice at once and then waits
// for its single line of text, so a process started ahead of need saves that load time.
// What it writes to its standard output and error is kept (the end of it, in a file removed
// at once, so that a chatty process never blocks on a full pipe) and added to error().
// On Linux it is spawned with posix_spawn; on Windows with CreateProcessW, in its own folder
// and with relative paths, since it reads its arguments in the ANSI code page.
class OpenJTalkProcess final : public Synthesizer {
  public:
    // The most of what the process said that error() quotes, from its end.
    static constexpr std::size_t kMaxSaidBytes = 1024;

    // Null when the program cannot be started; whyNot then says why.
    static std::unique_ptr<OpenJTalkProcess> start(const OpenJTalkFiles& files, int rate,
                                                   const std::filesystem::path& tempDir,
                                                   std::string* whyNot = nullptr);
    // Kills the process if it still runs, reaps it and removes its output.
    ~OpenJTalkProcess() override;
    OpenJTalkProcess(const OpenJTalkProcess&) = delete;
    OpenJTalkProcess& operator=(const OpenJTalkProcess&) = delete;

    int rate() const { return rate_; }
    const OpenJTalkFiles& files() const { return files_; }

    // Hands over the text (line breaks become spaces) and closes the input.
    bool send(const std::string& text) override;
    // Whether the process has ended, without reaping it.
    bool hasEnded() const override;
    // Blocks until the process has ended, without reaping it.
    void waitUntilEnded() override;
    // Reaps the process and reads what it said; nullopt when it failed, and error() says why.
    std::optional<PcmAudio> finish() override;
    const std::string& error() const override { return error_; }
    // Kills the process; it stays ours to kill until finish() reaps it under the same lock.
    void cancel() override;

  private:
    // The system's own hold on the process: its id or handle, the end of its input, the
    // file of what it said.
    struct Running;
    OpenJTalkProcess(std::unique_ptr<Running> running, std::filesystem::path wav, int rate,
                     OpenJTalkFiles files);
    // The end of what the process wrote, on one line; empty when it said nothing.
    std::string said() const;
    // The speech of a process that has ended, or nullopt with error() saying why: failure
    // when it ended badly, else a WAV file that cannot be read; what it said is added.
    std::optional<PcmAudio> outputOrError(std::string failure);

    std::unique_ptr<Running> running_;
    std::filesystem::path wav_;
    int rate_;
    OpenJTalkFiles files_;
    // One rule: held around killing and reaping the process, so that a cancel() from another
    // thread never kills an id (or uses a handle) that finish() has already given back;
    // never while waiting for a process that is still running (only for one that has ended
    // or was just killed) or reading what it wrote.
    mutable std::mutex reapMutex_;
    bool reaped_ = false;
    std::string error_;
};

// What the pieces of a run of open_jtalk share on both systems.
namespace open_jtalk {
// The arguments after the program's name: dictionary, voice, speed and output, as given.
std::vector<std::string> arguments(const std::string& dictionary, const std::string& voice,
                                   int rate, const std::string& wav);
// The text as the single line open_jtalk reads: line breaks become spaces.
std::string inputLine(const std::string& text);
// The end of what the process said, from the last bytes of its output (cut says whether
// there was more before them), trimmed to one quote; empty when it said nothing.
std::string quoteOfSaid(std::string tail, bool cut);
}  // namespace open_jtalk

// Starts open_jtalk processes, their temporary files in tempDir, by default in
// $XDG_RUNTIME_DIR when it can be written, else in /tmp; on Windows in the user's temporary
// folder.
class OpenJTalkProcessFactory final : public SynthesizerFactory {
  public:
    explicit OpenJTalkProcessFactory(std::filesystem::path tempDir = {});
    std::unique_ptr<Synthesizer> start(const OpenJTalkFiles& files, int rate,
                                       std::string& whyNot) override;

  private:
    // Where the processes' files go when no folder is given; each system has its own.
    static std::filesystem::path defaultTempFolder();

    std::filesystem::path tempDir_;
};

}  // namespace pokopon
