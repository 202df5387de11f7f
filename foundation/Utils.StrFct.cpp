#include "foundation/Utils.StrFct.h"

#include "foundation/internal/CodePageTables.h"

namespace {

using foundation::internal::CodePage;

}  // namespace

// ---- Encodings ----

const TASCIIEncoding& OemEncoding() {
  static const TASCIIEncoding encoding;
  return encoding;
}

std::unique_ptr<TASCIIEncoding> OemCodePageEncoding() { return std::make_unique<TASCIIEncoding>(); }

std::unique_ptr<TANSIEncoding> AnsiCodePageEncoding() { return std::make_unique<TANSIEncoding>(); }

bool IsCodePageValid(int code_page) { return TEncoding::GetEncoding(code_page) != nullptr; }

QByteArray StrToOemStr(QStringView text) { return foundation::internal::Encode(text, CodePage::kCp858); }

QString OemStrToStr(QByteArrayView bytes) { return foundation::internal::Decode(bytes, CodePage::kCp858); }

QByteArray AnsiToOemStr(QByteArrayView ansi) {
  return foundation::internal::Encode(foundation::internal::Decode(ansi, CodePage::kCp1252), CodePage::kCp858);
}

QByteArray StrToAnsiStr(QStringView text) { return foundation::internal::Encode(text, CodePage::kCp1252); }

QString AnsiStrToStr(QByteArrayView ansi) { return foundation::internal::Decode(ansi, CodePage::kCp1252); }
