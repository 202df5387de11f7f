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
