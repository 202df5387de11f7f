#include "foundation/Utils.TextDev.h"

#include <QFile>

#include <gtest/gtest.h>

#include "foundation/Utils.FileTools.h"
#include "testsupport/TestSupport.h"

namespace {

// All lines of a filer until Eof(), at most `limit` to stop a runaway loop.
QList<QByteArray> ReadAllLines(TTextFiler& filer, int limit = 100) {
  QList<QByteArray> lines;
  while (!filer.Eof() && lines.size() < limit) lines << filer.ReadLn();
  return lines;
}

}  // namespace

TEST(TTextFiler, ReadsEveryKindOfLineBreak) {
  testsupport::TempFolder folder;
  const QString path = folder.Write(QStringLiteral("breaks.d83"), QByteArray("a\r\nb\n\rc"));
  // Every chunk size, so that a break pair split across two chunks is covered.
  for (int read_buf : {-5, 0, 1, 2, 3, 128}) {
    SCOPED_TRACE(read_buf);
    TTextFiler filer(path, true);
    filer.SetReadBuf(read_buf);
    filer.Open();
    EXPECT_EQ(ReadAllLines(filer), (QList<QByteArray>{"a", "b", "c"}));
  }
  // The same on a caller's stream; lone CR and LF each end one line, empty lines stay.
  MemoryStream stream(QByteArray("x\ry\n\nz\r\n\r\n"));
  TTextFiler filer(&stream, false);
  filer.SetReadBuf(2);
  filer.Open();
  EXPECT_EQ(ReadAllLines(filer), (QList<QByteArray>{"x", "y", "", "z", ""}));
}

TEST(TTextFiler, NeutralisesControlCharacters) {
  MemoryStream stream(QByteArray("a\0b\fc\td\x84\xff", 9));
  TTextFiler filer(&stream, true);
  filer.Open();
  EXPECT_EQ(filer.ReadLn(), QByteArray("a b c\td\x84\xff"));
}

// A file without line breaks was held whole as one line (three times its size with its decoding):
// with a bound, the rest of a longer line is read past, its length and control bytes still known.
TEST(TTextFiler, LinesBeyondTheBoundComeBackCut) {
  const QByteArray wide = "ab" + QByteArray(5000, 'x') + '\x01' + QByteArray(3000, 'y');
  MemoryStream stream(wide + "\r\nshort\r\n" + QByteArray(10, 'z'));
  TTextFiler filer(&stream, true);
  filer.SetMaxLineBytes(100);
  filer.Open();
  EXPECT_EQ(filer.ReadLn(), wide.left(100));
  EXPECT_EQ(filer.LastLineLength(), wide.size());
  EXPECT_TRUE(filer.LastLineHadControlBytes());  // beyond the bound too
  EXPECT_EQ(filer.ReadLn(), QByteArray("short"));
  EXPECT_EQ(filer.LastLineLength(), 5);
  EXPECT_FALSE(filer.LastLineHadControlBytes());
  EXPECT_EQ(filer.ReadLn(), QByteArray(10, 'z'));  // the last line, without a break
  EXPECT_EQ(filer.LastLineLength(), 10);
}

TEST(TTextFiler, EndOfFileRules) {
  testsupport::TempFolder folder;
  const QString path = folder.Write(QStringLiteral("end.d83"), QByteArray("one\r\ntwo\r\n"));
  {
    // Read-only: the end shows only after a read that found nothing.
    TTextFiler filer(path, true);
    filer.Open();
    EXPECT_EQ(filer.ReadLn(), QByteArray("one"));
    EXPECT_EQ(filer.ReadLn(), QByteArray("two"));
    EXPECT_FALSE(filer.Eof());
    EXPECT_EQ(filer.ReadLn(), QByteArray());
    EXPECT_TRUE(filer.Eof());
  }
  {
    // Writable file stream: the end shows right after the last line.
    TTextFiler filer(path, false);
    filer.SetCreateNew(false);
    filer.Open();
    EXPECT_EQ(filer.ReadLn(), QByteArray("one"));
    EXPECT_EQ(filer.ReadLn(), QByteArray("two"));
    EXPECT_TRUE(filer.Eof());
  }
  // A last line without a break is still a line.
  const QString open_end = folder.Write(QStringLiteral("open.d83"), QByteArray("one\r\ntwo"));
  TTextFiler filer(open_end, true);
  filer.Open();
  EXPECT_EQ(ReadAllLines(filer), (QList<QByteArray>{"one", "two"}));
  filer.Close();
  EXPECT_TRUE(filer.Eof());
}

TEST(TTextFiler, LongLinesSpanChunks) {
  const QByteArray longline(1000, 'x');
  MemoryStream stream(longline + "\r\nshort");
  TTextFiler filer(&stream, true);
  filer.SetReadBuf(7);
  filer.Open();
  EXPECT_EQ(filer.ReadLn(), longline);
  EXPECT_EQ(filer.ReadLn(), QByteArray("short"));
}

TEST(TTextFiler, WritesLinesWithCrLf) {
  testsupport::TempFolder folder;
  const QString path = folder.Write(QStringLiteral("out.d83"), QByteArray("old content that is longer"));
  {
    TTextFiler filer(path, false);
    filer.Open();
    filer.WriteLn("T0");
    filer.WriteLn(QByteArray("\x8e\x99", 2));
    EXPECT_EQ(filer.Size(), 8);
    EXPECT_EQ(filer.Position(), 8);
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("T0\r\n\x8e\x99\r\n"));
  TTextFiler closed(path, true);
  EXPECT_EQ(closed.Size(), 8);  // the file's size while closed
  EXPECT_EQ(closed.Position(), 0);
}

TEST(TTextFiler, Errors) {
  testsupport::TempFolder folder;
  TTextFiler filer(folder.File(QStringLiteral("missing.d83")), true);
  EXPECT_EQ(filer.Size(), 0);
  try {
    (void)filer.ReadLn();
    FAIL();
  } catch (const ETextFilerError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Datei ist nicht geöffnet!"));
  }
  EXPECT_THROW(filer.WriteLn("x"), ETextFilerError);
  EXPECT_THROW((void)filer.Read(3), ETextFilerError);
  try {
    filer.Open();
    FAIL();
  } catch (const EOSError& e) {
    EXPECT_TRUE(e.Message().contains(folder.File(QStringLiteral("missing.d83"))));
  }
  EXPECT_FALSE(filer.Active());

  MemoryStream stream(QByteArray("abc"));
  TTextFiler open(&stream, false);
  open.Open();
  EXPECT_NO_THROW(open.SetReadOnly(false));  // the same value is no change
  try {
    open.SetReadOnly(true);
    FAIL();
  } catch (const ETextFilerError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Operation bei geöffneter Datei nicht möglich!"));
  }
  EXPECT_THROW(open.SetFileName(QStringLiteral("x")), ETextFilerError);
  EXPECT_THROW(open.SetStream(nullptr), ETextFilerError);
  EXPECT_EQ(open.Read(0), QByteArray());
  EXPECT_EQ(open.Read(10), QByteArray("abc"));
  open.Close();
  EXPECT_EQ(open.Size(), 3);  // the caller's stream stays and keeps its size
}
