#include "app/Utils.INet.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "foundation/Stream.h"
#include "testsupport/HttpsTestServer.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using testsupport::HttpsTestServer;
using testsupport::ProcessEventsUntil;

TEST(TURLRec, SplitsAddressesIntoTheirParts) {
  struct Case {
    const char16_t* url;
    TURLRec expected;
  };
  auto rec = [](const char16_t* furl, TUrlProtocol protocol, const char16_t* scheme, const char16_t* user,
                const char16_t* password, const char16_t* host, bool ip6, const char16_t* port, const char16_t* path,
                const char16_t* document, const char16_t* params, const char16_t* bookmark) {
    TURLRec r;
    r.FURL = QString::fromUtf16(furl);
    r.UrlProtocol = protocol;
    r.Protocol = QString::fromUtf16(scheme);
    r.UserName = QString::fromUtf16(user);
    r.Password = QString::fromUtf16(password);
    r.Host = QString::fromUtf16(host);
    r.IP6 = ip6;
    r.Port = QString::fromUtf16(port);
    r.Path = QString::fromUtf16(path);
    r.Document = QString::fromUtf16(document);
    r.Params = QString::fromUtf16(params);
    r.Bookmark = QString::fromUtf16(bookmark);
    return r;
  };
  const Case cases[] = {
      // Every part, an IPv6 host in brackets, the bookmark after the query.
      {u"https://u:p@[::1]:8443/a/b/f.htm?x=1#top",
       rec(u"https://u:p@[::1]:8443/a/b/f.htm?x=1#top", upHTTPS, u"https", u"u", u"p", u"::1", true, u"8443", u"a/b/",
           u"f.htm", u"?x=1", u"top")},
      // Without a scheme: backslashes become slashes, no protocol, host or port.
      {u"dir\\sub\\f.htm?a=1",
       rec(u"dir/sub/f.htm?a=1", upUnknown, u"", u"", u"", u"", false, u"", u"dir/sub/", u"f.htm", u"?a=1", u"")},
      // A query without "?" starts at the "=".
      {u"http://h/p/doc=1",
       rec(u"http://h/p/doc=1", upHTTP, u"http", u"", u"", u"h", false, u"", u"p/", u"doc", u"=1", u"")},
      // A bookmark without a query is cut from the document.
      {u"http://h/a#b", rec(u"http://h/a#b", upHTTP, u"http", u"", u"", u"h", false, u"", u"", u"a", u"", u"b")},
      // Credentials without ":" have no password; an empty user name clears the password.
      {u"ftp://anon@h/", rec(u"ftp://anon@h/", upFTP, u"ftp", u"anon", u"", u"h", false, u"", u"", u"", u"", u"")},
      {u"ftp://:pw@h/", rec(u"ftp://:pw@h/", upFTP, u"ftp", u"", u"", u"h", false, u"", u"", u"", u"", u"")},
      // The scheme compares without case and keeps its text; unknown schemes keep theirs.
      {u"HTTPS://x.org", rec(u"HTTPS://x.org", upHTTPS, u"HTTPS", u"", u"", u"x.org", false, u"", u"", u"", u"", u"")},
      {u"gopher://h:70/x",
       rec(u"gopher://h:70/x", upUnknown, u"gopher", u"", u"", u"h", false, u"70", u"", u"x", u"", u"")},
      // Degenerate texts end in empty parts, never out of range.
      {u"", rec(u"", upUnknown, u"", u"", u"", u"", false, u"", u"", u"", u"", u"")},
      {u"https://", rec(u"https://", upHTTPS, u"https", u"", u"", u"", false, u"", u"", u"", u"", u"")},
      {u"https://[::1", rec(u"https://[::1", upHTTPS, u"https", u"", u"", u"[", false, u":1", u"", u"", u"", u"")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "url " << QString::fromUtf16(c.url).toStdString());
    const TURLRec r = TURLRec::Create(QString::fromUtf16(c.url));
    const TURLRec& e = c.expected;
    EXPECT_EQ(r.FURL, e.FURL);
    EXPECT_EQ(r.UrlProtocol, e.UrlProtocol);
    EXPECT_EQ(r.Protocol, e.Protocol);
    EXPECT_EQ(r.UserName, e.UserName);
    EXPECT_EQ(r.Password, e.Password);
    EXPECT_EQ(r.Host, e.Host);
    EXPECT_EQ(r.IP6, e.IP6);
    EXPECT_EQ(r.Port, e.Port);
    EXPECT_EQ(r.Path, e.Path);
    EXPECT_EQ(r.Document, e.Document);
    EXPECT_EQ(r.Params, e.Params);
    EXPECT_EQ(r.Bookmark, e.Bookmark);
  }
  EXPECT_TRUE(TCustomINet::IsUrl(QStringLiteral("https://h/x")));
  EXPECT_FALSE(TCustomINet::IsUrl(QStringLiteral("gopher://h/x")));
  EXPECT_FALSE(TCustomINet::IsUrl(QStringLiteral("https:///x")));
}

