// Windows code page 1252 (the ANSI code page of RTF texts and of some XML files) for the text
// library, on the program's ANSI code page (foundation/Utils.StrFct.h), so the result does not depend on
// iconv or the locale.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace text::internal {

// Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D are unassigned and map to the C1 control of the same number,
// as Windows does, so every byte survives a decode/encode round trip.
[[nodiscard]] QString DecodeCp1252(QByteArrayView bytes);
[[nodiscard]] QChar DecodeCp1252(char byte);
// Characters without a byte become '?'.
[[nodiscard]] QByteArray EncodeCp1252(QStringView text);
// The byte of `ch`, or -1 when code page 1252 has none.
[[nodiscard]] int Cp1252Byte(QChar ch);

}  // namespace text::internal
