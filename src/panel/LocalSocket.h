#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace pokopon {

// A Unix stream socket at a path, with Qt Core's QSocketNotifier on the listening side and
// plain calls with a deadline on the asking side: a few lines between two starts of the
// player do not need Qt Network and the libraries it loads.

// Listens on the thread that calls listen(); each line a client sends is handed to the
// answer function, and what it returns is sent back on the same connection.
class LocalSocketListener : public QObject {
  public:
    // Receives a line without its "\n"; returns the reply, "\n" included.
    using Answer = std::function<QByteArray(const QByteArray& line)>;

    explicit LocalSocketListener(Answer answer, QObject* parent = nullptr);
    ~LocalSocketListener() override;

    // Replaces whatever file stands at path (the caller has made sure it is its own), makes
    // a socket there only this user may reach and listens. On failure says why in *error.
    bool listen(const QString& path, QString* error);
    // Stops listening and drops every connection; the socket file is removed.
    void close();

  private:
    struct Connection;
    void acceptAll();
    void readFrom(Connection* connection);
    void drop(Connection* connection);

    Answer answer_;
    int fd_ = -1;
    QByteArray path_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<std::unique_ptr<Connection>> connections_;
};

// Connects to a listener at path, sends request and reads until the reply contains
// expected, the other side hangs up or the deadline passes.
enum class LocalExchange {
    answered,    // the expected reply came
    nobody,      // nothing listens at path (yet)
    noAnswer,    // connected, but no expected reply before a hang-up or the deadline
};
LocalExchange exchangeOverLocalSocket(const QString& path, const QByteArray& request,
                                      const QByteArray& expected, QDeadlineTimer deadline);

// Whether path fits a Unix socket address.
bool fitsLocalSocketAddress(const QString& path);

}  // namespace pokopon