TEST(TURLRec, DisplayFormLeavesOutThePassword) {
  EXPECT_EQ(URLForDisplay(QStringLiteral("https://u:secret@h/p?x=a:b@c")), QStringLiteral("https://u@h/p?x=a:b@c"));
  EXPECT_EQ(URLForDisplay(QStringLiteral("https://u@h/p")), QStringLiteral("https://u@h/p"));
  EXPECT_EQ(URLForDisplay(QStringLiteral("https://h:8443/p")), QStringLiteral("https://h:8443/p"));
}

// Transfers to the loopback server with a session of short time-outs that trusts the test CA.
class INetTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { testsupport::PrepareLoopbackTransfers(); }

  static void Configure(TCustomINet& session, const QString& ca_file = HttpsTestServer::CAFile()) {
    session.SetCAFile(ca_file);
    session.SetTimeouts(2s, 1s, 10s);
  }

  HttpsTestServer server_;
};

TEST_F(INetTest, DownloadsThePageFollowingHttpsRedirects) {
  server_.Route("/ZVB/start/news_qv.html?reason=version", HttpsTestServer::Reply::Ok("99.0.0.0\n"));
  server_.Route("/moved",
                HttpsTestServer::Reply::Status(
                    302, "Found", "Location: " + server_.Url(u"/ZVB/start/news_qv.html?reason=version"_s).toUtf8()));
  for (const char* target : {"/ZVB/start/news_qv.html?reason=version", "/moved"}) {
    SCOPED_TRACE(target);
    TGenINet session;
    Configure(session);
    EXPECT_EQ(session.Download(server_.Url(QString::fromLatin1(target))), QByteArray("99.0.0.0\n"));
    EXPECT_EQ(session.LastINetError(), QString());
    EXPECT_EQ(session.State(), asNothing);
  }
}

