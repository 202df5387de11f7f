#include "text/internal/Cp1252.h"

namespace text::internal {
namespace {

// Bytes 0x80 to 0x9F; the other bytes equal their Latin-1 code point.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

}  // namespace

QChar DecodeCp1252(char byte) {
  const auto b = static_cast<unsigned char>(byte);
  if (b >= 0x80 && b < 0xA0) return QChar(kHigh[b - 0x80]);
  return QChar(char16_t(b));
}

QString DecodeCp1252(QByteArrayView bytes) {
  QString result(bytes.size(), Qt::Uninitialized);
  QChar* out = result.data();
  for (const char c : bytes) *out++ = DecodeCp1252(c);
  return result;
}

int Cp1252Byte(QChar ch) {
  const char16_t u = ch.unicode();
  if (u < 0x80 || (u >= 0xA0 && u < 0x100)) return u;
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == u) return 0x80 + i;
  }
  return -1;
}

QByteArray EncodeCp1252(QStringView text) {
  QByteArray result(text.size(), Qt::Uninitialized);
  char* out = result.data();
  for (const QChar ch : text) {
    const int b = Cp1252Byte(ch);
    *out++ = b < 0 ? '?' : static_cast<char>(b);
  }
  return result;
}

}  // namespace text::internal
