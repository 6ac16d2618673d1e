#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "speech/VoiceLocator.h"
#include "speech/WavReader.h"

namespace pokopon {

// One run of open_jtalk. It starts loading its dictionary and voice at once and then waits
// for its single line of text, so a process started ahead of need saves that load time.
// Until it is reaped, its pid stays valid for kill() from any thread.
class OpenJTalkProcess {
  public:
    // Null when the program cannot be started; whyNot then says why.
    static std::unique_ptr<OpenJTalkProcess> start(const OpenJTalkFiles& files, int rate,
                                                   const std::filesystem::path& tempDir,
                                                   std::string* whyNot = nullptr);
    // Kills the process if it still runs, reaps it and removes its output.
    ~OpenJTalkProcess();
    OpenJTalkProcess(const OpenJTalkProcess&) = delete;
    OpenJTalkProcess& operator=(const OpenJTalkProcess&) = delete;

    pid_t pid() const { return pid_; }
    int rate() const { return rate_; }
    const OpenJTalkFiles& files() const { return files_; }

    // Hands over the text (line breaks become spaces) and closes the input.
    bool send(const std::string& text);
    // Whether the process has ended, without reaping it.
    bool hasExited() const;
    // Blocks until the process has ended, without reaping it.
    void waitUntilExited() const;
    // Reaps the process and reads what it said; nullopt when it failed, and error() says why.
    std::optional<PcmAudio> finish();
    const std::string& error() const { return error_; }

  private:
    OpenJTalkProcess(pid_t pid, int input, std::filesystem::path wav, int rate,
                     OpenJTalkFiles files);

    pid_t pid_;
    int input_;
    std::filesystem::path wav_;
    int rate_;
    OpenJTalkFiles files_;
    bool reaped_ = false;
    std::string error_;
};

}  // namespace pokopon
