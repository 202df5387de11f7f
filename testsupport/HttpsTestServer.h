// A loopback HTTPS server for transfer tests: 127.0.0.1 on a free port, served by one thread that all
// servers share and that runs until the process ends (so the TLS library's per-thread state of that
// thread is never cut off half-freed at exit), with the test certificates of testdata/inet/. It answers requests
// of any method from a table of fixed replies by target (anything else: 404), once a content the request
// announces (Content-Length) has arrived, sends no body to a HEAD request, keeps what it received and can stall
// after a reply's last piece. Test code only.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

class QObject;

namespace testsupport {

class HttpsTestServer {
 public:
  struct Reply {
    QByteArray head;           // status line and headers, without the blank line that ends them
    QList<QByteArray> pieces;  // the body as written, one piece after another
    bool stall = false;        // keep the connection open after the last piece, sending nothing

    static Reply Ok(const QByteArray& body);  // 200 with Content-Length
    // 200 with chunked transfer coding and no length, one chunk per piece.
    static Reply Chunked(const QList<QByteArray>& chunks);
    // 200 announcing `length` bytes, then silence.
    static Reply StallAfterHeaders(int length);
    static Reply Status(int code, const QByteArray& reason, const QByteArray& headers = {});
  };

  // Serves with the certificate and key (PEM files below testdata/inet/).
  explicit HttpsTestServer(const QString& certificate = QStringLiteral("server.pem"),
                           const QString& key = QStringLiteral("server.key"));
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;
  ~HttpsTestServer();

  // `target` is the request's path with its query ("/a/b?x=1").
  void Route(const QByteArray& target, const Reply& reply);
  // "https://127.0.0.1:<port>" followed by `target`.
  [[nodiscard]] QString Url(const QString& target) const;
  [[nodiscard]] QString Origin() const;  // "https://127.0.0.1:<port>"
  [[nodiscard]] int Port() const { return port_; }
  // Requests whose head arrived completely.
  [[nodiscard]] int Requests() const { return requests_.load(); }
  struct Received {
    QByteArray method, target, head, body;
  };
  // The requests answered, in order.
  [[nodiscard]] QList<Received> ReceivedRequests() const;

  // The test CA that signed both certificates, and a CA that signed none of them.
  [[nodiscard]] static QString CAFile();
  [[nodiscard]] static QString UnknownCAFile();

 private:
  QObject* context_ = nullptr;  // lives in the server thread; parent of the server and its sockets
  int port_ = 0;
  std::atomic<int> requests_{0};
  mutable std::mutex routes_mutex_;
  QHash<QByteArray, Reply> routes_;
  QList<Received> received_;  // guarded by routes_mutex_
};

// Sets up a process for transfers to the loopback server: no proxy for it, and a Qt application
// object (made once, when there is none) for the events that transfer threads hand to the main thread.
void PrepareLoopbackTransfers();
// Runs the main thread's events until `done` holds; false when a generous limit (10 s) passed first.
bool ProcessEventsUntil(const std::function<bool()>& done);

}  // namespace testsupport
