#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "core/Log.h"

namespace pokopon {

// Standard error, which a desktop session keeps in its journal. Each event is one line,
// whatever its text holds: a file name may carry a newline, an escape sequence or bytes that
// are not UTF-8, and neither may split the event, forge another one or reach the terminal.
//
// The line is written at once, on the caller's thread, so that the last lines before a crash
// are not left in a queue. Callers therefore never log while holding a lock that the audio
// thread or the window's thread takes.
class StderrLog : public Log {
  public:
    // Writes to standard error; tests pass a pipe.
    explicit StderrLog(int fd = 2);

    void line(std::string_view text) override;

    // The bytes written for one event: "pokopon: ", the text, a newline. A backslash, a
    // control character (C0, DEL, C1) and a byte outside a valid UTF-8 sequence are written
    // as C escapes (\\, \n, \r, \t, \xNN), so the line reads back unambiguously; any other
    // character, Japanese included, stands as it is.
    static std::string lineFor(std::string_view text);

  private:
    int fd_;
    // Whole lines only, so that lines from the speech threads, the audio device's thread and
    // the window's thread never interleave, however long they are.
    std::mutex mutex_;
};

}  // namespace pokopon
