/*
 * Sends events through a FileLog in a temporary folder and reads the file back to check its form,
 * its bound and its behaviour under threads. Files are read while the log is still open as well as
 * afterwards, so the checks rely on a line being in the file once line() returns. The loops write
 * lines that carry their own number or letter, from which the expected text can be rebuilt, so a
 * lost, cut or mixed line shows by itself.
 */
#include "core/FileLog.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/FileBytes.h"
#include "base/Utf8Path.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace pokopon {
namespace {

using testing::TempDir;

std::string contentOf(const fs::path& path) {
    // A failed read gives a text with no newline at its end, so it cannot pass for an empty log.
    return readFileBytes(utf8Of(path)).value_or("(unreadable)");
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    // from moves one past each newline and so reaches the end only if the text ends with one.
    // "a\nb" stops at 2 of 3: "b" is not returned and the check below fails.
    for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(text.substr(from, end - from));
    EXPECT_EQ(from, text.size()) << "the file ends with a whole line";
    return lines;
}

class RecordingLog : public Log {
  public:
    void line(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

TEST(FileLog, WritesEachEventAsOneEscapedLineInAFolderItMakes) {
    TempDir tmp;
    const fs::path path = tmp.path() / utf8Path("ログ/pokopon.log");
    RecordingLog also;
    {
        FileLog log(path, FileLog::kMaxBytes, &also);
        log.line("cannot play ぶどう.mp3: No such file");
        log.line("a\nforged line");
        EXPECT_EQ(contentOf(path),
                  "pokopon: cannot play ぶどう.mp3: No such file\npokopon: a\\nforged line\n")
            << "written at once, not when the log ends";
    }
    FileLog again(path);
    again.line("started again");
    EXPECT_EQ(linesOf(contentOf(path)).back(), "pokopon: started again") << "appended";
    // Two events from the first log and one from this one; the event with a newline in it counts
    // once.
    EXPECT_EQ(linesOf(contentOf(path)).size(), 3u);
    // The second log gets the events raw, without prefix or escaping, and nothing from the
    // reopened log, which was not given it.
    EXPECT_EQ(also.lines,
              (std::vector<std::string>{"cannot play ぶどう.mp3: No such file", "a\nforged line"}));
}

TEST(FileLog, KeepsTheNewestWholeLinesWithinItsBound) {
    TempDir tmp;
    const fs::path path = tmp.path() / "pokopon.log";
    constexpr std::uintmax_t kBound = 2000;
    FileLog log(path, kBound);
    // Lines of differing lengths, so that a cut falls inside a line as well as between them.
    for (int i = 0; i < 500; ++i) {
        log.line("event " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 37), '.'));
        // Checked after every event, since the bound must hold at all times. About 18,000 bytes
        // pass through a 2000-byte file, so it is cut again and again.
        ASSERT_LE(fs::file_size(path), kBound) << "after event " << i;
    }
    const auto lines = linesOf(contentOf(path));
    ASSERT_GE(lines.size(), 10u) << "the newest part stays";
    EXPECT_EQ(lines.back(), "pokopon: event 499" + std::string(499 % 37, '.'));
    int previous = -1;
    for (const auto& line : lines) {
        ASSERT_EQ(line.rfind("pokopon: event ", 0), 0u) << "cut at a line start: " << line;
        // The prefix is 15 characters long, and stoi stops at the first dot after the number.
        const int number = std::stoi(line.substr(15));
        // The first line kept may have any number; from there on each must be one more than the
        // last.
        EXPECT_EQ(number, previous < 0 ? number : previous + 1) << "in order, none missing";
        EXPECT_EQ(line, "pokopon: event " + std::to_string(number) +
                            std::string(static_cast<std::size_t>(number % 37), '.'))
            << "whole";
        previous = number;
    }
}

TEST(FileLog, AFileLeftTooLargeIsCutWhenOpened) {
    TempDir tmp;
    std::string old;
    for (int i = 0; i < 200; ++i) old += "pokopon: old " + std::to_string(i) + "\n";
    const fs::path path = tmp.file("pokopon.log", old);
    // Opening alone must do the cut, as nothing is written here: the 200 old lines come to 3290
    // bytes.
    FileLog log(path, 1000);
    const std::string content = contentOf(path);
    EXPECT_LE(content.size(), 1000u);
    // The last line is 17 bytes with its newline, so this position means that it ends the file.
    EXPECT_EQ(content.rfind("pokopon: old 199\n"), content.size() - 17);
    EXPECT_EQ(content.rfind("pokopon: old ", 0), 0u) << content;
}

TEST(FileLog, LinesFromManyThreadsStayWhole) {
    TempDir tmp;
    const fs::path path = tmp.path() / "pokopon.log";
    {
        // The 800 lines come to about 25,000 bytes, so cuts happen while other threads are
        // writing. How many lines remain is therefore not checked.
        FileLog log(path, 4000);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&log, t] {
                for (int i = 0; i < 200; ++i)
                    log.line(
                        std::string(static_cast<std::size_t>(20 + t), static_cast<char>('a' + t)));
            });
        }
        for (auto& thread : threads) thread.join();
    }
    for (const auto& line : linesOf(contentOf(path))) {
        ASSERT_GE(line.size(), 29u) << line;
        // The first character after the 9-byte prefix names the thread, and so the length: 'c'
        // means 22 of them. The size check above keeps this index in range.
        const char c = line[9];
        EXPECT_EQ(line, "pokopon: " + std::string(static_cast<std::size_t>(20 + c - 'a'), c));
    }
}

TEST(FileLog, StandardPathIsInTheCacheFolder) {
#ifdef _WIN32
    const auto env = [](const std::string& name) -> std::optional<std::string> {
        if (name == "LOCALAPPDATA") return "C:\\Users\\k\\AppData\\Local";
        return std::nullopt;
    };
    EXPECT_EQ(FileLog::standardPath(env),
              fs::path("C:\\Users\\k\\AppData\\Local\\pokopon\\pokopon.log"));
#else
    const auto env = [](const std::string& name) -> std::optional<std::string> {
        if (name == "HOME") return "/home/k";
        return std::nullopt;
    };
    EXPECT_EQ(FileLog::standardPath(env), fs::path("/home/k/.cache/pokopon/pokopon.log"));
#endif
    // With no variable to go by, the path is empty rather than relative to the current folder.
    EXPECT_EQ(FileLog::standardPath([](const std::string&) { return std::nullopt; }), fs::path());
}

}  // namespace
}  // namespace pokopon
