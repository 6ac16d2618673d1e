#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

namespace pokopon {

// One player per settings file. The first start holds a lock and listens on a local socket,
// both in the user's runtime folder and named after a hash of the settings file's path; a
// later start with the same settings file finds the lock held, asks the running player
// through the socket to show itself, and should then end without touching anything.
//
// A lock left by a player that died (killed, power lost) is taken over at once; a running
// player's lock is never taken over, however old it is.
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    // runtimeFolder empty: the user's runtime folder (QStandardPaths::RuntimeLocation).
    explicit SingleInstance(const QString& settingsFile, QString runtimeFolder = {},
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process may run as the player (it now listens for later starts, or
    // the lock could not be made at all, which must not keep a child from its music).
    // False when another player with the same settings file runs; it has been asked to show
    // itself.
    bool claim();

    const QString& lockPath() const { return lockPath_; }
    const QString& socketPath() const { return socketPath_; }

  signals:
    // A later start asked this player to come to the front.
    void showRequested();

  private:
    void askRunningPlayerToShow();
    void acceptConnection();

    QString lockPath_;
    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};

}  // namespace pokopon
