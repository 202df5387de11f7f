#include "text/internal/Cp1252.h"

#include "foundation/internal/CodePageTables.h"

namespace text::internal {

using foundation::internal::CodePage;

QChar DecodeCp1252(char byte) {
  return QChar(foundation::internal::DecodeByte(static_cast<uint8_t>(byte), CodePage::kCp1252));
}

// ASCII and Latin-1 letters are the same in code page 1252; only 0x80..0x9F need the table.
QString DecodeCp1252(QByteArrayView bytes) {
  QString result(bytes.size(), Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(result.data());
  for (const char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    *out++ = (b < 0x80 || b >= 0xA0) ? char16_t(b) : foundation::internal::DecodeByte(b, CodePage::kCp1252);
  }
  return result;
}

int Cp1252Byte(QChar ch) { return foundation::internal::EncodeChar(ch.unicode(), CodePage::kCp1252); }

QByteArray EncodeCp1252(QStringView text) {
  QByteArray result(text.size(), Qt::Uninitialized);
  char* out = result.data();
  for (const QChar ch : text) {
    const char16_t u = ch.unicode();
    if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
      *out++ = static_cast<char>(u);
    } else {
      const int b = foundation::internal::EncodeChar(u, CodePage::kCp1252);
      *out++ = b < 0 ? '?' : static_cast<char>(b);
    }
  }
  return result;
}

}  // namespace text::internal
