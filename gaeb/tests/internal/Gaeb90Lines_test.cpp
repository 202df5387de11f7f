#include "gaeb/internal/Gaeb90Lines.h"

#include <gtest/gtest.h>

#include "foundation/Stream.h"
#include "foundation/Utils.TextDev.h"
#include "gaeb/internal/Gaeb90Fields.h"
#include "testsupport/TestSupport.h"

namespace gaeb::internal {
namespace {

// Every line of a reader until its end, at most `limit` to stop a runaway loop.
QStringList ReadAll(Gaeb90LineReader& reader, int limit = 100) {
  QStringList lines;
  while (lines.size() < limit) {
    std::optional<QString> line = reader.Next();
    if (!line) break;
    lines << *line;
  }
  return lines;
}

TEST(Gaeb90LineWriter, PadsNumbersAndEndsEachRecord) {
  MemoryStream stream;
  TTextFiler filer(&stream, false);
  filer.Open();
  Gaeb90LineWriter writer(&filer);
  writer.Write(u"21"_qs + QString(60, u'x'));
  writer.Write(u"31");
  const QString long_record = u"02"_qs + QString(75, u'n');  // written whole, the number after it
  writer.Write(long_record);
  EXPECT_EQ(writer.Count(), 3);

  const QByteArray expected = "21" + QByteArray(60, 'x') + QByteArray(12, ' ') + "000001\r\n" +  //
                              "31" + QByteArray(72, ' ') + "000002\r\n" +                        //
                              "02" + QByteArray(75, 'n') + "000003\r\n";
  EXPECT_EQ(stream.Bytes(), expected);
  EXPECT_EQ(stream.Bytes().indexOf("000001"), 74);  // columns 75-80
}

TEST(Gaeb90LineWriter, WritesTheDosCodePage) {
  MemoryStream stream;
  TTextFiler filer(&stream, false);
  filer.Open();
  Gaeb90LineWriter writer(&filer);
  writer.Write(u"T1§³Øäß²°€ \u2713");  // the check mark has no place in the code page
  EXPECT_EQ(stream.Bytes().left(12), QByteArray("T1\xF5\xFC\x9D\x84\xE1\xFD\xF8\xD5 ?"));
}

TEST(Gaeb90LineWriter, KeepsEveryRecordOnOneLine) {
  MemoryStream stream;
  TTextFiler filer(&stream, false);
  filer.Open();
  Gaeb90LineWriter writer(&filer);
  writer.Write(u"01Zeile eins\r\nZeile\tzwei\x1A");
  const QByteArray bytes = stream.Bytes();
  // A tab would shift the columns after it for every reader that expands it: a blank, too.
  EXPECT_EQ(bytes.left(25), QByteArray("01Zeile eins  Zeile zwei "));
  EXPECT_EQ(bytes.size(), 82);
  EXPECT_TRUE(bytes.endsWith("000001\r\n"));
}

TEST(Gaeb90LineWriter, CountsWithoutAFile) {
  Gaeb90LineWriter writer(nullptr);
  for (int i = 0; i < 5; ++i) writer.Write(u"26");
  EXPECT_EQ(writer.Count(), 5);
}

TEST(Gaeb90LineReader, ToleratesWhatRealFilesDo) {
  // Breaks CR LF, LF CR, LF and CR, a short header line, DOS bytes and a final 0x1A.
  TTextFiler filer(testsupport::TestDataPath(u"gaeb90/oddities.d83"_qs), true);
  filer.SetReadBuf(82);
  filer.Open();
  Gaeb90LineReader reader(filer, false);
  const QStringList lines = ReadAll(reader);
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(reader.Count(), 6);
  EXPECT_EQ(lines[0].size(), 80);
  EXPECT_EQ(Gaeb90RecordView(lines[0]).Text(Gaeb90Field::kR00ClientAwardNo), u"V-2026/17"_qs);
  EXPECT_EQ(lines[1], u"01Bauvorhaben mit kurzer Zeile"_qs);
  EXPECT_EQ(Gaeb90RecordView(lines[1]).Date(Gaeb90Field::kR01CreateDate), 0);
  EXPECT_EQ(lines[2], u"T1§³Øäß²°"_qs);
  EXPECT_EQ(Gaeb90RecordView(lines[2]).Type(), kGaeb90T1);
  EXPECT_EQ(Gaeb90RecordView(lines[3]).Text(Gaeb90Field::kR08CurrencyLabel), u"Euro €"_qs);
  EXPECT_EQ(Gaeb90RecordView(lines[4]).Type(), 99);
  // The end-of-file mark of DOS editors arrives as a blank line, which readers skip.
  EXPECT_EQ(Gaeb90RecordView(lines[5]).Type(), kGaeb90Blank);
  EXPECT_EQ(reader.Next(), std::nullopt);
}

// Records of 64 KB and a file without line breaks were held whole, each line three times over on
// its way to a record: a line comes back cut to kGaeb90MaxLineBytes, the rest read past.
TEST(Gaeb90LineReader, KeepsNoMoreOfALineThanItsBound) {
  const QByteArray one_line = ("26   Langtextzeile" + QByteArray(56, ' ') + "000001").repeated(50000);
  MemoryStream stream(one_line + "\r\n99\r\n");
  TTextFiler filer(&stream, true);
  filer.Open();
  Gaeb90LineReader reader(filer, false);
  EXPECT_EQ(reader.Next(), QString::fromLatin1(one_line.left(kGaeb90MaxLineBytes)));
  EXPECT_EQ(filer.LastLineLength(), one_line.size());
  EXPECT_EQ(ReadAll(reader), QStringList{u"99"_qs});
}

TEST(Gaeb90LineReader, ReadsTheAnsiCodePageOnRequest) {
  MemoryStream stream(QByteArray("T1\x84\xD5\xE4\r\n"));
  TTextFiler filer(&stream, true);
  filer.Open();
  Gaeb90LineReader reader(filer, true);
  EXPECT_EQ(ReadAll(reader), QStringList{u"T1„Õä"_qs});
}

TEST(Gaeb90LineReader, ReadsBackWhatTheWriterWrote) {
  MemoryStream stream;
  {
    TTextFiler filer(&stream, false);
    filer.Open();
    Gaeb90LineWriter writer(&filer);
    Gaeb90RecordBuilder prices(23);
    EXPECT_FALSE(prices.SetCode(Gaeb90Field::kR23OZ, u"01.0010").has_value());
    EXPECT_FALSE(prices.SetNumber(Gaeb90Field::kR23UnitPrice, 1234.5L).has_value());
    EXPECT_FALSE(prices.SetNumber(Gaeb90Field::kR23FreeQuantity, -0.125L).has_value());
    writer.Write(prices);
    Gaeb90RecordBuilder text(26);
    text.SetText(Gaeb90Field::kR26Text, u"Mörtel für Außenwände");
    writer.Write(text);
  }
  stream.SetPosition(0);
  TTextFiler filer(&stream, true);
  filer.Open();
  Gaeb90LineReader reader(filer, false);
  const QStringList lines = ReadAll(reader);
  ASSERT_EQ(lines.size(), 2);
  const Gaeb90RecordView prices(lines[0]);
  EXPECT_EQ(prices.Text(Gaeb90Field::kR23OZ), u"01.0010  "_qs);
  EXPECT_EQ(prices.Number(Gaeb90Field::kR23UnitPrice), 1234.5L);
  EXPECT_EQ(prices.Number(Gaeb90Field::kR23FreeQuantity), -0.125L);
  EXPECT_EQ(prices.Number(Gaeb90Field::kR23TotalPrice), std::nullopt);
  EXPECT_EQ(lines[0].right(6), u"000001"_qs);
  EXPECT_EQ(Gaeb90RecordView(lines[1]).Text(Gaeb90Field::kR26Text), u"Mörtel für Außenwände"_qs);
  EXPECT_EQ(lines[1].right(6), u"000002"_qs);
}

}  // namespace
}  // namespace gaeb::internal
