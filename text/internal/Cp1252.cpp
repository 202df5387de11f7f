#include "text/internal/Cp1252.h"

#include "foundation/Utils.StrFct.h"

namespace text::internal {

QChar DecodeCp1252(char byte) { return AnsiByteToChar(byte); }

QString DecodeCp1252(QByteArrayView bytes) { return AnsiStrToStr(bytes); }

int Cp1252Byte(QChar ch) { return AnsiCharToByte(ch); }

// One byte per UTF-16 unit, so positions in the text and in the bytes stay the same: a surrogate
// pair becomes two '?'. ASCII and Latin-1 letters are the same in code page 1252; only the rest
// needs the table.
QByteArray EncodeCp1252(QStringView text) {
  QByteArray result(text.size(), Qt::Uninitialized);
  char* out = result.data();
  for (const QChar ch : text) {
    const char16_t u = ch.unicode();
    if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
      *out++ = static_cast<char>(u);
    } else {
      const int b = AnsiCharToByte(ch);
      *out++ = b < 0 ? '?' : static_cast<char>(b);
    }
  }
  return result;
}

}  // namespace text::internal
