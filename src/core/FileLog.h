#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>

#include "base/Environment.h"
#include "core/Log.h"

namespace pokopon {

// A log file, for a program with no console to write to (on Windows a windowed program has
// no standard error a parent could read). Each event is the line StderrLog writes for it,
// written at once. The file keeps the newest events only: when it would grow past maxBytes,
// its older part goes, cut at the start of a line, so it stays readable and never fills a
// disk. Each line may also go to another log (standard error, when there is one).
class FileLog : public Log {
  public:
    static constexpr std::uintmax_t kMaxBytes = std::uintmax_t{1} << 20;

    // pokopon.log in the program's cache folder: on Windows %LOCALAPPDATA%\pokopon; empty
    // when there is none.
    static std::filesystem::path standardPath(const Environment& env);

    // The folder is made when missing. Lines that cannot be written are lost; also still
    // gets them.
    explicit FileLog(std::filesystem::path path, std::uintmax_t maxBytes = kMaxBytes,
                     Log* also = nullptr);

    void line(std::string_view text) override;

  private:
    // Keeps the newest part of the file, cut at a line start, no more than half the bound,
    // so that the next lines do not each cut again. Under mutex_, with out_ closed.
    void keepNewest();
    void open();

    const std::filesystem::path path_;
    const std::uintmax_t maxBytes_;
    Log* const also_;
    // One rule: held while one line is written (and the file cut down when it must be), so
    // lines from different threads never interleave; the next log is told after it is let go.
    std::mutex mutex_;
    std::ofstream out_;
    std::uintmax_t size_ = 0;
};

}  // namespace pokopon
