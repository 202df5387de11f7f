/*
 * Runs an HTTPS server inside the test process. The constructor builds the listener in the shared
 * server thread and waits until its port is known; after that a handler in that thread gathers a
 * request, looks up its target and writes the reply. Tests call Route and ReceivedRequests from
 * their own thread, so the route table and the record of requests share one mutex. The destructor
 * takes the listener and its sockets down in the server thread too.
 */
#include "testsupport/HttpsTestServer.h"

#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QThread>

#include "testsupport/TestSupport.h"

namespace testsupport {

namespace {

QByteArray ReadPem(const QString& name) {
  QFile file(TestDataPath(QStringLiteral("inet/") + name));
  if (!file.open(QIODevice::ReadOnly)) qFatal("test certificate missing");
  return file.readAll();
}

// Started on first use and never stopped.
QThread& ServerThread() {
  static QThread* thread = [] {
    auto* t = new QThread;
    t->setObjectName(QStringLiteral("HttpsTestServer"));
    t->start();
    return t;
  }();
  return *thread;
}

}  // namespace

HttpsTestServer::Reply HttpsTestServer::Reply::Ok(const QByteArray& body) {
  Reply reply;
  reply.head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size());
  reply.pieces = {body};
  return reply;
}

HttpsTestServer::Reply HttpsTestServer::Reply::Chunked(const QList<QByteArray>& chunks) {
  Reply reply;
  reply.head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked";
  for (const QByteArray& chunk : chunks) {
    // The size line is hexadecimal: a chunk of 26 bytes goes out as "1a", a line break, the bytes
    // and another line break. Chunks must not be empty, because a size of 0 ends the body for the
    // client.
    reply.pieces.append(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
  }
  reply.pieces.append("0\r\n\r\n");
  return reply;
}

HttpsTestServer::Reply HttpsTestServer::Reply::StallAfterHeaders(int length) {
  Reply reply;
  reply.head = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(length);
  reply.stall = true;
  return reply;
}

HttpsTestServer::Reply HttpsTestServer::Reply::Status(int code, const QByteArray& reason, const QByteArray& headers) {
  Reply reply;
  reply.head = "HTTP/1.1 " + QByteArray::number(code) + ' ' + reason + "\r\nContent-Length: 0";
  if (!headers.isEmpty()) reply.head += "\r\n" + headers;
  return reply;
}

HttpsTestServer::HttpsTestServer(const QString& certificate, const QString& key) {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.setLocalCertificate(QSslCertificate(ReadPem(certificate), QSsl::Pem));
  config.setPrivateKey(QSslKey(ReadPem(key), QSsl::Rsa, QSsl::Pem));
  config.setPeerVerifyMode(QSslSocket::VerifyNone);

  context_ = new QObject;
  context_->moveToThread(&ServerThread());
  // The listener must be created in the thread of its parent context_, so this part runs there.
  // Blocking until it is done makes port_ ready for the check below, but it would deadlock if the
  // constructor ran in the server thread itself.
  QMetaObject::invokeMethod(
      context_,
      [this, config] {
        auto* server = new QSslServer(context_);
        server->setSslConfiguration(config);
        QObject::connect(server, &QTcpServer::pendingConnectionAvailable, context_, [this, server] {
          while (auto* socket = qobject_cast<QSslSocket*>(server->nextPendingConnection())) {
            socket->setParent(context_);
            auto request = std::make_shared<QByteArray>();
            auto answered = std::make_shared<bool>(false);
            // A request may arrive in several parts, so the bytes gathered so far and the answered
            // flag are shared pointers that the handler keeps for this connection.
            QObject::connect(socket, &QSslSocket::readyRead, context_, [this, socket, request, answered] {
              if (*answered) return;  // one request per connection
              request->append(socket->readAll());
              const qsizetype head_end = request->indexOf("\r\n\r\n");
              if (head_end < 0) return;
              const QByteArray head = request->left(head_end);
              qsizetype length = 0;
              for (const QByteArray& line : head.split('\n')) {
                if (line.trimmed().toLower().startsWith("content-length:"))
                  length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
              }
              // The 4 is the length of the blank-line marker after the head: with a head of 60
              // bytes and Content-Length 5 the handler waits for 69 bytes. Without that header
              // length stays 0 and the head alone is enough.
              if (request->size() < head_end + 4 + length) return;  // the content is still coming
              const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
              const QByteArray method = words.value(0);
              const QByteArray target = words.size() > 1 ? words[1] : QByteArray();
              ++requests_;
              Reply reply = Reply::Status(404, "Not Found");
              {
                const std::lock_guard lock(routes_mutex_);
                reply = routes_.value(target, reply);
                received_.append({method, target, head, request->mid(head_end + 4, length)});
              }
              *answered = true;
              socket->write(reply.head + "\r\nConnection: close\r\n\r\n");
              if (method == "HEAD") reply.pieces.clear();
              for (const QByteArray& piece : reply.pieces) {
                socket->write(piece);
                socket->flush();
              }
              if (!reply.stall) socket->disconnectFromHost();
            });
          }
        });
        // Port 0 lets the system choose a free port. serverPort() gives 0 when listening failed,
        // which the constructor's last check turns into an abort.
        server->listen(QHostAddress::LocalHost, 0);
        port_ = server->serverPort();
      },
      Qt::BlockingQueuedConnection);
  if (port_ == 0) qFatal("test server does not listen");
}

HttpsTestServer::~HttpsTestServer() {
  // Sockets have to be deleted in the thread they live in. Waiting for that also ensures that no
  // handler still uses this object's members when they are destroyed.
  QMetaObject::invokeMethod(
      context_, [this] { delete context_; }, Qt::BlockingQueuedConnection);
}

void HttpsTestServer::Route(const QByteArray& target, const Reply& reply) {
  const std::lock_guard lock(routes_mutex_);
  routes_.insert(target, reply);
}

QList<HttpsTestServer::Received> HttpsTestServer::ReceivedRequests() const {
  const std::lock_guard lock(routes_mutex_);
  return received_;
}

QString HttpsTestServer::Origin() const { return QStringLiteral("https://127.0.0.1:") + QString::number(port_); }

QString HttpsTestServer::Url(const QString& target) const { return Origin() + target; }

QString HttpsTestServer::CAFile() { return TestDataPath(QStringLiteral("inet/ca.pem")); }

QString HttpsTestServer::UnknownCAFile() { return TestDataPath(QStringLiteral("inet/unknown-ca.pem")); }

void PrepareLoopbackTransfers() {
  qputenv("no_proxy", "127.0.0.1,localhost");
  qputenv("NO_PROXY", "127.0.0.1,localhost");
  if (QCoreApplication::instance() != nullptr) return;
  // QCoreApplication keeps a reference to argc and needs argv later, so both must live as long as
  // it does.
  static int argc = 1;
  static char name[] = "tests";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);  // lives as long as the process
}

// The condition is tested before each round, so one that already holds returns true without
// running events. The short sleep keeps the wait from occupying a processor core; the limit is
// checked only between rounds.
bool ProcessEventsUntil(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace testsupport
