// The player's lock beside Qt's QLockFile on the same path (as a player built with it takes
// it): each sees the other's live lock as held; a dead holder's lock is free at once.

#include "panel/ProcessLockFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <QCoreApplication>
#include <QFile>
#include <QLockFile>
#include <QSysInfo>
#include <ctime>

#include "support/TempDir.h"

namespace pokopon {
namespace {

using testing::TempDir;

// Each test builds its own folder and a lock path in it, then lets ProcessLockFile and QLockFile
// objects compete for that path. Live holders are objects in the test's own process, so the
// holder's id is expected to be this process's. Dead holders are forked children:
// lockInADyingChild runs the taking code there and waits for the end before the test tries the
// lock itself.
class ProcessLockFileTest : public ::testing::Test {
  protected:
    // Must stay declared before path, whose initializer reads it: members are initialized in the
    // order of declaration.
    TempDir folder;
    QString path = QString::fromStdString(folder.str()) + QStringLiteral("/pokopon-x.lock");

    // A child process that takes the lock with `take` and ends without a word, its file left.
    template <typename Take>
    void lockInADyingChild(Take take) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) ::_exit(take() ? 0 : 1);  // no destructors: nothing is tidied away
        int status = 0;
        // Waiting also reaps the child. Until then its process id would still exist, and the
        // holder could pass for a live one.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        ASSERT_TRUE(QFile::exists(path));
    }
};

TEST_F(ProcessLockFileTest, HeldUntilLetGoAndNamesItsHolder) {
    {
        ProcessLockFile first(path);
        ASSERT_EQ(first.tryLock(), ProcessLockFile::Outcome::taken);
        EXPECT_EQ(first.tryLock(), ProcessLockFile::Outcome::taken);
        // A second object in the same process is refused, while the holder itself may ask again:
        // the lock belongs to the object, not to the process.
        ProcessLockFile second(path);
        EXPECT_EQ(second.tryLock(), ProcessLockFile::Outcome::heldByAnother);
        qint64 pid = 0;
        QString host;
        ASSERT_TRUE(second.holder(&pid, &host));
        EXPECT_EQ(pid, QCoreApplication::applicationPid());
        EXPECT_EQ(host, QSysInfo::machineHostName());
    }
    // Nothing unlocks explicitly; the end of the block above destroyed the holder, and that alone
    // must free the path.
    ProcessLockFile next(path);
    EXPECT_EQ(next.tryLock(), ProcessLockFile::Outcome::taken);
}

TEST_F(ProcessLockFileTest, QtsLockFileSeesThisLockHeldHoweverOld) {
    ProcessLockFile ours(path);
    ASSERT_EQ(ours.tryLock(), ProcessLockFile::Outcome::taken);
    const QByteArray name = QFile::encodeName(path);
    // Sets both access and modification time 3600 s back, far past the 30000 ms limit tried below.
    // With a limit of 0, QLockFile does not judge by age at all.
    const utimbuf anHourAgo{::time(nullptr) - 3600, ::time(nullptr) - 3600};
    ASSERT_EQ(::utime(name.constData(), &anHourAgo), 0);
    for (const int staleMs : {0, 30000}) {
        SCOPED_TRACE(staleMs);
        QLockFile theirs(path);
        theirs.setStaleLockTime(staleMs);
        EXPECT_FALSE(theirs.tryLock(0));
        EXPECT_EQ(theirs.error(), QLockFile::LockFailedError);
        qint64 pid = 0;
        QString host;
        QString app;
        ASSERT_TRUE(theirs.getLockInfo(&pid, &host, &app));
        EXPECT_EQ(pid, QCoreApplication::applicationPid());
    }
}

TEST_F(ProcessLockFileTest, ThisLockSeesQtsLockFileHeld) {
    QLockFile theirs(path);
    ASSERT_TRUE(theirs.tryLock(0));
    ProcessLockFile ours(path);
    EXPECT_EQ(ours.tryLock(), ProcessLockFile::Outcome::heldByAnother);
    qint64 pid = 0;
    QString host;
    // An object that was refused the lock can still name the holder, here from what QLockFile
    // wrote.
    ASSERT_TRUE(ours.holder(&pid, &host));
    EXPECT_EQ(pid, QCoreApplication::applicationPid());
}

TEST_F(ProcessLockFileTest, ADeadHoldersLockIsTakenAtOnceWhoeverTookIt) {
    lockInADyingChild(
        [this] { return ProcessLockFile(path).tryLock() == ProcessLockFile::Outcome::taken; });
    ProcessLockFile ours(path);
    EXPECT_EQ(ours.tryLock(), ProcessLockFile::Outcome::taken);
    qint64 pid = 0;
    QString host;
    ASSERT_TRUE(ours.holder(&pid, &host));
    EXPECT_EQ(pid, QCoreApplication::applicationPid()) << "the dead holder's lines are replaced";
}

TEST_F(ProcessLockFileTest, ADeadQtLockFileHoldersLockIsTakenAtOnce) {
    // On success the child ends inside this lambda; the helper's own exit is reached only on
    // failure and then reports status 1.
    lockInADyingChild([this] {
        QLockFile theirs(path);
        const bool taken = theirs.tryLock(0);
        if (taken) ::_exit(0);  // before its destructor removes the file
        return false;
    });
    ProcessLockFile ours(path);
    EXPECT_EQ(ours.tryLock(), ProcessLockFile::Outcome::taken);
    QLockFile theirs(path);
    theirs.setStaleLockTime(0);
    EXPECT_FALSE(theirs.tryLock(0)) << "and then held against QLockFile too";
}

TEST_F(ProcessLockFileTest, AnEarlierHoldersLongerLinesAreCutOff) {
    {
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        // Leaves 11 + 5000 + 6 = 5017 bytes in three lines. A new holder that only wrote over the
        // start would leave a run of x behind. The block closes the file first, so all of it is on
        // disk before the lock is tried.
        earlier.write("4000000000\n" + QByteArray(5000, 'x') + "\nhost\n");
    }
    ProcessLockFile ours(path);
    ASSERT_EQ(ours.tryLock(), ProcessLockFile::Outcome::taken);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_FALSE(text.contains("xxx"));
    EXPECT_EQ(text.count('\n'), 5);
    EXPECT_TRUE(text.startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
}

TEST_F(ProcessLockFileTest, NoFileNoLockAndNoHolder) {
    // The parent folders do not exist, so no lock file can be created; that must be told apart
    // from a lock held by another.
    ProcessLockFile nowhere(QString::fromStdString(folder.str()) +
                            QStringLiteral("/no/such/x.lock"));
    EXPECT_EQ(nowhere.tryLock(), ProcessLockFile::Outcome::cannotLock);
    qint64 pid = 0;
    QString host;
    EXPECT_FALSE(nowhere.holder(&pid, &host));
}

}  // namespace
}  // namespace pokopon