TEST_F(INetTest, FailuresNameTheAddressAndTheReason) {
  HttpsTestServer other_host(QStringLiteral("other.pem"), QStringLiteral("other.key"));
  other_host.Route("/v", HttpsTestServer::Reply::Ok("1.0.0.0"));
  server_.Route("/v", HttpsTestServer::Reply::Ok("1.0.0.0"));
  server_.Route("/to-http",
                HttpsTestServer::Reply::Status(
                    302, "Found", "Location: http://127.0.0.1:" + QByteArray::number(server_.Port()) + "/v"));
  server_.Route("/stall", HttpsTestServer::Reply::StallAfterHeaders(100));
  server_.Route("/large", HttpsTestServer::Reply::Ok(QByteArray(200 * 1024, 'x')));
  server_.Route("/large-chunked", HttpsTestServer::Reply::Chunked(QList<QByteArray>(100, QByteArray(2048, 'x'))));

  const QString not_found = QStringLiteral("Die URL \"%1\" wurde nicht gefunden!\n");
  const QString not_read = QStringLiteral("Aus der URL \"%1\" konnte nicht gelesen werden!\n");
  struct Case {
    const char* name;
    QString url;
    QString ca_file;
    QString first_lines;  // the message up to the transfer library's reason
    uint32_t code;        // its code in brackets at the end
  };
  const Case cases[] = {
      // No content came: the address counts as not found.
      {"unknown CA", server_.Url(u"/v"_s), HttpsTestServer::UnknownCAFile(), not_found, 60},
      {"certificate for another host", other_host.Url(u"/v"_s), HttpsTestServer::CAFile(), not_found, 60},
      {"plain http", u"http://127.0.0.1:1/v"_s, HttpsTestServer::CAFile(), not_found, 1},
      {"redirect to http", server_.Url(u"/to-http"_s), HttpsTestServer::CAFile(), not_found, 1},
      {"404", server_.Url(u"/missing"_s), HttpsTestServer::CAFile(), not_found, 22},
      // Content began: it could not be read.
      {"stall after the headers", server_.Url(u"/stall"_s), HttpsTestServer::CAFile(), not_read, 28},
      {"body over the cap", server_.Url(u"/large"_s), HttpsTestServer::CAFile(), not_read, 23},
      {"chunked body over the cap", server_.Url(u"/large-chunked"_s), HttpsTestServer::CAFile(), not_read, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGenINet session;
    Configure(session, c.ca_file);
    session.SetMaxSize(64 * 1024);
    try {
      static_cast<void>(session.Download(c.url));
      ADD_FAILURE() << "no error";
    } catch (const EINetError& error) {
      const QString expected_start = c.first_lines.arg(c.url);
      EXPECT_TRUE(error.Message().startsWith(expected_start)) << error.Message().toStdString();
      EXPECT_TRUE(error.Message().endsWith(u" ("_s + QString::number(c.code) + u')')) << error.Message().toStdString();
      EXPECT_GT(error.Message().size(), expected_start.size() + 5);  // a reason stands before the code
      EXPECT_EQ(session.LastError(), c.code);
    }
    EXPECT_EQ(session.State(), asNothing);
  }
}

TEST_F(INetTest, FailureOfAnHttpAnswerKeepsItsStatus) {
  TGenINet session;
  Configure(session);
  EXPECT_THROW(static_cast<void>(session.Download(server_.Url(u"/missing"_s))), EINetError);
  EXPECT_EQ(session.LastErrorEx(), 404u);
}

TEST_F(INetTest, AMessageNeverShowsThePasswordOfTheAddress) {
  TGenINet session;
  Configure(session);
  const QString url = u"https://user:secret@127.0.0.1:"_s + QString::number(server_.Port()) + u"/missing"_s;
  try {
    static_cast<void>(session.Download(url));
    ADD_FAILURE() << "no error";
  } catch (const EINetError& error) {
    EXPECT_FALSE(error.Message().contains(u"secret"_s)) << error.Message().toStdString();
    EXPECT_TRUE(error.Message().contains(u"user@127.0.0.1"_s));
  }
}

TEST_F(INetTest, ReportsProgressPerBlock) {
  const QByteArray kilobyte(1024, 'k');
  server_.Route("/chunked", HttpsTestServer::Reply::Chunked({kilobyte, kilobyte, kilobyte}));
  server_.Route("/sized", HttpsTestServer::Reply::Ok(kilobyte + kilobyte + kilobyte));
  using Report = std::pair<uint64_t, uint64_t>;

  {
    SCOPED_TRACE("without a length: 0 of 100, 50 of 100 per block, 100 of 100");
    TGenINet session;
    Configure(session);
    std::vector<Report> reports;
    session.SetOnProgress([&](TCustomINet&, uint64_t current, uint64_t max) { reports.emplace_back(current, max); });
    EXPECT_EQ(session.Download(server_.Url(u"/chunked"_s)).size(), 3072);
    ASSERT_GE(reports.size(), 5u);
    EXPECT_EQ(reports.front(), Report(0, 100));
    EXPECT_EQ(reports.back(), Report(100, 100));
    for (size_t i = 1; i + 1 < reports.size(); ++i) EXPECT_EQ(reports[i], Report(50, 100)) << i;
  }
  {
    SCOPED_TRACE("with a length: the bytes so far of the length, never more than a block apart");
    TGenINet session;
    Configure(session);
    std::vector<Report> reports;
    session.SetOnProgress([&](TCustomINet&, uint64_t current, uint64_t max) { reports.emplace_back(current, max); });
    EXPECT_EQ(session.Download(server_.Url(u"/sized"_s)).size(), 3072);
    ASSERT_GE(reports.size(), 5u);
    EXPECT_EQ(reports.front(), Report(0, 100));
    EXPECT_EQ(reports.back(), Report(3072, 3072));
    uint64_t previous = 0;
    for (size_t i = 1; i + 1 < reports.size(); ++i) {
      EXPECT_EQ(reports[i].second, 3072u);
      EXPECT_GT(reports[i].first, previous);
      EXPECT_LE(reports[i].first - previous, 1024u);
      previous = reports[i].first;
    }
    EXPECT_EQ(previous, 3072u);
  }
}

TEST_F(INetTest, CancelStopsBeforeTheNextBlockAndClosesTheSession) {
  server_.Route("/big", HttpsTestServer::Reply::Ok(QByteArray(8 * 1024, 'b')));
  TGenINet session;
  Configure(session);
  int disconnects = 0;
  session.SetOnDisConnect([&](TCustomINet&) { ++disconnects; });
  session.SetOnProgress([](TCustomINet& sender, uint64_t current, uint64_t) {
    if (current == 1024) sender.Cancel();
  });
  MemoryStream stream;
  session.Download(server_.Url(u"/big"_s), stream);  // a cancel raises nothing
  EXPECT_TRUE(session.Canceled());
  EXPECT_EQ(stream.Size(), 0);  // the block that saw the cancel was not written
  EXPECT_FALSE(session.Connected());
  EXPECT_EQ(disconnects, 1);
  EXPECT_EQ(session.State(), asNothing);
}

// A session that counts its upload ends.
class CountingINet : public TGenINet {
 public:
  int finished = 0;

 protected:
  void FinishUpload() override { ++finished; }
};

TEST_F(INetTest, UploadsStreamBytesAndFileFromTheirPosition) {
  server_.Route("/upload", HttpsTestServer::Reply::Ok("ok"));
  const QByteArray content = QByteArray(3000, 'u') + "ende";
  CountingINet session;
  Configure(session);
  using Report = std::pair<uint64_t, uint64_t>;
  std::vector<Report> reports;
  session.SetOnProgress([&](TCustomINet&, uint64_t current, uint64_t max) { reports.emplace_back(current, max); });
  MemoryStream stream(QByteArray("vorher") + content);
  stream.Seek(6, SeekOrigin::kBeginning);
  session.Upload(server_.Url(u"/upload"_s), stream);
  session.Upload(server_.Url(u"/upload"_s), QByteArray("bytes"));
  testsupport::TempFolder folder;
  session.UploadFile(server_.Url(u"/upload"_s), folder.Write(u"angebot.x84"_s, "datei"));
  const QList<HttpsTestServer::Received> received = server_.ReceivedRequests();
  ASSERT_EQ(received.size(), 3);
  EXPECT_EQ(received[0].method, "PUT");
  EXPECT_EQ(received[0].body, content);
  EXPECT_EQ(received[1].body, "bytes");
  EXPECT_EQ(received[2].body, "datei");
  EXPECT_EQ(session.finished, 3);
  EXPECT_EQ(session.State(), asNothing);
  // The first upload: 0 of 100, then the bytes so far of the size, a block at most apart, the end.
  ASSERT_GE(reports.size(), 5u);
  EXPECT_EQ(reports.front(), Report(0, 100));
  const auto end = std::find(reports.begin(), reports.end(), Report(3004, 3004));
  ASSERT_NE(end, reports.end());
  uint64_t previous = 0;
  for (auto it = reports.begin() + 1; it != end; ++it) {
    EXPECT_LE(it->first - previous, 1024u);
    previous = it->first;
  }
}

TEST_F(INetTest, FailedUploadsNameTheAddressAndStillFinish) {
  server_.Route("/refused", HttpsTestServer::Reply::Status(403, "Forbidden"));
  struct Case {
    const char* name;
    QString url;
    QString ca_file;
    QString first_line;
  };
  const QString not_created = QStringLiteral("Die URL \"%1\" konnte nicht erzeugt werden!\n");
  const QString not_written = QStringLiteral("In die URL \"%1\" konnte nicht geschrieben werden!\n");
  const Case cases[] = {
      {"unknown CA", server_.Url(u"/refused"_s), HttpsTestServer::UnknownCAFile(), not_created},
      {"plain http", u"http://127.0.0.1:1/upload"_s, HttpsTestServer::CAFile(), not_created},
      {"refused by the server", server_.Url(u"/refused"_s), HttpsTestServer::CAFile(), not_written},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingINet session;
    Configure(session, c.ca_file);
    try {
      session.Upload(c.url, QByteArray("inhalt"));
      ADD_FAILURE() << "no error";
    } catch (const EINetError& error) {
      EXPECT_TRUE(error.Message().startsWith(c.first_line.arg(c.url))) << error.Message().toStdString();
    }
    EXPECT_EQ(session.finished, 1);
    EXPECT_EQ(session.State(), asNothing);
  }
  CountingINet session;
  Configure(session);
  EXPECT_THROW(session.UploadFile(server_.Url(u"/refused"_s), u"/nicht/da.x84"_s), EFOpenError);
}

TEST_F(INetTest, CancelledUploadSendsNothingMore) {
  server_.Route("/upload", HttpsTestServer::Reply::Ok("ok"));
  CountingINet session;
  Configure(session);
  session.SetOnProgress([](TCustomINet& sender, uint64_t current, uint64_t) {
    if (current == 1024) sender.Cancel();
  });
  session.Upload(server_.Url(u"/upload"_s), QByteArray(8 * 1024, 'c'));  // a cancel raises nothing
  EXPECT_TRUE(session.Canceled());
  EXPECT_EQ(session.finished, 1);
  for (const HttpsTestServer::Received& r : server_.ReceivedRequests()) EXPECT_LT(r.body.size(), 8 * 1024);
}

TEST_F(INetTest, FirstEntryTellsNameSizeAndTimeWithoutTheContent) {
  server_.Route("/dl/angebot.x84",
                HttpsTestServer::Reply::Status(200, "OK", "Last-Modified: Tue, 15 Dec 2026 10:20:30 GMT"));
  HttpsTestServer::Reply sized = HttpsTestServer::Reply::Ok("12345");
  server_.Route("/dl/sized.txt", sized);
  TGenINet session;
  Configure(session);
  TINetFindData data;
  ASSERT_TRUE(session.FindFirstEntry(server_.Url(u"/dl/angebot.x84"_s), data));
  EXPECT_EQ(data.FileName, u"angebot.x84"_s);
  EXPECT_EQ(data.LastWriteTime, QDateTime(QDate(2026, 12, 15), QTime(10, 20, 30), Qt::UTC));
  ASSERT_TRUE(session.FindFirstEntry(server_.Url(u"/dl/sized.txt"_s), data));
  EXPECT_EQ(data.Size, 5);
  EXPECT_FALSE(data.LastWriteTime.isValid());
  EXPECT_EQ(server_.ReceivedRequests().back().method, "HEAD");
  EXPECT_FALSE(session.FindFirstEntry(server_.Url(u"/dl/missing"_s), data));
  EXPECT_EQ(session.LastErrorEx(), 404u);
  EXPECT_EQ(data.FileName, QString());
  // The session downloads as before afterwards.
  EXPECT_EQ(session.Download(server_.Url(u"/dl/sized.txt"_s)), QByteArray("12345"));
}

TEST_F(INetTest, WithoutTheCacheAFreshCopyIsAsked) {
  server_.Route("/page", HttpsTestServer::Reply::Ok("x"));
  TGenINet session;
  Configure(session);
  EXPECT_TRUE(session.Cached());
  static_cast<void>(session.Download(server_.Url(u"/page"_s)));
  session.SetCached(false);
  static_cast<void>(session.Download(server_.Url(u"/page"_s)));
  const QList<HttpsTestServer::Received> received = server_.ReceivedRequests();
  ASSERT_EQ(received.size(), 2);
  EXPECT_FALSE(received[0].head.toLower().contains("no-cache"));
  EXPECT_TRUE(received[1].head.toLower().contains("cache-control: no-cache"));
}

TEST_F(INetTest, OfflineMachineRefusesTransfersToOtherHosts) {
  server_.Route("/page", HttpsTestServer::Reply::Ok("x"));
  SetOnlineStateProbe([] { return false; });
  TGenINet session;
  Configure(session);
  EXPECT_TRUE(session.ForceOnlineStateCheck());
  EXPECT_THROW(static_cast<void>(session.Download(u"https://example.invalid/page"_s)), EINetOffline);
  EXPECT_THROW(session.Upload(u"https://example.invalid/page"_s, QByteArray("x")), EINetOffline);
  EXPECT_EQ(session.State(), asNothing);
  // The loopback host needs no network.
  EXPECT_EQ(session.Download(server_.Url(u"/page"_s)), QByteArray("x"));
  // Without the check the transfer is tried and fails on its own.
  session.SetForceOnlineStateCheck(false);
  EXPECT_THROW(static_cast<void>(session.Download(u"https://example.invalid/page"_s)), EINetError);
  SetOnlineStateProbe(nullptr);
}

TEST(TCustomINet, ProxyOfTheSessionsProtocolFromTheEnvironment) {
  struct Case {
    const char* host;   // the session's host
    const char* proxy;  // https_proxy
    const char* name;
    int32_t port;
  };
  const Case cases[] = {
      {"https://bieter.example", "http://user:pw@proxy.example:3128/", "proxy.example", 3128},
      {"https://bieter.example", "proxy.example", "proxy.example", 0},
      {"https://bieter.example", "[fd00::1]:8080", "fd00::1", 8080},
      {"https://bieter.example", "proxy.example:port", "proxy.example", 0},
      {"", "http://proxy.example:3128", "proxy.example:3128", 0},
      {"https://bieter.example", "", "", 0},
  };
  const QByteArray saved_all = qgetenv("all_proxy");
  const QByteArray saved_upper = qgetenv("HTTPS_PROXY");
  const QByteArray saved = qgetenv("https_proxy");
  qunsetenv("all_proxy");
  qunsetenv("ALL_PROXY");
  qunsetenv("HTTPS_PROXY");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proxy);
    qputenv("https_proxy", c.proxy);
    TGenINet session;
    session.SetHost(QString::fromLatin1(c.host));
    EXPECT_EQ(session.ProxyName(), QString::fromLatin1(c.name));
    EXPECT_EQ(session.ProxyPort(), c.port);
  }
  qputenv("https_proxy", saved);
  if (!saved_upper.isEmpty()) qputenv("HTTPS_PROXY", saved_upper);
  if (!saved_all.isEmpty()) qputenv("all_proxy", saved_all);
  TGenINet session;
  EXPECT_FALSE(session.AdjustToProxy());
  session.SetAdjustToProxy(true);
  EXPECT_TRUE(session.AdjustToProxy());
}

