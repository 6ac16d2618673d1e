// One player per settings file: the lock, the request to show, and locks left behind.

#include "panel/SingleInstance.h"

#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>

#include "support/TempDir.h"

namespace pokopon {
namespace {

using testing::TempDir;

class SingleInstanceTest : public ::testing::Test {
  protected:
    TempDir runtime;
    QString folder = QString::fromStdString(runtime.str());
    QString settings = QStringLiteral("/home/kid/app/pokopon.ini");
};

TEST_F(SingleInstanceTest, SecondStartAsksTheFirstToShowAndMayNotRun) {
    SingleInstance first(settings, folder);
    ASSERT_TRUE(first.claim());
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    SingleInstance second(settings, folder);
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1; }, 5000));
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
    SingleInstance first(settings, folder);
    ASSERT_TRUE(first.claim());
    // An hour-old lock: Qt's default would call it stale after 30 s.
    const QByteArray lock = QFile::encodeName(first.lockPath());
    const utimbuf anHourAgo{::time(nullptr) - 3600, ::time(nullptr) - 3600};
    ASSERT_EQ(::utime(lock.constData(), &anHourAgo), 0);

    SingleInstance second(settings, folder);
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

    SingleInstance next(settings, folder);
    ASSERT_TRUE(QFile::exists(next.lockPath())) << "the dead player's lock is left behind";
    ASSERT_TRUE(next.claim());
    QSignalSpy shown(&next, &SingleInstance::showRequested);
    SingleInstance later(settings, folder);
    EXPECT_FALSE(later.claim());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1; }, 5000));
}

TEST_F(SingleInstanceTest, UnusableRuntimeFolderNeverKeepsThePlayerFromRunning) {
    SingleInstance nowhere(settings, QStringLiteral("/nonexistent/runtime"));
    EXPECT_TRUE(nowhere.claim());
}

}  // namespace
}  // namespace pokopon
