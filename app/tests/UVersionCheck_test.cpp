/*
 * Tests the version check at two levels: the comparison of a page's bytes with a given version,
 * and the whole check against a loopback HTTPS server. In the second part a test puts a page on
 * the server, starts a check and waits until its thread is gone before it looks at what the
 * receiver heard. An empty list therefore means that the check ended without a report, which is
 * what an automatic check must do unless there is a newer version.
 */
#include "app/UVersionCheck.h"

#include <chrono>
#include <mutex>
#include <optional>

#include <gtest/gtest.h>

#include "app/Utils.INet.h"
#include "testsupport/HttpsTestServer.h"
#include "testsupport/TestSupport.h"

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using testsupport::HttpsTestServer;

namespace {

TEST(VersionCheck, PageCountsOnlyWhenItHoldsANewerVersion) {
  const FileVersion own{28, 0, 3, 0};
  struct Case {
    const char* name;
    QByteArray page;
    bool newer;
  };
  // The byte-order marks are separate literals because a hex escape would swallow the digit after
  // it. The UTF-16 page needs its length, 10 (2 for the mark, 4 characters of 2 bytes), since it
  // holds zero bytes; it reads "30.1", which is above 28.0.3.0.
  const Case cases[] = {
      {"newer major", "99.0.0.0", true},
      {"newer build, final line break", "28.0.3.1\r\n", true},
      {"UTF-8 byte-order mark",
       "\xEF\xBB\xBF"
       "29.0.0.0\n",
       true},
      {"UTF-16 byte-order mark",
       QByteArray("\xFF\xFE"
                  "3\0"
                  "0\0"
                  ".\0"
                  "1\0",
                  10),
       true},
      {"two parts", "28.1", true},
      {"same version", "28.0.3.0", false},
      {"older version", "27.9.9.9", false},
      {"no version", "kein Text", false},
      {"empty page", "", false},
      {"a page of HTML", "<html>99.0.0.0</html>", false},
      {"part out of range", "70000.0.0.0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PageHasNewerVersion(c.page, own), c.newer);
  }
}

// The check against the loopback server. Verbs: Serve puts a page on the version path, Check runs a
// check and waits until its thread is gone, returning what the receiver heard.
class VersionCheckTest : public testing::Test {
 protected:
  struct Heard {
    TVersionCheckResult result;
    QString error;
  };

  static void SetUpTestSuite() { testsupport::PrepareLoopbackTransfers(); }
  VersionCheckTest() { SetVersionCheckTransfer({HttpsTestServer::CAFile(), 1s}); }
  // The transfer settings outlive the fixture object, so they are put back for whatever runs next.
  ~VersionCheckTest() override { SetVersionCheckTransfer({}); }

  void Serve(const HttpsTestServer::Reply& reply) { server_.Route("/ZVB/start/news_qv.html?reason=version", reply); }

  std::vector<Heard> Check(bool manual) {
    // The receiver shares ownership of the list and the mutex, so both stay valid for a late call
    // even if the wait below gives up and this method returns.
    auto heard = std::make_shared<std::vector<Heard>>();
    auto mutex = std::make_shared<std::mutex>();
    EXPECT_NE(StartVersionCheck(server_.Origin(), manual,
                                [heard, mutex](TVersionCheckResult result, const QString& error) {
                                  const std::lock_guard lock(*mutex);
                                  heard->push_back({result, error});
                                }),
              nullptr);
    EXPECT_TRUE(testsupport::ProcessEventsUntil([] { return TINetThreadHolder::Count() == 0; }));
    // The lock is held until the returned copy is made.
    const std::lock_guard lock(*mutex);
    return *heard;
  }

  HttpsTestServer server_;
};

// Read at run time, so the up-to-date test still holds after the program's version is raised.
QString OwnVersion() {
  FileVersion own;
  EXPECT_TRUE(GetFileVersion(QString(), own));
  return FileVersionToStr(own);
}

TEST_F(VersionCheckTest, NewerVersionIsReportedToBothChecks) {
  Serve(HttpsTestServer::Reply::Ok("99.0.0.0\n"));
  for (const bool manual : {false, true}) {
    const std::vector<Heard> heard = Check(manual);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].result, TVersionCheckResult::kNewer);
  }
}

TEST_F(VersionCheckTest, AnUpToDateProgramIsReportedOnlyToTheManualCheck) {
  // A page without a readable version counts as up to date, not as a failed check.
  for (const QByteArray& page : {OwnVersion().toLatin1(), QByteArray("kein Text")}) {
    SCOPED_TRACE(page.constData());
    Serve(HttpsTestServer::Reply::Ok(page));
    EXPECT_TRUE(Check(false).empty());
    const std::vector<Heard> heard = Check(true);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].result, TVersionCheckResult::kUpToDate);
  }
}

TEST_F(VersionCheckTest, AFailedTransferIsReportedOnlyToTheManualCheck) {
  const QString url = VersionPageURL(server_.Origin());
  struct Case {
    const char* name;
    // Serve gets a 404 reply when this is empty.
    std::optional<HttpsTestServer::Reply> reply;  // none: 404
    QString ca_file;
    QString message_start;
  };
  const QString not_found = u"Die URL \""_s + url + u"\" wurde nicht gefunden!\n"_s;
  const QString not_read = u"Aus der URL \""_s + url + u"\" konnte nicht gelesen werden!\n"_s;
  // A refused certificate and a 404 give the "not found" text, although the first page exists; a
  // transfer that breaks off in the body, or a body of 204,800 bytes, gives the "not read" text.
  const Case cases[] = {
      {"unknown CA", HttpsTestServer::Reply::Ok("99.0.0.0"), HttpsTestServer::UnknownCAFile(), not_found},
      {"404", std::nullopt, HttpsTestServer::CAFile(), not_found},
      {"stall after the headers", HttpsTestServer::Reply::StallAfterHeaders(10), HttpsTestServer::CAFile(), not_read},
      {"200 KiB page", HttpsTestServer::Reply::Ok(QByteArray(200 * 1024, '9')), HttpsTestServer::CAFile(), not_read},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the fixture's setting, because the first case needs a different CA file.
    SetVersionCheckTransfer({c.ca_file, 1s});
    Serve(c.reply.value_or(HttpsTestServer::Reply::Status(404, "Not Found")));
    EXPECT_TRUE(Check(false).empty());
    const std::vector<Heard> heard = Check(true);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].result, TVersionCheckResult::kFailed);
    EXPECT_TRUE(heard[0].error.startsWith(c.message_start)) << heard[0].error.toStdString();
  }
}

TEST_F(VersionCheckTest, NoServerMakesNoRequest) {
  // Without a server the start returns null and the receiver must stay silent, even for a manual
  // check.
  EXPECT_EQ(StartVersionCheck(QString(), true, [](TVersionCheckResult, const QString&) { ADD_FAILURE(); }), nullptr);
  EXPECT_EQ(TINetThreadHolder::Count(), 0);
  EXPECT_EQ(server_.Requests(), 0);
}

}  // namespace