TEST_F(INetTest, FileDownloadReplacesTheTargetOnlyWhenComplete) {
  server_.Route("/page", HttpsTestServer::Reply::Ok("new content"));
  server_.Route("/big", HttpsTestServer::Reply::Ok(QByteArray(8 * 1024, 'b')));
  QTemporaryDir folder;
  const QString target = folder.filePath(u"page.html"_s);
  auto put_old = [&] {
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("old");
  };
  auto target_bytes = [&] {
    QFile file(target);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  };
  auto files_in_folder = [&] { return QDir(folder.path()).entryList(QDir::Files).size(); };

  put_old();
  {
    TGenINet session;
    Configure(session);
    EXPECT_THROW(session.Download(server_.Url(u"/missing"_s), target), EINetError);
  }
  EXPECT_EQ(target_bytes(), QByteArray("old"));
  EXPECT_EQ(files_in_folder(), 1);
  {
    TGenINet session;
    Configure(session);
    session.SetOnProgress([](TCustomINet& sender, uint64_t current, uint64_t) {
      if (current >= 2048) sender.Cancel();
    });
    session.Download(server_.Url(u"/big"_s), target);
  }
  EXPECT_EQ(target_bytes(), QByteArray("old"));
  EXPECT_EQ(files_in_folder(), 1);
  {
    TGenINet session;
    Configure(session);
    session.Download(server_.Url(u"/page"_s), target);
  }
  EXPECT_EQ(target_bytes(), QByteArray("new content"));
  EXPECT_EQ(files_in_folder(), 1);
}

