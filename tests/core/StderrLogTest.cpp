#include "core/StderrLog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace pokopon {
namespace {

using namespace std::string_literals;

struct Escape {
    const char* what;
    std::string text;
    std::string written;  // after "pokopon: ", before the newline
};

class StderrLogEscape : public ::testing::TestWithParam<Escape> {};

TEST_P(StderrLogEscape, KeepsTheEventOnOneLine) {
    EXPECT_EQ(StderrLog::lineFor(GetParam().text), "pokopon: " + GetParam().written + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StderrLogEscape,
    ::testing::Values(
        Escape{"plain", "cannot play a.mp3: No such file", "cannot play a.mp3: No such file"},
        Escape{"japanese", "cannot play ぶどう.mp3", "cannot play ぶどう.mp3"},
        Escape{"newline", "a\nb.mp3: gone\nforged", "a\\nb.mp3: gone\\nforged"},
        Escape{"crAndTab", "a\r\tb", "a\\r\\tb"},
        Escape{"terminalEscape", "\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        Escape{"nulAndBell", "a\0b\a"s, "a\\x00b\\x07"}, Escape{"del", "a\x7f", "a\\x7f"},
        // A literal "\n" in a name must not read back as an escaped newline.
        Escape{"backslash", "a\\nb", "a\\\\nb"},
        Escape{"c1Controls", "a\xc2\x85z\xc2\x9b", "a\\xc2\\x85z\\xc2\\x9b"},
        Escape{"noBreakSpaceStays", "a\xc2\xa0z", "a\xc2\xa0z"},
        Escape{"shiftJisName", "\x82\xd4.mp3", "\\x82\\xd4.mp3"},
        Escape{"cutSequence",
               "\xe3\x81"
               "a",
               "\\xe3\\x81a"},
        Escape{"overlong", "\xc0\xaf", "\\xc0\\xaf"},
        Escape{"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        Escape{"pastUnicode", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        Escape{"badThenGood", "\xff\xe3\x81\xb6", "\\xffぶ"}, Escape{"empty", "", ""}),
    [](const auto& test) { return std::string(test.param.what); });

// Reads a pipe to its end on a thread of its own, so that writers never wait for room.
class PipeReader {
  public:
    PipeReader() {
        if (::pipe(fds_) != 0) throw std::runtime_error("pipe");
        thread_ = std::thread([this] {
            char buffer[4096];
            ssize_t n = 0;
            while ((n = ::read(fds_[0], buffer, sizeof buffer)) > 0) {
                text_.append(buffer, static_cast<std::size_t>(n));
            }
        });
    }
    ~PipeReader() {
        closeWriter();
        if (thread_.joinable()) thread_.join();
        ::close(fds_[0]);
    }
    int writer() const { return fds_[1]; }
    std::string finish() {
        closeWriter();
        thread_.join();
        return text_;
    }

  private:
    void closeWriter() {
        if (fds_[1] >= 0) ::close(fds_[1]);
        fds_[1] = -1;
    }
    int fds_[2] = {-1, -1};
    std::thread thread_;
    std::string text_;
};

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the last line has no newline";
    return lines;
}

TEST(StderrLog, LinesFromManyThreadsStayWholeAndInTheirOrder) {
    PipeReader pipe;
    StderrLog log(pipe.writer());
    // Longer than the pipe's atomic write, so only the log's own lock keeps them whole.
    const std::string longName(3 * PIPE_BUF, 'x');
    constexpr int kThreads = 4;
    constexpr int kLines = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, &longName, t] {
            for (int i = 0; i < kLines; ++i) {
                log.line("thread " + std::to_string(t) + " line " + std::to_string(i) + "\nname " +
                         longName);
            }
        });
    }
    for (auto& thread : threads) thread.join();

    const auto lines = splitLines(pipe.finish());
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    std::vector<int> next(kThreads, 0);
    for (const auto& line : lines) {
        int t = -1;
        int i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "pokopon: thread %d line %d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(i, next[static_cast<std::size_t>(t)]++);
        EXPECT_EQ(line, "pokopon: thread " + std::to_string(t) + " line " + std::to_string(i) +
                            "\\nname " + longName);
    }
}

}  // namespace
}  // namespace pokopon
