// The program's string tools: the DOS and ANSI code-page encodings of the GAEB files, padding,
// joining, searching with a start index, fixed-width word wrapping, number texts, byte-order marks,
// streams and bytes, line and column arithmetic. Everything is stateless and thread-safe; the DOS
// encoding is one fixed table (code page 858), so output is the same on every machine.
#pragma once

#include <cstdint>
#include <memory>

#include <QByteArray>
#include <QString>
#include <QStringView>

#include "foundation/Utils.WStrFct.h"

// The ANSI code page of 8-bit texts: code page 1252.
class TANSIEncoding : public TMBCSEncoding {
 public:
  TANSIEncoding() : TMBCSEncoding(1252) {}
  [[nodiscard]] std::unique_ptr<TEncoding> Clone() const override { return std::make_unique<TANSIEncoding>(); }
};

// The DOS code page of GAEB 90 files: code page 858 (850 with "€" at 0xD5).
class TASCIIEncoding : public TMBCSEncoding {
 public:
  TASCIIEncoding() : TMBCSEncoding(858) {}
  [[nodiscard]] std::unique_ptr<TEncoding> Clone() const override { return std::make_unique<TASCIIEncoding>(); }
};

// The program-wide DOS encoding (alive until program end, any thread).
[[nodiscard]] const TASCIIEncoding& OemEncoding();
// New encodings; the caller owns them.
[[nodiscard]] std::unique_ptr<TASCIIEncoding> OemCodePageEncoding();
[[nodiscard]] std::unique_ptr<TANSIEncoding> AnsiCodePageEncoding();
// True for the code pages the program has tables or codecs for: 437, 850, 858, 1252, 1200, 1201, 65001.
[[nodiscard]] bool IsCodePageValid(int code_page);

// Text to DOS bytes (missing characters become '?') and back.
[[nodiscard]] QByteArray StrToOemStr(QStringView text);
[[nodiscard]] QString OemStrToStr(QByteArrayView bytes);
// ANSI (cp1252) bytes to DOS bytes.
[[nodiscard]] QByteArray AnsiToOemStr(QByteArrayView ansi);
// Text to ANSI (cp1252) bytes (missing characters become '?') and back.
[[nodiscard]] QByteArray StrToAnsiStr(QStringView text);
[[nodiscard]] QString AnsiStrToStr(QByteArrayView ansi);