// A thread that reports through flags the test reads after the events ran.
struct ThreadProbe {
  std::atomic<int> ready{0};
  std::atomic<int> failed{0};
  std::atomic<bool> ready_on_main_thread{false};
  QByteArray content;
  QString error;
  int64_t popped = -1;
};

std::unique_ptr<TGenINetThread> MakeThread(const QString& url, ThreadProbe& probe, bool async) {
  auto thread = std::make_unique<TGenINetThread>(url, new MemoryStream, true);
  thread->INet().SetCAFile(HttpsTestServer::CAFile());
  thread->INet().SetTimeouts(2s, 1s, 10s);
  thread->SetASyncOnReady(async);
  thread->SetOnReady([&probe](TCustomINetThread& sender) {
    probe.content = static_cast<MemoryStream*>(sender.TargetStream())->Bytes();
    probe.popped = sender.PopData();
    probe.ready_on_main_thread = QThread::currentThread() == QCoreApplication::instance()->thread();
    ++probe.ready;
  });
  thread->SetOnFailed([&probe](TCustomINetThread& sender) {
    probe.error = sender.ErrorMessage();
    ++probe.failed;
  });
  return thread;
}

TEST_F(INetTest, ThreadHandsTheContentToItsReadyEvent) {
  server_.Route("/v", HttpsTestServer::Reply::Ok("28.0.3.0"));
  for (const bool async : {true, false}) {
    SCOPED_TRACE(async ? "in the worker" : "in the main thread");
    ThreadProbe probe;
    auto thread = MakeThread(server_.Url(u"/v"_s), probe, async);
    thread->PushData(1);
    TCustomINetThread::Start(std::move(thread));
    ASSERT_TRUE(ProcessEventsUntil([&] { return TINetThreadHolder::Count() == 0; }));
    EXPECT_EQ(probe.ready, 1);
    EXPECT_EQ(probe.failed, 0);
    EXPECT_EQ(probe.content, QByteArray("28.0.3.0"));
    EXPECT_EQ(probe.popped, 1);
    EXPECT_EQ(probe.ready_on_main_thread, !async);
  }
}

