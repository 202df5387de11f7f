#include "foundation/internal/CodePageTables.h"

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace foundation::internal {
namespace {

using namespace Qt::StringLiterals;

const CodePage kAllPages[] = {CodePage::kCp437, CodePage::kCp850, CodePage::kCp858, CodePage::kCp1252};

QByteArray AllBytes() {
  QByteArray bytes(256, '\0');
  for (int i = 0; i < 256; ++i) bytes[i] = char(i);
  return bytes;
}

TEST(CodePageTables, EveryByteRoundTrips) {
  for (CodePage page : kAllPages) {
    SCOPED_TRACE(testing::Message() << "page " << CodePageNumber(page));
    const QString text = Decode(AllBytes(), page);
    ASSERT_EQ(text.size(), 256);
    EXPECT_FALSE(text.contains(QChar(0xFFFD)));
    EXPECT_EQ(Encode(text, page), AllBytes());
  }
}

// Decode widens ASCII eight bytes at a time; byte by byte through DecodeByte is the reference, at
// every offset and length around a block of eight.
TEST(CodePageTables, DecodeAgreesWithTheByteLookup) {
  const QByteArray bytes =
      "Mauerwerk der Au\xDF"
      "enw\xE4nde: 12,5 m2\r\n" +
      AllBytes() + QByteArray(40, 'x') + "\x81";
  for (CodePage page : kAllPages) {
    SCOPED_TRACE(testing::Message() << "page " << CodePageNumber(page));
    for (qsizetype from = 0; from < 20; ++from) {
      for (qsizetype length : {qsizetype(0), qsizetype(7), qsizetype(8), qsizetype(9), bytes.size() - from}) {
        const QByteArrayView part = QByteArrayView(bytes).sliced(from, length);
        QString expected;
        for (char byte : part) expected += QChar(DecodeByte(uint8_t(byte), page));
        ASSERT_EQ(Decode(part, page), expected) << "from " << from << ", length " << length;
      }
    }
  }
}

// Encode takes shortcuts for ASCII and, in cp1252, for the Latin-1 letters; the table search of
// EncodeChar is the reference for every character of the Basic Multilingual Plane below surrogates.
TEST(CodePageTables, EncodeAgreesWithTheCharacterLookup) {
  for (CodePage page : kAllPages) {
    SCOPED_TRACE(testing::Message() << "page " << CodePageNumber(page));
    for (char16_t ch = 1; ch < 0xD800; ++ch) {
      const int byte = EncodeChar(ch, page);
      ASSERT_EQ(Encode(QStringView(&ch, 1), page), QByteArray(1, byte < 0 ? '?' : char(byte))) << int(ch);
    }
  }
}

TEST(CodePageTables, MapsLettersThatDifferBetweenPages) {
  struct Case {
    CodePage page;
    char16_t ch;
    uint8_t byte;
  };
  const Case cases[] = {
      // German letters of the DOS pages
      {CodePage::kCp437, u'Ä', 0x8E},
      {CodePage::kCp850, u'ß', 0xE1},
      {CodePage::kCp858, u'ü', 0x81},
      {CodePage::kCp858, u'Ö', 0x99},
      {CodePage::kCp850, u'§', 0xF5},
      {CodePage::kCp437, u'ß', 0xE1},  // cp437 has beta there, shown as sharp s
      // the euro sign
      {CodePage::kCp858, u'€', 0xD5},  // cp850 has a dotless i there
      {CodePage::kCp850, u'ı', 0xD5},
      {CodePage::kCp1252, u'€', 0x80},
      {CodePage::kCp1252, u'„', 0x84},
      {CodePage::kCp1252, u'ä', 0xE4},
      // bytes cp1252 leaves unassigned read as the C1 control of the same value
      {CodePage::kCp1252, 0x81, 0x81},
      {CodePage::kCp1252, 0x9D, 0x9D},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << CodePageNumber(c.page) << ", byte " << int(c.byte));
    EXPECT_EQ(Encode(QString(QChar(c.ch)), c.page), QByteArray(1, char(c.byte)));
    EXPECT_EQ(Decode(QByteArray(1, char(c.byte)), c.page), QString(QChar(c.ch)));
  }
}

TEST(CodePageTables, MissingCharactersBecomeOneQuestionMark) {
  struct Case {
    CodePage page;
    QString text;
    QByteArray bytes;
  };
  const Case cases[] = {
      {CodePage::kCp850, u"1 €"_s, "1 ?"},
      {CodePage::kCp437, u"€"_s, "?"},
      {CodePage::kCp858, u"„a“"_s, "?a?"},
      {CodePage::kCp1252, u"Ω≈"_s, "??"},
      {CodePage::kCp1252, u"a\U0001F600b"_s, "a?b"},              // a surrogate pair is one character
      {CodePage::kCp858, QString(QChar(0xD800)) + u"x"_s, "?x"},  // a lone surrogate
      {CodePage::kCp1252, QString(QChar(0xDC00)), "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(Encode(c.text, c.page), c.bytes);
  }
}

TEST(CodePageTables, NumbersOfThePages) {
  for (CodePage page : kAllPages) EXPECT_EQ(CodePageFromNumber(CodePageNumber(page)), page);
  EXPECT_EQ(CodePageFromNumber(20127), std::nullopt);
  EXPECT_EQ(CodePageFromNumber(0), std::nullopt);
}

}  // namespace
}  // namespace foundation::internal
