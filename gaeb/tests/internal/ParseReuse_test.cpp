#include "gaeb/internal/ParseReuse.h"

#include <gtest/gtest.h>

#include "foundation/Stream.h"
#include "testsupport/TestSupport.h"

namespace parse_reuse_test {

// Bytes of several hash pieces (64 KiB) and a part of one.
QByteArray Bytes(char last) {
  QByteArray bytes;
  for (int i = 0; bytes.size() < 200000; ++i) bytes += "Zeile " + QByteArray::number(i) + "\r\n";
  bytes[bytes.size() - 3] = last;
  return bytes;
}

}  // namespace parse_reuse_test

// Bytes in memory are hashed where they stand, a file piece by piece as it is read: the same bytes
// must get the same mark either way, and from wherever the stream stands.
TEST(ParseReuse, TheSameBytesGetTheSameMarkFromMemoryAndFromAFile) {
  using gaeb::internal::SourceMark;
  const QByteArray bytes = parse_reuse_test::Bytes('x');
  testsupport::TempFolder folder;
  FileStream file(folder.Write(QStringLiteral("lv.P83"), "vorweg" + bytes), FileMode::kOpenRead);
  MemoryStream memory(bytes);

  file.SetPosition(6);
  const SourceMark from_file = gaeb::internal::MarkSource(file, bytes.size());
  EXPECT_EQ(file.Position(), file.Size());
  const SourceMark from_memory = gaeb::internal::MarkSource(memory, bytes.size());
  EXPECT_EQ(memory.Position(), memory.Size());
  memory.SetPosition(0);
  SourceMark read;
  EXPECT_EQ(gaeb::internal::ReadForParsing(memory, bytes.size(), read), bytes);
  EXPECT_EQ(from_file.size, bytes.size());
  EXPECT_EQ(from_file.hash, from_memory.hash);
  EXPECT_EQ(read.hash, from_memory.hash);

  // Taken only for the same bytes to the end; else the stream stays where it was.
  file.SetPosition(6);
  EXPECT_TRUE(gaeb::internal::SameSource(file, from_memory));
  EXPECT_EQ(file.Position(), file.Size());
  MemoryStream other(parse_reuse_test::Bytes('y'));
  EXPECT_FALSE(gaeb::internal::SameSource(other, from_memory));
  EXPECT_EQ(other.Position(), 0);
  file.SetPosition(5);
  EXPECT_FALSE(gaeb::internal::SameSource(file, from_memory));
  EXPECT_EQ(file.Position(), 5);
  EXPECT_FALSE(gaeb::internal::SameSource(memory, SourceMark{}));
}
