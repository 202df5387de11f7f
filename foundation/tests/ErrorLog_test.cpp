/*
 * Checks that an exception which is swallowed still leaves one warning naming the place and the
 * cause. A capture object diverts Qt's message handler into a shared list, and the tests inspect
 * that list after raising inside a catch block, outside one, or in a hook handler.
 */
#include "foundation/ErrorLog.h"

#include <cstdint>
#include <stdexcept>

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "foundation/Exceptions.h"
#include "foundation/Utils.SysFct.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace errorlog_test {

constexpr int32_t kLoggedHook = 11;

// Collects what goes through Qt's message handler while it lives.
class CapturedLog {
 public:
  // The list is static because Qt takes a plain function pointer that can't carry an object. All
  // captures share it, so it is cleared here and two captures must not overlap.
  CapturedLog() : previous_(qInstallMessageHandler(&CapturedLog::Handle)) { Lines().clear(); }
  ~CapturedLog() { qInstallMessageHandler(previous_); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;
  [[nodiscard]] static QStringList& Lines() {
    static QStringList lines;
    return lines;
  }

 private:
  static void Handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Other message types are discarded, so the size of the list counts warnings alone.
    if (type == QtWarningMsg) Lines() << message;
  }
  QtMessageHandler previous_;
};

}  // namespace errorlog_test

TEST(ErrorLog, NamesWhereAndWhatWasDropped) {
  struct Case {
    const char* name;
    void (*raise)();
    const char* expected;
  };
  const Case cases[] = {
      {"program exception", [] { throw EConvertError(QStringLiteral("Ungültiger Betrag „1,2,3“")); },
       "Ungültiger Betrag „1,2,3“"},
      {"standard exception", [] { throw std::runtime_error("disk full"); }, "disk full"},
      {"no std::exception", [] { throw 42; }, "no std::exception"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errorlog_test::CapturedLog log;
    try {
      c.raise();
    } catch (...) {
      // The logger receives just the place and has to find the exception by itself, which works
      // while the catch block is still handling it.
      LogDroppedException("TTest::Run");
    }
    // ASSERT and not EXPECT, because the next lines index the first entry.
    ASSERT_EQ(log.Lines().size(), 1);
    EXPECT_TRUE(log.Lines()[0].startsWith(u"TTest::Run: "_s)) << log.Lines()[0].toStdString();
    EXPECT_TRUE(log.Lines()[0].contains(QString::fromUtf8(c.expected))) << log.Lines()[0].toStdString();
  }
}

TEST(ErrorLog, OutsideACatchBlockSaysSoAndRaisesNothing) {
  errorlog_test::CapturedLog log;
  LogDroppedException("TTest::Run");
  ASSERT_EQ(log.Lines().size(), 1);
  EXPECT_TRUE(log.Lines()[0].contains(u"no exception"_s)) << log.Lines()[0].toStdString();
}

TEST(ErrorLog, AHookHandlerThatRaisesIsLoggedAndTheChainGoesOn) {
  errorlog_test::CapturedLog log;
  int older_calls = 0;
  TWinHook older(errorlog_test::kLoggedHook,
                 [&older_calls](TWinHook&, int32_t, intptr_t, intptr_t, THookAction& action) -> intptr_t {
                   ++older_calls;
                   action = haStopChain;
                   return 5;
                 });
  // Created last and called first: had the older handler run before it, haStopChain would have
  // ended the chain and nothing would be logged. After the failure the older handler still runs,
  // and its 5 becomes the result.
  TWinHook thrower(errorlog_test::kLoggedHook, [](TWinHook&, int32_t, intptr_t, intptr_t, THookAction&) -> intptr_t {
    throw std::runtime_error("handler failed");
  });
  EXPECT_EQ(TWinHook::CallHookChain(errorlog_test::kLoggedHook, 0, 0, 0), 5);
  EXPECT_EQ(older_calls, 1);
  ASSERT_EQ(log.Lines().size(), 1);
  EXPECT_EQ(log.Lines()[0], u"TWinHook::HookProc: dropped: handler failed"_s);
}
