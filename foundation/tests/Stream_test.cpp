#include "foundation/Stream.h"

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

TEST(Stream, MemoryAndFileStreamsAgree) {
  testsupport::TempFolder folder;
  const QString path = folder.File(QStringLiteral("a.bin"));
  {
    FileStream file(path, FileMode::kCreate);
    file.WriteBytes(QByteArrayLiteral("hello world"));
    file.SetSize(5);
    EXPECT_EQ(file.Size(), 5);
    file.Close();
  }
  MemoryStream memory;
  memory.LoadFromFile(path);
  EXPECT_EQ(memory.Bytes(), QByteArrayLiteral("hello"));
  memory.Seek(0, SeekOrigin::kEnd);
  memory.WriteBytes(QByteArrayLiteral("!"));
  MemoryStream copy;
  EXPECT_EQ(copy.CopyFrom(memory, 0), 6);
  EXPECT_EQ(copy.Bytes(), QByteArrayLiteral("hello!"));
  char buffer[10];
  copy.SetPosition(4);
  EXPECT_THROW(copy.ReadBuffer(buffer, 3), EReadError);
  EXPECT_THROW(copy.Seek(-1, SeekOrigin::kBeginning), EStreamError);
}

TEST(Stream, OpenErrorsNameThePath) {
  try {
    FileStream file(QStringLiteral("/nonexistent/dir/x.d84"), FileMode::kOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("/nonexistent/dir/x.d84")));
  }
  EXPECT_THROW(FileStream(QStringLiteral("/nonexistent/dir/x.d84"), FileMode::kCreate), EFCreateError);
}

TEST(Stream, GrowingAMemoryStreamFillsWithZeros) {
  MemoryStream memory(QByteArrayLiteral("ab"));
  memory.SetSize(6);
  EXPECT_EQ(memory.Bytes(), QByteArray("ab\0\0\0\0", 6));
  memory.Seek(8, SeekOrigin::kBeginning);
  memory.WriteBytes(QByteArrayLiteral("z"));
  EXPECT_EQ(memory.Bytes(), QByteArray("ab\0\0\0\0\0\0z", 9));
  memory.SetSize(1);
  EXPECT_EQ(memory.Bytes(), QByteArrayLiteral("a"));
}

// Large buffers are grown in place by the allocator and marked for huge pages: checked against
// plain byte arrays given the same writes, seeks and cuts, across several growth steps.
TEST(Stream, LargeMemoryStreamKeepsContentAndPositionsAcrossGrowth) {
  const auto pattern = [](int64_t at, int64_t n) {
    QByteArray bytes(static_cast<qsizetype>(n), Qt::Uninitialized);
    for (int64_t i = 0; i < n; ++i) bytes[static_cast<qsizetype>(i)] = static_cast<char>((at + i) * 131 % 251);
    return bytes;
  };
  MemoryStream stream;
  QByteArray expected;
  const auto write = [&](const QByteArray& bytes) {
    const int64_t at = stream.Position();
    if (at > expected.size()) expected.append(QByteArray(static_cast<qsizetype>(at) - expected.size(), '\0'));
    expected.replace(static_cast<qsizetype>(at), std::min<qsizetype>(bytes.size(), expected.size() - at), bytes);
    EXPECT_EQ(stream.Write(bytes.constData(), bytes.size()), bytes.size());
    EXPECT_EQ(stream.Position(), at + bytes.size());
  };

  // Pieces of odd sizes up to 40 MB; a copy taken on the way keeps what it had.
  QByteArray copy_at_9mb;
  for (int64_t size = 1; stream.Size() < (int64_t{40} << 20); size = size * 3 + 7) {
    write(pattern(stream.Position(), std::min<int64_t>(size, int64_t{3} << 20)));
    if (copy_at_9mb.isEmpty() && stream.Size() > (int64_t{9} << 20)) copy_at_9mb = stream.Bytes();
  }
  ASSERT_FALSE(copy_at_9mb.isEmpty());
  EXPECT_EQ(copy_at_9mb, expected.left(copy_at_9mb.size()));
  EXPECT_EQ(stream.Bytes(), expected);

  // Overwrite in the middle, then across the end, then past it (the gap reads as zeros).
  stream.SetPosition(int64_t{5} << 20);
  write(pattern(1, 1 << 20));
  stream.Seek(-100, SeekOrigin::kEnd);
  write(pattern(2, 1 << 20));
  stream.Seek(int64_t{7} << 20, SeekOrigin::kEnd);
  write(pattern(3, 12345));
  EXPECT_EQ(stream.Size(), expected.size());
  EXPECT_EQ(stream.Bytes(), expected);

  // Cut below the huge-page size and grow again by SetSize: zeros, the position kept where valid.
  stream.SetSize(int64_t{6} << 20);
  expected.truncate(6 << 20);
  EXPECT_EQ(stream.Position(), int64_t{6} << 20);
  stream.SetSize(int64_t{20} << 20);
  expected.append(QByteArray(14 << 20, '\0'));
  EXPECT_EQ(stream.Bytes(), expected);
  stream.SetPosition(int64_t{6} << 20);
  char back[64];
  stream.ReadBuffer(back, sizeof back);
  EXPECT_EQ(QByteArray(back, sizeof back), QByteArray(sizeof back, '\0'));
  stream.SetPosition(3);
  stream.ReadBuffer(back, sizeof back);
  EXPECT_EQ(QByteArray(back, sizeof back), expected.mid(3, sizeof back));
}
