#pragma once

#include <QString>

namespace pokopon {

// A lock that a process holds for as long as it runs: flock() on a file, which the system
// lets go of when the holder ends, however it ends, so a dead holder's lock is free at once.
// The file names its holder in the lines Qt's QLockFile writes (process id, program name,
// host name, machine id, boot id), so that a QLockFile on the same path sees a live holder
// and the other way round.
//
// Unlike QLockFile it does not sync the file to the disk: the lock lives in the kernel, and
// the lines only name the holder to a later start while it runs. On a runtime folder that
// lies on a disk, that sync made the window's start wait for the disk (tens of ms while the
// machine was writing).
class ProcessLockFile {
  public:
    enum class Outcome { taken, heldByAnother, cannotLock };

    explicit ProcessLockFile(QString path);
    ~ProcessLockFile();
    ProcessLockFile(const ProcessLockFile&) = delete;
    ProcessLockFile& operator=(const ProcessLockFile&) = delete;

    // Takes the lock without waiting; taken again if this object holds it already.
    // cannotLock: the file cannot be made or the file system has no such locks.
    Outcome tryLock();

    // The process id and host name the file names, whoever holds it; false when it names
    // none (no file, or not in the holder's lines).
    bool holder(qint64* pid, QString* host) const;

  private:
    QString path_;
    int fd_ = -1;
};

}  // namespace pokopon
