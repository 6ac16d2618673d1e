// Linux only: the lines are read back through a pipe, whose atomic size (PIPE_BUF) is what
// keeps them whole.

#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "core/StderrLog.h"

namespace pokopon {
namespace {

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
