#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "speech/Synthesizer.h"
#include "speech/VoiceLocator.h"
#include "speech/WavReader.h"

namespace pokopon {

// One run of open_jtalk. It starts loading its dictionary and voice at once and then waits
// for its single line of text, so a process started ahead of need saves that load time.
// What it writes to its standard output and error is kept (the end of it, in a file removed
// at once, so that a chatty process never blocks on a full pipe) and added to error().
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

    pid_t pid() const { return pid_; }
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
    // Kills the process; the pid stays its own until finish() reaps it under the same lock.
    void cancel() override;

  private:
    OpenJTalkProcess(pid_t pid, int input, int said, std::filesystem::path wav, int rate,
                     OpenJTalkFiles files);
    // The end of what the process wrote, on one line; empty when it said nothing.
    std::string said() const;

    pid_t pid_;
    int input_;
    int said_;
    std::filesystem::path wav_;
    int rate_;
    OpenJTalkFiles files_;
    mutable std::mutex reapMutex_;
    bool reaped_ = false;
    std::string error_;
};

// Starts open_jtalk processes, their temporary files in $XDG_RUNTIME_DIR when it can be
// written, else in /tmp.
class OpenJTalkProcessFactory final : public SynthesizerFactory {
  public:
    OpenJTalkProcessFactory();
    std::unique_ptr<Synthesizer> start(const OpenJTalkFiles& files, int rate,
                                       std::string& whyNot) override;

  private:
    std::filesystem::path tempDir_;
};

}  // namespace pokopon
