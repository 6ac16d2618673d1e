/*
 * Writes the bytes to a temporary file, sets its owner and mode, flushes it and renames it over
 * the target. Up to the rename, a failed step removes the temporary file and is reported with its
 * errno. The target's name is touched only by the rename.
 */
#include "base/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace pokopon {

namespace {

// The value is octal: for "Umask:" followed by a tab and 0022, stoul skips the tab and gives 022.
// That is also the fallback when the line is not found.
mode_t currentUmask() {
    // Reading the mask through umask() would briefly change it for every thread.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 022;
}

// Returns 0, or the errno of what failed.
int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // write() may take only part of the bytes; the loop goes on with the rest.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int setOwnerAndMode(int fd, const ReplaceOptions& options) {
    if (const struct stat* old = options.old) {
        if (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) {
            // Only works with the right to do so; a file we now own is still usable.
            [[maybe_unused]] int ignored = ::fchown(fd, old->st_uid, old->st_gid);
        }
        // Set after the owner, because changing the owner can clear the set-user-ID and
        // set-group-ID bits. The mask drops the file type bits from st_mode.
        return ::fchmod(fd, old->st_mode & 07777) != 0 ? errno : 0;
    }
    // mkostemp() makes the file with mode 0600, so ownerOnly needs no change. Otherwise a umask of
    // 022 gives 0644.
    if (!options.ownerOnly && ::fchmod(fd, 0666 & ~currentUmask()) != 0) return errno;
    return 0;
}

// Makes the rename itself durable; the file is already in place if this fails.
void syncFolderOf(const std::string& path) {
    // "a.txt" gives ".", "/a.txt" gives "/", and "/x/a.txt" gives "/x".
    const std::size_t slash = path.rfind('/');
    const std::string dir =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace

ReplaceFailure replaceFileAtomically(const std::string& path, std::string_view bytes,
                                     const ReplaceOptions& options) {
    using Step = ReplaceFailure::Step;
    ReplaceFailure result;
    std::string temp = options.tempTemplate.empty() ? path + ".tmp-XXXXXX" : options.tempTemplate;
    // Fills in the X's inside temp itself, which from here on holds the file's real name.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        result.step = Step::MakeTemp;
        result.error = errno;
        return result;
    }
    result.tempPath = temp;
    auto fail = [&](Step step, int error) {
        ::unlink(temp.c_str());
        result.step = step;
        result.error = error;
        return result;
    };

    int error = writeAll(fd, bytes);
    if (error == 0) error = setOwnerAndMode(fd, options);
    // Flushed before the rename, so that a crash cannot leave the target's name on content that
    // never reached the disk.
    if (error == 0 && options.durable && ::fsync(fd) != 0) error = errno;
    if (error != 0) {
        ::close(fd);
        return fail(Step::WriteTemp, error);
    }
    // close() can report a write error that was held back until now, so it is checked while the
    // old file is still in place.
    if (::close(fd) != 0) return fail(Step::WriteTemp, errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail(Step::PutInPlace, errno);
    if (options.durable) syncFolderOf(path);
    return result;
}

}  // namespace pokopon
