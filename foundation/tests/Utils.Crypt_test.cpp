/*
 * Checks the helpers for Base64, wiping and text encryption through their public functions, with
 * fixed values and round trips. The Base64 tests cover the text form, its length formulas and the
 * stream variants. The CryptStr tests encrypt with one set of arguments and decrypt with a
 * matching set, and the last test does the same for byte arrays. Input that cannot be decoded is
 * expected to raise ECipherError.
 */
#include "foundation/Utils.Crypt.h"

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace {

TEST(Base64Test, EncodedLengthCountsLineBreaks) {
  // 57 bytes fill one line of 76 characters. The 58th opens a second line: 80 characters plus 2
  // for the CR LF make 82.
  const std::pair<int64_t, int64_t> cases[] = {{0, 0},   {1, 4},   {3, 4},     {4, 8},
                                               {57, 76}, {58, 82}, {114, 154}, {115, 160}};
  for (const auto& [n, expected] : cases) {
    EXPECT_EQ(Base64EncodedLength(n), expected) << n;
    QByteArray bytes(n, 'x');
    EXPECT_EQ(Base64EncodeStr(bytes).size(), expected) << n;
  }
  // The decoded length is an upper bound worked out from the text length alone: 5 characters count
  // as two groups of four, hence 6 bytes.
  EXPECT_EQ(Base64DecodedLength(4), 3);
  EXPECT_EQ(Base64DecodedLength(5), 6);
  EXPECT_EQ(Base64DecodedLength(0), 0);
}

TEST(Base64Test, LinesOf76SeparatedByCrLf) {
  QByteArray bytes;
  for (int i = 0; i < 200; ++i) bytes.append(char(i * 7));
  const QByteArray text = Base64EncodeStr(bytes);
  const QList<QByteArray> lines = text.split('\n');
  // 200 bytes are three lines of 57 and a rest of 29. Splitting at the line feed leaves the CR on
  // the first three lines, so they measure 77.
  ASSERT_EQ(lines.size(), 4);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[i].size(), 77);
    EXPECT_TRUE(lines[i].endsWith('\r'));
  }
  EXPECT_FALSE(text.endsWith('\n'));
  EXPECT_EQ(Base64DecodeStr(text), bytes);
}

TEST(Base64Test, KnownValuesAndRoundTrips) {
  EXPECT_EQ(Base64EncodeStr(QByteArray()), QByteArray());
  EXPECT_EQ(Base64DecodeStr(QByteArray()), QByteArray());
  EXPECT_EQ(Base64EncodeStr("f"), "Zg==");
  EXPECT_EQ(Base64EncodeStr("fo"), "Zm8=");
  EXPECT_EQ(Base64EncodeStr("foo"), "Zm9v");
  EXPECT_EQ(Base64DecodeStr("Zm9vYg=="), "foob");
  EXPECT_EQ(Base64DecodeStr("Zm9vYg"), "foob");  // padding may be missing
  EXPECT_EQ(Base64DecodeStr("Zm9v\r\nYmFy"), "foobar");
  EXPECT_EQ(Base64DecodeStr(QByteArray("\0\xff", 2).toBase64()), QByteArray("\0\xff", 2));
}

TEST(Base64Test, MalformedInputRaises) {
  // In order: a character outside the alphabet, a lone character after a full group (6 bits make
  // no byte), data after the padding, and a lone character by itself.
  for (const char* bad : {"Zm9v!", "Zm9vY", "Zg==Zg==", "Z"}) {
    EXPECT_THROW((void)Base64DecodeStr(bad), ECipherError) << bad;
  }
}

TEST(Base64Test, Streams) {
  MemoryStream in(QByteArray(100, 'a'));
  MemoryStream encoded;
  Base64EncodeStream(in, encoded);
  EXPECT_EQ(encoded.Size(), Base64EncodedLength(100));
  // Encoding leaves the position at the end of what it wrote, so the stream is rewound before it
  // is read.
  encoded.SetPosition(0);
  MemoryStream decoded;
  Base64DecodeStream(encoded, decoded);
  EXPECT_EQ(decoded.Bytes(), QByteArray(100, 'a'));
}

TEST(WipeTest, ZeroesOwnCopyOnly) {
  QByteArray empty;
  EXPECT_EQ(WipeAnsiStr(empty), 0);
  QByteArray secret("geheim");
  const QByteArray shared = secret;  // an implicitly shared copy keeps its bytes
  EXPECT_EQ(WipeAnsiStr(secret), 6);
  EXPECT_TRUE(secret.isEmpty());
  EXPECT_EQ(shared, "geheim");
  QString wide = QStringLiteral("Passwort");
  WipeStr(wide);
  EXPECT_TRUE(wide.isEmpty());
}

TEST(CryptStrTest, PaddedRoundTripAndFreshCipherTexts) {
  const QByteArray key = "0123456789abcdefghij";
  // The flags after the key choose encryption and Base64, and the last number is the pad length.
  // Decryption passes 0 there and still gets the 5 characters back without padding.
  const QByteArray a = CryptStr("abcde", key, true, true, 20);
  const QByteArray b = CryptStr("abcde", key, true, true, 20);
  EXPECT_NE(a, b);
  EXPECT_FALSE(a.contains('\n'));
  EXPECT_EQ(CryptStr(a, key, false, true, 0), "abcde");
  EXPECT_EQ(CryptStr(b, key, false, true, 0), "abcde");
  // Longer texts are cut to the pad length.
  const QByteArray long_text(30, 'z');
  EXPECT_EQ(CryptStr(CryptStr(long_text, key, true, true, 20), key, false, true, 0), QByteArray(20, 'z'));
  // Without padding and without Base64 the raw bytes come back too.
  const QByteArray raw = CryptStr("abc", key, true, false, 0);
  EXPECT_EQ(CryptStr(raw, key, false, false, 0), "abc");
  EXPECT_NE(CryptStr(a, "another key", false, true, 0), "abcde");
}

TEST(CryptStrTest, EmptyCases) {
  EXPECT_EQ(CryptStr(QByteArray(), "k", true, true, 0), QByteArray());
  EXPECT_EQ(CryptStr(QByteArray(), "k", false, true, 20), QByteArray());
  // An empty text padded to 20 still gives a cipher text that reads back empty.
  const QByteArray padded = CryptStr(QByteArray(), "k", true, true, 20);
  EXPECT_FALSE(padded.isEmpty());
  EXPECT_EQ(CryptStr(padded, "k", false, true, 0), QByteArray());
}

TEST(CryptStrTest, BrokenCipherTextRaises) {
  // The first text is taken as 5 raw bytes, the second already fails as Base64 because of the
  // exclamation mark.
  EXPECT_THROW((void)CryptStr("short", "k", false, false, 0), ECipherError);
  EXPECT_THROW((void)CryptStr("not base64!", "k", false, true, 0), ECipherError);
}

TEST(CipherBytesTest, RoundTripOfBlocks) {
  for (int n : {0, 1, 15, 16, 17, 1000}) {
    QByteArray plain;
    for (int i = 0; i < n; ++i) plain.append(char(i));
    const QByteArray cipher = EncipherBytes(plain, "rights key");
    // The cipher text is 16 bytes longer than the plain text at each size, without rounding up to
    // blocks: 17 bytes give 33, and an empty input gives 16.
    EXPECT_EQ(cipher.size(), n + 16);
    EXPECT_EQ(DecipherBytes(cipher, "rights key"), plain) << n;
  }
}

}  // namespace
