#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "core/Log.h"
#include "panel/LocalSocket.h"
#include "panel/ProcessLockFile.h"

namespace pokopon {

// One player per settings file. The first start holds a lock and listens on a local socket,
// both in the user's runtime folder and named after a hash of the settings file's path; a
// later start with the same settings file finds the lock held, asks the running player
// through the socket to show itself and waits for its answer, "shown".
//
// With the answer, the later start should end without touching anything. Without one within
// kAnswerPatienceMs the running player is stuck (stopped, or hung in a read): the lock is this
// user's for this settings file, so the process it names is ours to end. It is asked to end,
// made to end a second later if need be, and the later start takes its place, so that a
// family is never left without a player.
//
// A lock left by a player that died (killed, power lost) is taken over at once; a running
// player that answers is never taken over, however old its lock is.
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    static constexpr int kAnswerPatienceMs = 5000;
    static constexpr int kEndPatienceMs = 1000;

    // runtimeFolder empty: the user's runtime folder (QStandardPaths::RuntimeLocation).
    // The log hears of a failed listen and of each hand-over.
    explicit SingleInstance(const QString& settingsFile, QString runtimeFolder = {},
                            Log* log = nullptr, QObject* parent = nullptr);
    ~SingleInstance() override;

    // When a player that holds the lock starts answering later starts: at once, or when its
    // owner calls listen() (once the window is on the screen; a later start keeps trying to
    // reach it for kAnswerPatienceMs meanwhile).
    enum class Answering { atOnce, fromListen };

    // True when this process may run as the player (it holds the lock and answers later
    // starts as `answering` says, or the lock could not be made at all, which must not keep
    // a child from its music). False when another player with the same settings file runs
    // and answered that it has shown itself.
    bool claim(Answering answering = Answering::atOnce);

    // Starts answering later starts, after claim(Answering::fromListen); once is enough.
    // Does nothing without the lock.
    void listen();

    // Stops answering later starts; on the way out, so that none is told "shown" by a
    // player that is ending.
    void close();

    const QString& lockPath() const { return lockPath_; }
    const QString& socketPath() const { return socketPath_; }

  signals:
    // A later start asked this player to come to the front. Handled before the answer goes.
    void showRequested();

  private:
    bool askRunningPlayerToShow();
    bool takeOverFromStuckPlayer();
    void log(const QString& text) const;

    QString lockPath_;
    QString socketPath_;
    Log* log_;
    std::unique_ptr<ProcessLockFile> lock_;
    bool holdsLock_ = false;
    bool listened_ = false;
    LocalSocketListener server_;
};

}  // namespace pokopon
