// One player per settings file: the lock, the request to show and its answer, locks left
// behind, and a running player that no longer answers.

#include "panel/SingleInstance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace pokopon {
namespace {

using testing::TempDir;

class Lines : public Log {
  public:
    void line(std::string_view text) override {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(text);
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A running player: its SingleInstance answers on a thread with an event loop of its own,
// as the program's window thread does, while the test starts a second one.
// With listenAfterMs, it holds the lock at once but answers only that long afterwards, as
// the program does while its window comes up.
class AnsweringPlayer : public QThread {
  public:
    AnsweringPlayer(QString settings, QString folder, int listenAfterMs = -1)
        : settings_(std::move(settings)), folder_(std::move(folder)),
          listenAfterMs_(listenAfterMs) {
        start();
        ready_.acquire();
    }
    ~AnsweringPlayer() override {
        quit();
        wait();
    }
    bool claimed() const { return claimed_; }
    int showRequests() const { return shows_; }

  private:
    void run() override {
        SingleInstance instance(settings_, folder_);
        if (listenAfterMs_ < 0) {
            claimed_ = instance.claim();
        } else {
            claimed_ = instance.claim(SingleInstance::Answering::fromListen);
            QTimer::singleShot(listenAfterMs_, &instance, [&instance] { instance.listen(); });
        }
        QObject::connect(&instance, &SingleInstance::showRequested, [this] { ++shows_; });
        ready_.release();
        exec();
    }

    QString settings_;
    QString folder_;
    int listenAfterMs_;
    QSemaphore ready_;
    std::atomic<bool> claimed_{false};
    std::atomic<int> shows_{0};
};

class SingleInstanceTest : public ::testing::Test {
  protected:
    TempDir runtime;
    QString folder = QString::fromStdString(runtime.str());
    QString settings = QStringLiteral("/home/kid/app/pokopon.ini");
};

TEST_F(SingleInstanceTest, SecondStartIsShownTheRunningPlayerAndMayNotRun) {
    AnsweringPlayer first(settings, folder);
    ASSERT_TRUE(first.claimed());

    Lines log;
    SingleInstance second(settings, folder, &log);
    QElapsedTimer took;
    took.start();
    EXPECT_FALSE(second.claim());
    EXPECT_LT(took.elapsed(), 2000);
    // Answered after the window was asked to come forward.
    EXPECT_EQ(first.showRequests(), 1);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"another player with this settings file is running: it was "
                                        "asked to show itself"}));
}

