/*
 * Exchanges short lines over a Unix stream socket. The listener accepts clients through a socket
 * notifier, gives each one a buffer and a notifier of its own, passes every complete line to the
 * answer callback and sends back what it returns. The client function connects, sends one request
 * and waits for an expected text until its deadline. Every socket is non-blocking: the listener
 * returns to the event loop when nothing is left to read, while the client and sendAll wait in
 * poll.
 */
#include "panel/LocalSocket.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QSocketNotifier>
#include <algorithm>
#include <cstring>

namespace pokopon {

namespace {

// A request or a reply is one short line; a peer that sends more without a line's end is
// not one of ours.
constexpr qsizetype kLongestLine = 4096;

// Fails on an empty path and on one that leaves no room for the closing zero byte: with Linux's
// 108-byte sun_path, 107 bytes fit and 108 do not.
bool addressFor(const QByteArray& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof address->sun_path) {
        return false;
    }
    std::memcpy(address->sun_path, path.constData(), static_cast<size_t>(path.size()));
    return true;
}

QString lastError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Keeps the wait within poll's int and never negative, which poll would take as no time limit: 250
// ms left gives 250, 90 s left gives 60000.
int remainingMs(const QDeadlineTimer& deadline) {
    return static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, 60'000));
}

// Sends all of data before the deadline; false on a hang-up or at the deadline.
bool sendAll(int fd, const QByteArray& data, const QDeadlineTimer& deadline) {
    qsizetype sent = 0;
    while (sent < data.size()) {
        // Without MSG_NOSIGNAL, writing to a peer that has hung up would raise SIGPIPE, which ends
        // the process by default; this way send just fails.
        const ssize_t n = ::send(fd, data.constData() + sent, static_cast<size_t>(data.size() - sent),
                                 MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd waitFor{fd, POLLOUT, 0};
            if (deadline.hasExpired() || ::poll(&waitFor, 1, remainingMs(deadline)) == 0) {
                return false;
            }
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace

// Measures the encoded file name, so a character that takes three bytes counts as three.
bool fitsLocalSocketAddress(const QString& path) {
    sockaddr_un address;
    return addressFor(QFile::encodeName(path), &address);
}

struct LocalSocketListener::Connection {
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QByteArray received;
};

LocalSocketListener::LocalSocketListener(Answer answer, QObject* parent)
    : QObject(parent), answer_(std::move(answer)) {}

LocalSocketListener::~LocalSocketListener() {
    close();
}

bool LocalSocketListener::listen(const QString& path, QString* error) {
    close();
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address;
    if (!addressFor(name, &address)) {
        *error = QStringLiteral("the path is too long for a local socket");
        return false;
    }
    ::unlink(name.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = lastError();
        return false;
    }
    // Nobody can connect between the bind and the listen, so the file is this user's alone
    // before anyone may reach it (as the folder it lies in is).
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(name.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 8) != 0) {
        *error = lastError();
        ::close(fd);
        ::unlink(name.constData());
        return false;
    }
    // Members are set only after every step has succeeded; after a failure fd_ is still -1 and
    // close has nothing to undo.
    fd_ = fd;
    path_ = name;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &LocalSocketListener::acceptAll);
    return true;
}

// Each drop removes one connection, so the loop ends. A repeated call does nothing, and the socket
// file is removed only if this object was listening on it.
void LocalSocketListener::close() {
    while (!connections_.empty()) drop(connections_.back().get());
    // The notifier goes before its descriptor is closed, since it must not watch a closed one.
    notifier_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(path_.constData());
    }
}

void LocalSocketListener::acceptAll() {
    for (;;) {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // none waiting, or out of descriptors: the notifier tries again
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        // The vector may move its unique_ptrs as it grows, but the Connection itself stays put, so
        // the lambda's pointer holds until drop.
        Connection* raw = connection.get();
        connect(connection->notifier, &QSocketNotifier::activated, this,
                [this, raw] { readFrom(raw); });
        connections_.push_back(std::move(connection));
    }
}

// Empties the socket first and answers afterwards, so lines sent just before a hang-up are still
// handled. The connection may be gone when this returns.
void LocalSocketListener::readFrom(Connection* connection) {
    char buffer[512];
    bool hungUp = false;
    for (;;) {
        const ssize_t n = ::recv(connection->fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            connection->received.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        hungUp = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    qsizetype end;
    // One read can bring several lines or part of one: from "a\nb\nc", a and b are answered now
    // and c waits for the rest of its line.
    while ((end = connection->received.indexOf('\n')) >= 0) {
        const QByteArray line = connection->received.left(end);
        connection->received.remove(0, end + 1);
        const QByteArray reply = answer_(line);
        // The answer may have closed the listener, and with it this connection.
        const bool alive = std::any_of(connections_.begin(), connections_.end(),
                                       [connection](const auto& c) { return c.get() == connection; });
        if (!alive) return;
        if (!reply.isEmpty()) {
            // Sending blocks this thread, so a client that does not read its reply holds it up for
            // about 100 ms at most.
            sendAll(connection->fd, reply, QDeadlineTimer(100));
        }
    }
    // Complete lines are already taken out, so the limit applies to the unfinished rest alone.
    if (hungUp || connection->received.size() > kLongestLine) drop(connection);
}

void LocalSocketListener::drop(Connection* connection) {
    const auto found = std::find_if(connections_.begin(), connections_.end(),
                                    [connection](const auto& c) { return c.get() == connection; });
    if (found == connections_.end()) return;
    // Possibly inside this notifier's own signal: it goes once control is back in the loop.
    connection->notifier->setEnabled(false);
    connection->notifier->deleteLater();
    ::close(connection->fd);
    // Frees the Connection; the caller's pointer is dangling from here on.
    connections_.erase(found);
}

// Blocks the caller until the deadline at the latest. The result is nobody if no connection was
// made, and noAnswer if one was but the expected text did not come.
LocalExchange exchangeOverLocalSocket(const QString& path, const QByteArray& request,
                                      const QByteArray& expected, QDeadlineTimer deadline) {
    sockaddr_un address;
    if (!addressFor(QFile::encodeName(path), &address)) return LocalExchange::nobody;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return LocalExchange::nobody;
    // A Unix socket connects at once or not at all (no file, nobody listening, a full queue).
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return LocalExchange::nobody;
    }
    LocalExchange result = LocalExchange::noAnswer;
    if (sendAll(fd, request, deadline)) {
        QByteArray answer;
        char buffer[512];
        // Searches everything received so far, so a text split over two reads, "sho" then "wn", is
        // still found.
        while (!answer.contains(expected)) {
            pollfd waitFor{fd, POLLIN, 0};
            const int ready = ::poll(&waitFor, 1, remainingMs(deadline));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            // The size is tested before appending, so the answer can grow to 4096 + 512 = 4608
            // bytes before the loop gives up.
            if (n <= 0 || answer.size() > kLongestLine) break;
            answer.append(buffer, n);
        }
        if (answer.contains(expected)) result = LocalExchange::answered;
    }
    ::close(fd);
    return result;
}

}  // namespace pokopon
