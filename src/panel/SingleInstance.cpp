#include "panel/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace pokopon {

namespace {

constexpr const char kShowRequest[] = "show\n";
// A later start may come while the first is between taking the lock and listening.
constexpr int kConnectPatienceMs = 2000;
constexpr int kConnectRetryMs = 50;

// Short enough that a deep runtime folder still fits a Unix socket path (about 108 bytes).
QString nameFor(const QString& settingsFile) {
    const QByteArray digest = QCryptographicHash::hash(QDir::cleanPath(settingsFile).toUtf8(),
                                                       QCryptographicHash::Sha256);
    return QStringLiteral("pokopon-") + QString::fromLatin1(digest.toHex().left(16));
}

}  // namespace

SingleInstance::SingleInstance(const QString& settingsFile, QString runtimeFolder, QObject* parent)
    : QObject(parent) {
    if (runtimeFolder.isEmpty()) {
        runtimeFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    }
    if (runtimeFolder.isEmpty()) return;
    const QString base = runtimeFolder + QLatin1Char('/') + nameFor(settingsFile);
    lockPath_ = base + QStringLiteral(".lock");
    socketPath_ = base + QStringLiteral(".socket");
}

SingleInstance::~SingleInstance() {
    server_.close();
}

bool SingleInstance::claim() {
    if (lockPath_.isEmpty()) return true;
    lock_ = std::make_unique<QLockFile>(lockPath_);
    // Qt's default counts a lock older than 30 s as stale. Where the file system gives Qt no
    // flock() to tell a live holder from a dead one, that would hand the lock of a player that
    // has simply run that long to the next start. A dead holder's lock is still taken over.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        // A socket file left by a killed player would make listen() fail; the lock says it
        // is ours to replace.
        QLocalServer::removeServer(socketPath_);
        connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        server_.listen(socketPath_);
        return true;
    }
    if (lock_->error() != QLockFile::LockFailedError) return true;
    askRunningPlayerToShow();
    return false;
}

void SingleInstance::askRunningPlayerToShow() {
    QDeadlineTimer deadline(kConnectPatienceMs);
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(kConnectRetryMs)) {
            socket.write(kShowRequest);
            socket.waitForBytesWritten(kConnectPatienceMs);
            socket.disconnectFromServer();
            return;
        }
        if (deadline.hasExpired()) return;
        QThread::msleep(kConnectRetryMs);
    }
}

void SingleInstance::acceptConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->readAll().contains("show")) emit showRequested();
        });
    }
}

}  // namespace pokopon
