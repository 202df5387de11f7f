#include "text/internal/Cp1252.h"

#include "foundation/internal/CodePageTables.h"

namespace text::internal {

using foundation::internal::CodePage;

QChar DecodeCp1252(char byte) {
  return QChar(foundation::internal::DecodeByte(static_cast<uint8_t>(byte), CodePage::kCp1252));
}

QString DecodeCp1252(QByteArrayView bytes) { return foundation::internal::Decode(bytes, CodePage::kCp1252); }

int Cp1252Byte(QChar ch) { return foundation::internal::EncodeChar(ch.unicode(), CodePage::kCp1252); }

QByteArray EncodeCp1252(QStringView text) { return foundation::internal::Encode(text, CodePage::kCp1252); }

}  // namespace text::internal
