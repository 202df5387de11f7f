#include "output/internal/DesktopMime.h"

#include <gtest/gtest.h>

#include <chrono>

#include <QFile>

#include "testsupport/TestSupport.h"

namespace desktop_mime_test {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using output::internal::DesktopDefaultFor;
using output::internal::DesktopOpens;
using output::internal::SetMimeQueryProgram;
using output::internal::SetMimeQueryWait;

const QString kOds = u"application/vnd.oasis.opendocument.spreadsheet"_s;

// Query programs written into a folder of the test's own; each notes every time it is asked in the
// file "gefragt". The program and the wait of the test executable come back afterwards.
class DesktopMimeTest : public testing::Test {
 protected:
  ~DesktopMimeTest() override {
    SetMimeQueryWait(wait_);
    SetMimeQueryProgram(u"/bin/echo"_s);
  }
  // A query program whose body `script` follows the line that notes the query.
  QString Program(const QByteArray& script) const {
    const QString program = folder_.Write(
        u"abfrage"_s, "#!/bin/sh\necho \"$3\" >> \"" + QFile::encodeName(folder_.File(u"gefragt"_s)) + "\"\n" + script);
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    return program;
  }
  // How often the query program was started.
  int Asked() const {
    QFile file(folder_.File(u"gefragt"_s));
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
  }

  testsupport::TempFolder folder_;
  const std::chrono::milliseconds wait_ = SetMimeQueryWait(5min);
};

// An answer that came after the two seconds' wait (a loaded machine, a slow desktop) was kept as "no
// program" for the rest of the session, and the export no longer offered the format. Only an answer
// is kept: a query without one says so, counts as a program that may be there, and is asked again.
TEST_F(DesktopMimeTest, AnAnswerAfterTheWaitIsNotKeptAndTheNextQueryAsksAgain) {
  const QString answer = folder_.File(u"antwort"_s);
  // Until the test lets it, the program answers never: not within any wait.
  SetMimeQueryProgram(Program("[ -e \"" + QFile::encodeName(answer) + "\" ] || exec sleep 300\necho calc.desktop\n"));
  SetMimeQueryWait(100ms);
  EXPECT_EQ(DesktopDefaultFor(kOds), std::nullopt);
  EXPECT_TRUE(DesktopOpens(kOds));
  EXPECT_EQ(Asked(), 2);
  // Now it answers, and in time.
  folder_.Write(u"antwort"_s, {});
  SetMimeQueryWait(5min);
  EXPECT_EQ(DesktopDefaultFor(kOds), u"calc.desktop"_s);
  EXPECT_EQ(DesktopDefaultFor(kOds), u"calc.desktop"_s);
  EXPECT_TRUE(DesktopOpens(kOds));
  EXPECT_EQ(Asked(), 3) << "the answer is kept";
}

// What a query program's end makes of the desktop's answer, and whether it is kept.
TEST_F(DesktopMimeTest, OnlyAProgramThatEndsWellGivesAnAnswer) {
  struct Case {
    const char* what;
    QByteArray script;
    std::optional<QString> answer;
    bool opens;
  };
  const Case cases[] = {
      {"a program named", "echo ' calc.desktop '\n", u"calc.desktop"_s, true},
      {"none named", "exit 0\n", u""_s, false},
      // No answer: asked again.
      {"a failure", "echo calc.desktop\nexit 4\n", std::nullopt, true},
      {"ended by a signal", "kill -9 $$\n", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(folder_.File(u"gefragt"_s));
    SetMimeQueryProgram(Program(c.script));
    EXPECT_EQ(DesktopDefaultFor(kOds), c.answer);
    EXPECT_EQ(DesktopOpens(kOds), c.opens);
    EXPECT_EQ(Asked(), c.answer ? 1 : 2);
  }
  // A program that cannot be started gives no answer either.
  SetMimeQueryProgram(folder_.File(u"fehlt"_s));
  EXPECT_EQ(DesktopDefaultFor(kOds), std::nullopt);
  EXPECT_TRUE(DesktopOpens(kOds));
}

}  // namespace desktop_mime_test
