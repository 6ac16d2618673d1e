#include "panel/ProcessLockFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSysInfo>
#include <cerrno>
#include <utility>

namespace pokopon {

namespace {

// The program's file name as QLockFile names a process: from /proc, so that a QLockFile
// that compares it with the running process's finds them the same.
QByteArray programName() {
    char target[4096];
    const ssize_t n = ::readlink("/proc/self/exe", target, sizeof target - 1);
    if (n <= 0) return {};
    QByteArray path(target, static_cast<int>(n));
    static const QByteArray deleted(" (deleted)");
    if (path.endsWith(deleted)) path.chop(deleted.size());
    return QFileInfo(QFile::decodeName(path)).fileName().toUtf8();
}

QByteArray holderLines() {
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n' + programName() + '\n' +
           QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' +
           QSysInfo::bootUniqueId() + '\n';
}

}  // namespace

ProcessLockFile::ProcessLockFile(QString path) : path_(std::move(path)) {}

ProcessLockFile::~ProcessLockFile() {
    // The file stays: removing it could let two later starts lock two different files.
    if (fd_ >= 0) ::close(fd_);
}

ProcessLockFile::Outcome ProcessLockFile::tryLock() {
    if (fd_ >= 0) return Outcome::taken;
    const QByteArray name = QFile::encodeName(path_);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return Outcome::cannotLock;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? Outcome::heldByAnother : Outcome::cannotLock;
    }
    fd_ = fd;
    // Written over the last holder's lines, and cut short only when those were longer: a
    // truncation waits for the file system's journal, which a busy disk held up for over
    // 10 ms. A failed write leaves the lock held; only a stuck holder's take-over needs the
    // lines.
    const QByteArray lines = holderLines();
    struct stat before {};
    const bool sized = ::fstat(fd_, &before) == 0;
    const ssize_t written = ::pwrite(fd_, lines.constData(), static_cast<size_t>(lines.size()), 0);
    if (written == lines.size() && (!sized || before.st_size > lines.size())) {
        [[maybe_unused]] const int cut = ::ftruncate(fd_, lines.size());
    }
    return Outcome::taken;
}

bool ProcessLockFile::holder(qint64* pid, QString* host) const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> lines = file.read(4096).split('\n');
    if (lines.size() < 3) return false;
    bool ok = false;
    const qint64 named = lines[0].toLongLong(&ok);
    if (!ok || named <= 0) return false;
    *pid = named;
    *host = QString::fromUtf8(lines[2]);
    return true;
}

}  // namespace pokopon