TEST_F(INetTest, ThreadReportsAFailureOnlyToItsFailedEvent) {
  ThreadProbe probe;
  TCustomINetThread::Start(MakeThread(server_.Url(u"/missing"_s), probe, true));
  ASSERT_TRUE(ProcessEventsUntil([&] { return TINetThreadHolder::Count() == 0; }));
  EXPECT_EQ(probe.ready, 0);
  EXPECT_EQ(probe.failed, 1);
  EXPECT_TRUE(probe.error.startsWith(u"Die URL \""_s)) << probe.error.toStdString();
}

TEST_F(INetTest, ThreadWithoutStreamFiresNoEvent) {
  ThreadProbe probe;
  auto thread = MakeThread(server_.Url(u"/v"_s), probe, true);
  auto bare = std::make_unique<TGenINetThread>(server_.Url(u"/v"_s), nullptr, false);
  bare->SetOnReady([&probe](TCustomINetThread&) { ++probe.ready; });
  bare->SetOnFailed([&probe](TCustomINetThread&) { ++probe.failed; });
  TCustomINetThread::Start(std::move(bare));
  ASSERT_TRUE(ProcessEventsUntil([&] { return TINetThreadHolder::Count() == 1; }));  // the unstarted one stays
  thread.reset();
  EXPECT_EQ(TINetThreadHolder::Count(), 0);
  EXPECT_EQ(probe.ready, 0);
  EXPECT_EQ(probe.failed, 0);
  EXPECT_EQ(server_.Requests(), 0);
}

