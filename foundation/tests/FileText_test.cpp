#include "foundation/FileText.h"

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace file_text_test {

using foundation::FixedTextLog;
using foundation::FixFileText;
using foundation::FixFileTextUtf8;
using foundation::QuotedText;

TEST(FileText, ReplacesWhatNoFileMayCarry) {
  struct Case {
    const char16_t* text;
    const char16_t* fixed;
  };
  const Case cases[] = {
      // kept: tab, line feed, carriage return and every other character
      {u"a\tb\r\nc äß€\u007F\uFFFD😀", u"a\tb\r\nc äß€\u007F\uFFFD😀"},
      // Word's line break, the form feed, the other controls and the noncharacters become blanks
      {u"Muster\u000BGmbH\u000C", u"Muster GmbH "},
      {u"a\u0001b\u001Fc", u"a b c"},
      {u"x\uFFFEy\uFFFFz", u"x y z"},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    const QString want = QString::fromUtf16(c.fixed);
    SCOPED_TRACE(text.toStdString());
    QString fixed = text;
    EXPECT_EQ(FixFileText(fixed), text != want);
    EXPECT_EQ(fixed, want);
    // The UTF-8 form agrees with the text form.
    QByteArray utf8 = text.toUtf8();
    EXPECT_EQ(FixFileTextUtf8(utf8), text != want);
    EXPECT_EQ(QString::fromUtf8(utf8), want);
  }
}

// A NUL cut a text there: it is a blank, and what follows it stays.
TEST(FileText, NulKeepsWhatFollows) {
  QString text = QStringLiteral("Fabrikat X");
  text[7] = QChar(0);
  EXPECT_TRUE(FixFileText(text));
  EXPECT_EQ(text, QStringLiteral("Fabrika  X"));
  QByteArray utf8("ab\0cd", 5);
  EXPECT_TRUE(FixFileTextUtf8(utf8));
  EXPECT_EQ(utf8, QByteArray("ab cd"));
}

TEST(FileText, LogsNestAndBelongToTheirThread) {
  FixedTextLog::Note(u"nobody listens");
  FixedTextLog outer;
  FixedTextLog::Note(u"one");
  {
    FixedTextLog inner;
    FixedTextLog::Note(u"two");
    EXPECT_EQ(inner.Texts(), std::vector<QString>{QStringLiteral("two")});
  }
  FixedTextLog::Note(u"three");
  EXPECT_EQ(outer.Texts(), (std::vector<QString>{QStringLiteral("one"), QStringLiteral("three")}));
}

TEST(FileText, QuotesALinesWorth) {
  EXPECT_EQ(QuotedText(u"kurz"), QStringLiteral("kurz"));
  EXPECT_EQ(QuotedText(u"zwei\r\nZeilen\ndrei"), QStringLiteral("zwei Zeilen drei"));
  const QString long_text(200, QChar(u'x'));
  const QString quoted = QuotedText(long_text);
  EXPECT_EQ(quoted.size(), foundation::kQuotedTextChars);
  EXPECT_EQ(quoted, QString(foundation::kQuotedTextChars - 1, QChar(u'x')) + QChar(u'…'));
  EXPECT_EQ(QuotedText(QString(foundation::kQuotedTextChars, QChar(u'y'))).size(), foundation::kQuotedTextChars);
  // A character outside the basic plane is never cut in half.
  QString emoji = QString(foundation::kQuotedTextChars - 2, QChar(u'z')) + QStringLiteral("😀😀");
  const QString cut = QuotedText(emoji);
  EXPECT_FALSE(cut.at(cut.size() - 2).isHighSurrogate());
  EXPECT_TRUE(cut.endsWith(QChar(u'…')));
}

}  // namespace file_text_test