TEST_F(SingleInstanceTest, SecondStartWaitsForAPlayerThatListensOnlyOnceItsWindowIsUp) {
    // Between the lock and the listening the second start finds nobody to answer: it must
    // keep trying, neither run beside the first nor take it for a stuck one.
    AnsweringPlayer first(settings, folder, /*listenAfterMs=*/600);
    ASSERT_TRUE(first.claimed());
    Lines log;
    SingleInstance second(settings, folder, &log);
    QElapsedTimer took;
    took.start();
    EXPECT_FALSE(second.claim());
    EXPECT_GE(took.elapsed(), 500);
    EXPECT_LT(took.elapsed(), SingleInstance::kAnswerPatienceMs);
    EXPECT_EQ(first.showRequests(), 1);
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(SingleInstanceTest, ListeningWithoutTheLockTakesNothingFromTheRunningPlayer) {
    AnsweringPlayer first(settings, folder);
    ASSERT_TRUE(first.claimed());
    // A start that does not hold the lock must never take over the running player's socket.
    SingleInstance outsider(settings, folder);
    outsider.listen();
    SingleInstance second(settings, folder);
    EXPECT_FALSE(second.claim());
    EXPECT_EQ(first.showRequests(), 1);
}

TEST_F(SingleInstanceTest, OtherSettingsFilesAreOtherPlayers) {
    SingleInstance first(settings, folder);
    SingleInstance other(QStringLiteral("/home/kid/other/pokopon.ini"), folder);
    EXPECT_TRUE(first.claim());
    EXPECT_TRUE(other.claim());
    EXPECT_NE(first.lockPath(), other.lockPath());
    // Room to spare within a Unix socket path for any sensible runtime folder.
    EXPECT_LT(first.socketPath().size() - folder.size(), 40);
}

TEST_F(SingleInstanceTest, RunningPlayerIsNeverTakenOverHoweverLongItRuns) {
    AnsweringPlayer first(settings, folder);
    ASSERT_TRUE(first.claimed());
    // An hour-old lock: Qt's default would call it stale after 30 s.
    SingleInstance second(settings, folder);
    const QByteArray lock = QFile::encodeName(second.lockPath());
    const utimbuf anHourAgo{::time(nullptr) - 3600, ::time(nullptr) - 3600};
    ASSERT_EQ(::utime(lock.constData(), &anHourAgo), 0);
    EXPECT_FALSE(second.claim());
}

TEST_F(SingleInstanceTest, LockAndSocketOfADeadPlayerAreTakenOverAtOnce) {
    // A player that died without cleaning up: a child holds the lock and the socket, then
    // ends at once without a word.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstance dying(settings, folder);
        ::_exit(dying.claim() ? 0 : 1);  // no destructors: the lock file stays
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    ASSERT_TRUE(QFile::exists(SingleInstance(settings, folder).lockPath()))
        << "the dead player's lock is left behind";
    QElapsedTimer took;
    took.start();
    {
        AnsweringPlayer next(settings, folder);
        ASSERT_TRUE(next.claimed());
        EXPECT_LT(took.elapsed(), 1000);
        SingleInstance later(settings, folder);
        EXPECT_FALSE(later.claim());
        EXPECT_EQ(next.showRequests(), 1);
    }
}

TEST_F(SingleInstanceTest, APlayerThatNoLongerAnswersIsEndedAndReplaced) {
    // A player holding the lock and listening but never answering, as one stopped or hung
    // in a read; the second one also shrugs off the polite request.
    for (const bool ignoresTheRequest : {false, true}) {
        SCOPED_TRACE(ignoresTheRequest ? "ignores SIGTERM" : "ends on SIGTERM");
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (ignoresTheRequest) ::signal(SIGTERM, SIG_IGN);
            SingleInstance stuck(settings, folder);
            const char ok = stuck.claim() ? 'y' : 'n';
            [[maybe_unused]] auto written = ::write(pipeFds[1], &ok, 1);
            for (;;) ::pause();
        }
        ::close(pipeFds[1]);
        char ok = 0;
        ASSERT_EQ(::read(pipeFds[0], &ok, 1), 1);
        ::close(pipeFds[0]);
        ASSERT_EQ(ok, 'y');

        Lines log;
        QElapsedTimer took;
        took.start();
        {
            SingleInstance next(settings, folder, &log);
            EXPECT_TRUE(next.claim());
            const qint64 ms = took.elapsed();
            EXPECT_GE(ms, SingleInstance::kAnswerPatienceMs);
            EXPECT_LT(ms, SingleInstance::kAnswerPatienceMs + 3 * SingleInstance::kEndPatienceMs);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), ignoresTheRequest ? SIGKILL : SIGTERM);
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_EQ(log.lines()[0],
                      "the running player did not answer within 5 s; ending it "
                      "(process " +
                          std::to_string(child) + ") and starting afresh");
        }
    }
}

TEST_F(SingleInstanceTest, OnlyThisUserMayReachTheSocket) {
    AnsweringPlayer first(settings, folder);
    ASSERT_TRUE(first.claimed());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(SingleInstance(settings, folder).socketPath()).constData(),
                     &info),
              0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0077, 0u);
}

TEST_F(SingleInstanceTest, AStrangerOnTheSocketDoesNotStopTheAnswers) {
    AnsweringPlayer first(settings, folder);
    ASSERT_TRUE(first.claimed());
    const QByteArray path = QFile::encodeName(SingleInstance(settings, folder).socketPath());
    // One that sends a wrong line and stays, one that floods without a line's end, one that
    // connects and says nothing.
    std::vector<int> strangers;
    for (const std::string& said : {std::string("hello\n"), std::string(10000, 'x'), std::string()}) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        if (!said.empty()) {
            ASSERT_EQ(::send(fd, said.data(), said.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(said.size()));
        }
        strangers.push_back(fd);
    }
    SingleInstance second(settings, folder);
    QElapsedTimer took;
    took.start();
    EXPECT_FALSE(second.claim());
    EXPECT_LT(took.elapsed(), 2000);
    EXPECT_EQ(first.showRequests(), 1);
    for (const int fd : strangers) ::close(fd);
}

TEST_F(SingleInstanceTest, ARuntimeFolderTooDeepForASocketStillRunsAndSaysWhy) {
    // A Unix socket's path has room for 107 bytes.
    QString deep = folder;
    while (deep.size() < 120) deep += QStringLiteral("/deeper");
    ASSERT_TRUE(QDir().mkpath(deep));
    Lines log;
    SingleInstance first(settings, deep, &log);
    EXPECT_TRUE(first.claim());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("cannot listen for a second start on"), std::string::npos);
    EXPECT_NE(log.lines()[0].find("too long"), std::string::npos);
}

TEST_F(SingleInstanceTest, UnusableRuntimeFolderNeverKeepsThePlayerFromRunning) {
    SingleInstance nowhere(settings, QStringLiteral("/nonexistent/runtime"));
    EXPECT_TRUE(nowhere.claim());
}

}  // namespace
}  // namespace pokopon