TEST_F(INetTest, ProgramEndDuringAStallCancelsAndWaitsSilently) {
  server_.Route("/stall", HttpsTestServer::Reply::StallAfterHeaders(100));
  ThreadProbe probe;
  auto thread = MakeThread(server_.Url(u"/stall"_s), probe, false);
  thread->INet().SetTimeouts(10s, 10s, 30s);  // the stall would last 10 s
  TCustomINetThread::Start(std::move(thread));
  ASSERT_TRUE(ProcessEventsUntil([&] { return server_.Requests() == 1; }));
  // The main thread stops running events, as at program end: nothing may wait for it.
  EXPECT_TRUE(TINetThreadHolder::Clear(2s));
  QCoreApplication::processEvents();
  EXPECT_EQ(probe.ready, 0);
  EXPECT_EQ(probe.failed, 0);
}

TEST_F(INetTest, RemovedThreadFiresNoEvent) {
  server_.Route("/stall", HttpsTestServer::Reply::StallAfterHeaders(100));
  ThreadProbe probe;
  auto thread = MakeThread(server_.Url(u"/stall"_s), probe, true);
  TCustomINetThread* running = thread.get();
  TCustomINetThread::Start(std::move(thread));
  ASSERT_TRUE(ProcessEventsUntil([&] { return server_.Requests() == 1; }));
  TINetThreadHolder::Remove(running);
  ASSERT_TRUE(ProcessEventsUntil([&] { return TINetThreadHolder::Count() == 0; }));
  EXPECT_EQ(probe.ready, 0);
  EXPECT_EQ(probe.failed, 0);
}

TEST(TCustomINetThread, PopDataTakesTheLastPushedValue) {
  TGenINetThread thread(QString(), nullptr, false);
  EXPECT_EQ(thread.PopData(), 0);
  thread.PushData(7);
  thread.PushData(9);
  EXPECT_EQ(thread.PopData(), 9);
  EXPECT_EQ(thread.PopData(), 7);
  EXPECT_EQ(thread.PopData(), 0);
}

}  // namespace
