#include "panel/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>

#include <memory>

#include "base/ProcessEnd.h"

namespace pokopon {

namespace {

constexpr const char kShowRequest[] = "show";
constexpr const char kShownAnswer[] = "shown\n";
constexpr int kRetryMs = 50;

// Short enough that a deep runtime folder still fits a Unix socket path (about 108 bytes).
QString nameFor(const QString& settingsFile) {
    const QByteArray digest = QCryptographicHash::hash(QDir::cleanPath(settingsFile).toUtf8(),
                                                       QCryptographicHash::Sha256);
    return QStringLiteral("pokopon-") + QString::fromLatin1(digest.toHex().left(16));
}

}  // namespace

SingleInstance::SingleInstance(const QString& settingsFile, QString runtimeFolder, Log* log,
                               QObject* parent)
    : QObject(parent),
      log_(log),
      server_([this](const QByteArray& line) {
          if (line != kShowRequest) return QByteArray();
          // Shown first, answered after: the answer says the window came forward.
          emit showRequested();
          return QByteArray(kShownAnswer);
      }) {
    if (runtimeFolder.isEmpty()) {
        runtimeFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    }
    if (runtimeFolder.isEmpty()) return;
    const QString base = runtimeFolder + QLatin1Char('/') + nameFor(settingsFile);
    lockPath_ = base + QStringLiteral(".lock");
    socketPath_ = base + QStringLiteral(".socket");
}

SingleInstance::~SingleInstance() {
    close();
}

void SingleInstance::close() {
    server_.close();
}

void SingleInstance::log(const QString& text) const {
    if (log_) log_->line(text.toStdString());
}

bool SingleInstance::claim(Answering answering) {
    if (lockPath_.isEmpty()) return true;
    // A lock held for as long as its holder runs, however old: a dead holder's is free.
    lock_ = std::make_unique<ProcessLockFile>(lockPath_);
    switch (lock_->tryLock()) {
        case ProcessLockFile::Outcome::taken:
            holdsLock_ = true;
            if (answering == Answering::atOnce) listen();
            return true;
        case ProcessLockFile::Outcome::cannotLock:
            return true;
        case ProcessLockFile::Outcome::heldByAnother:
            break;
    }
    if (askRunningPlayerToShow()) {
        log(
            QStringLiteral("another player with this settings file is running: it was asked to "
                           "show itself"));
        return false;
    }
    if (!takeOverFromStuckPlayer()) {
        log(QStringLiteral("the unanswering player could not be ended; starting beside it"));
    }
    return true;
}

void SingleInstance::listen() {
    if (!holdsLock_ || listened_) return;
    listened_ = true;
    // A socket file left by a killed player stands in the way; the lock says it is ours to
    // replace.
    QString error;
    if (!server_.listen(socketPath_, &error)) {
        log(QStringLiteral("cannot listen for a second start on ") + socketPath_ +
            QStringLiteral(": ") + error +
            QStringLiteral("; a second start will take this player for a stuck one"));
    }
}

bool SingleInstance::askRunningPlayerToShow() {
    // A later start may come while the first is between taking the lock and listening, so
    // connecting is tried again until the deadline too.
    QDeadlineTimer deadline(kAnswerPatienceMs);
    while (!deadline.hasExpired()) {
        switch (exchangeOverLocalSocket(socketPath_, QByteArray(kShowRequest) + '\n',
                                        kShownAnswer, deadline)) {
            case LocalExchange::answered:
                return true;
            case LocalExchange::nobody:
            case LocalExchange::noAnswer:
                if (!deadline.hasExpired()) QThread::msleep(kRetryMs);
                break;
        }
    }
    return false;
}

bool SingleInstance::takeOverFromStuckPlayer() {
    qint64 pid = 0;
    QString host;
    const bool known = lock_->holder(&pid, &host);
    QString text = QStringLiteral("the running player did not answer within %1 s")
                       .arg(kAnswerPatienceMs / 1000);
    // Only a process of this machine: the lock file lies in this user's runtime folder, so
    // the process it names is this user's player for this settings file.
    const bool ours = known && pid > 0 && host == QSysInfo::machineHostName();
    if (ours) text += QStringLiteral("; ending it (process %1) and starting afresh").arg(pid);
    log(text);
    if (!ours) return false;

    auto waitForItsEnd = [this](int ms) {
        QDeadlineTimer deadline(ms);
        do {
            // Succeeds once no process holds the lock any more.
            if (lock_->tryLock() == ProcessLockFile::Outcome::taken) return true;
            QThread::msleep(kRetryMs);
        } while (!deadline.hasExpired());
        return false;
    };
    askProcessToEnd(pid);
    bool taken = waitForItsEnd(kEndPatienceMs);
    if (!taken) {
        forceProcessToEnd(pid);
        taken = waitForItsEnd(kEndPatienceMs);
    }
    if (taken) {
        holdsLock_ = true;
        listen();
    }
    return taken;
}

}  // namespace pokopon
