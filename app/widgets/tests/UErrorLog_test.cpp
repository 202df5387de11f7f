/*
 * Checks how an error text is split into lines, the modal log dialog that shows such a text, and
 * the write-error message box that can lead to that log. The dialog calls block until the dialog
 * is closed, so the tests register a WhenModal callback first; it runs while the dialog is open,
 * copies its state into locals and clicks a button. The expectations then compare the copies after
 * the call has returned.
 */
#include "app/widgets/UErrorLog.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/widgets/tests/MainTestApp.h"
#include "app/widgets/tests/ModalTest.h"
#include "text/RTFContainer.h"
#include "text/widgets/RichTextControl.h"

using namespace Qt::StringLiterals;

namespace {

// CR LF, LF and a lone CR each end one line. A break at the end of the text adds no empty entry,
// while a blank line in the middle is kept: "a\rb\r\n\r\nc" gives a, b, an empty string and c.
TEST(ErrorLog, LinesOfAMessageText) {
  struct Case {
    QString text;
    QStringList lines;
  };
  const Case cases[] = {
      {u"a\r\nb\r\n"_s, {u"a"_s, u"b"_s}},
      {u"a\nb"_s, {u"a"_s, u"b"_s}},
      {u"a\rb\r\n\r\nc"_s, {u"a"_s, u"b"_s, QString(), u"c"_s}},
      {QString(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(ErrorLines(c.text), c.lines);
  }
}

TEST(ErrorLog, ShowsTheLinesAndAnswersWhetherOkClosedIt) {
  MainTestApp();
  struct Case {
    const char* name;
    bool make_result;
    bool click_ok;
    bool result;
    bool ok_visible;
    QString close_caption;
  };
  const Case cases[] = {
      {"plain log, closed", false, false, false, false, u"&Schließen"_s},
      {"with result, OK", true, true, true, true, u"Abbrechen"_s},
      {"with result, cancelled", true, false, false, true, u"Abbrechen"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString text;
    bool ok_visible = false, ok_default = false, print_enabled = false;
    QString close_caption;
    WhenModal<TwnErrorLog>([&](TwnErrorLog& log) {
      text = log.RichEdit->Editor().Text();
      ok_visible = log.btOk->isVisible();
      ok_default = log.btOk->isDefault();
      close_caption = log.btAbort->text();
      print_enabled = log.btPrint->isEnabled();
      (c.click_ok ? log.btOk : log.btAbort)->click();
    });
    // True comes back only for the row that asked for a result and clicked OK; the other two leave
    // through btAbort and get false.
    EXPECT_EQ(TwnErrorLog::ShowDlg(u"Fehler 1\r\nFehler 2\r\n"_s, c.make_result), c.result);
    EXPECT_TRUE(text.startsWith(u"Fehler 1"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Fehler 2"_s)) << text.toStdString();
    EXPECT_EQ(ok_visible, c.ok_visible);
    EXPECT_EQ(ok_default, c.make_result);
    EXPECT_EQ(close_caption, c.close_caption);
    // Printing only while the system lists a printer (none on a test machine without CUPS queues).
    EXPECT_EQ(print_enabled, !QPrinterInfo::availablePrinterNames().isEmpty());
  }
}

TEST(WriteErrorDialog, OnlyTheErrorLogButtonOpensTheLog) {
  MainTestApp();
  struct Case {
    const char* name;
    bool log_button;
  };
  for (const Case& c : {Case{"OK", false}, Case{"&Fehlerprotokoll", true}}) {
    SCOPED_TRACE(c.name);
    QString message, caption;
    bool log_opened = false;
    QString log_text;
    WhenModal<QMessageBox>([&](QMessageBox& box) {
      message = box.text();
      caption = box.button(QMessageBox::YesToAll)->text();
      if (c.log_button) {
        // Registered while the message box is still open, ahead of the click on YesToAll that
        // leads to the log.
        WhenModal<TwnErrorLog>([&](TwnErrorLog& log) {
          log_opened = true;
          log_text = log.RichEdit->Editor().Text();
          log.btAbort->click();
        });
      } else {
        // A log opened by mistake is noticed and closed.
        QTimer::singleShot(50, [&] {
          if (auto* log = dynamic_cast<TwnErrorLog*>(QApplication::activeModalWidget())) {
            log_opened = true;
            log->reject();
          }
        });
      }
      box.button(c.log_button ? QMessageBox::YesToAll : QMessageBox::Ok)->click();
    });
    ShowWriteErrorDlg(u"Die Datei ist nicht GAEB konform."_s, {u"01.0010: EP fehlt"_s});
    // Outlasts the 50 ms timer of the OK case, which writes to log_opened by reference and so has
    // to fire before this iteration's locals are gone.
    QTest::qWait(100);
    EXPECT_EQ(message, u"Die Datei ist nicht GAEB konform."_s);
    EXPECT_EQ(caption, u"&Fehlerprotokoll"_s);
    EXPECT_EQ(log_opened, c.log_button);
    if (c.log_button) {
      EXPECT_TRUE(log_text.startsWith(u"01.0010: EP fehlt"_s));
    }
  }
}

}  // namespace
