/*
 * Converts text between UTF-16 and bytes, orders texts by German collation and handles byte-order
 * marks. The encoding classes share the TEncoding interface: one works through code-page tables,
 * the others produce UTF-8 and UTF-16. DetectBOMKind recognises a mark in raw bytes;
 * DetectPreamble maps its result to a shared encoding, while AnsiBytesToStrBOM uses it to decode
 * and strip in one go.
 */
#include "foundation/Utils.WStrFct.h"

#include <QCollator>
#include <QLocale>
#include <QtEndian>

#include "foundation/internal/CodePageTables.h"

namespace {

using foundation::internal::CodePage;
using foundation::internal::CodePageFromNumber;

CodePage TablePage(int code_page) { return CodePageFromNumber(code_page).value_or(CodePage::kCp1252); }

// A collator is not safe to share between threads, so each thread keeps its own pair.
const QCollator& Collator(bool case_sensitive) {
  // Set up once in the lambda on a thread's first call. The locale is fixed, so the order does not
  // follow the user's system settings.
  thread_local const QCollator insensitive = [] {
    QCollator collator(QLocale(QLocale::German, QLocale::Germany));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
  }();
  thread_local const QCollator sensitive = [] {
    QCollator collator(QLocale(QLocale::German, QLocale::Germany));
    collator.setCaseSensitivity(Qt::CaseSensitive);
    return collator;
  }();
  return case_sensitive ? sensitive : insensitive;
}

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

}  // namespace

TEncoding::~TEncoding() = default;

QByteArray TEncoding::GetPreamble() const { return {}; }

// Built on first use and kept until the program ends, so callers may hold the reference but must
// not free it; GetEncoding instead hands over a new object.
const TEncoding& TEncoding::ANSI() {
  static const TMBCSEncoding encoding(1252);
  return encoding;
}

const TEncoding& TEncoding::UTF8() {
  static const TUTF8Encoding encoding;
  return encoding;
}

const TEncoding& TEncoding::Unicode() {
  static const TUnicodeEncoding encoding(false);
  return encoding;
}

const TEncoding& TEncoding::BigEndianUnicode() {
  static const TUnicodeEncoding encoding(true);
  return encoding;
}

std::unique_ptr<TEncoding> TEncoding::GetEncoding(int code_page) {
  switch (code_page) {
    case 65001:
      return std::make_unique<TUTF8Encoding>();
    case 1200:
      return std::make_unique<TUnicodeEncoding>(false);
    case 1201:
      return std::make_unique<TUnicodeEncoding>(true);
    default:
      // An unknown number gives nullptr here, whereas the TMBCSEncoding constructor would take
      // 1252 instead, so the check must come first.
      if (CodePageFromNumber(code_page)) return std::make_unique<TMBCSEncoding>(code_page);
      return nullptr;
  }
}

const TEncoding* TEncoding::DetectPreamble(QByteArrayView bytes, int* preamble_length) {
  const TEncoding* encoding = nullptr;
  int length = 0;
  switch (DetectBOMKind(bytes)) {
    case 1:
      encoding = &UTF8(), length = 3;
      break;
    case 2:
      encoding = &Unicode(), length = 2;
      break;
    case 3:
      encoding = &BigEndianUnicode(), length = 2;
      break;
    default:
      break;
  }
  // Without a mark the length is 0 and the result nullptr; a caller that does not need the length
  // may pass nullptr.
  if (preamble_length) *preamble_length = length;
  return encoding;
}

// An unknown number is stored as 1252, so Clone passes on a number that has a table.
TMBCSEncoding::TMBCSEncoding(int code_page) : FCodePage(CodePageFromNumber(code_page) ? code_page : 1252) {}

QByteArray TMBCSEncoding::GetBytes(QStringView text) const {
  return foundation::internal::Encode(text, TablePage(FCodePage));
}

QString TMBCSEncoding::GetString(QByteArrayView bytes) const {
  return foundation::internal::Decode(bytes, TablePage(FCodePage));
}

std::unique_ptr<TEncoding> TMBCSEncoding::Clone() const { return std::make_unique<TMBCSEncoding>(FCodePage); }

QByteArray TUTF8Encoding::GetBytes(QStringView text) const { return text.toUtf8(); }

QString TUTF8Encoding::GetString(QByteArrayView bytes) const { return QString::fromUtf8(bytes); }

QByteArray TUTF8Encoding::GetPreamble() const { return QByteArrayLiteral("\xEF\xBB\xBF"); }

std::unique_ptr<TEncoding> TUTF8Encoding::Clone() const { return std::make_unique<TUTF8Encoding>(); }

QByteArray TUnicodeEncoding::GetBytes(QStringView text) const {
  // Each UTF-16 unit takes two bytes, a surrogate pair four. The letter A, U+0041, becomes 41 00
  // little-endian and 00 41 big-endian; no mark is written.
  QByteArray bytes(text.size() * 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t ch = text[i].unicode();
    if (FBigEndian) {
      qToBigEndian<quint16>(ch, bytes.data() + 2 * i);
    } else {
      qToLittleEndian<quint16>(ch, bytes.data() + 2 * i);
    }
  }
  return bytes;
}

QString TUnicodeEncoding::GetString(QByteArrayView bytes) const {
  // An odd last byte is dropped: 5 bytes give 2 characters.
  const qsizetype count = bytes.size() / 2;
  QString text(count, Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(text.data());
  for (qsizetype i = 0; i < count; ++i) {
    out[i] =
        FBigEndian ? qFromBigEndian<quint16>(bytes.data() + 2 * i) : qFromLittleEndian<quint16>(bytes.data() + 2 * i);
  }
  return text;
}

QByteArray TUnicodeEncoding::GetPreamble() const {
  return FBigEndian ? QByteArrayLiteral("\xFE\xFF") : QByteArrayLiteral("\xFF\xFE");
}

std::unique_ptr<TEncoding> TUnicodeEncoding::Clone() const { return std::make_unique<TUnicodeEncoding>(FBigEndian); }

int UserLocaleCompare(QStringView a, QStringView b, bool case_sensitive) {
  if (a == b) return 0;
  const int result = Sign(Collator(case_sensitive).compare(a, b));
  // The collator ignores some characters (controls); a case-sensitive order still tells the texts apart.
  if (result == 0 && case_sensitive) return Sign(a.compare(b));
  return result;
}

int UserLocaleCompareAnsi(QByteArrayView a, QByteArrayView b, bool case_sensitive) {
  if (a == b) return 0;
  // Decoding into reused buffers keeps sorting large lists free of allocations.
  thread_local QString left;
  thread_local QString right;
  // Code page 1252 maps one byte to one character, so the lengths match and the loops overwrite
  // whatever the previous call left in the buffers.
  left.resize(a.size());
  right.resize(b.size());
  for (qsizetype i = 0; i < a.size(); ++i) {
    left[i] = QChar(foundation::internal::DecodeByte(static_cast<uint8_t>(a[i]), CodePage::kCp1252));
  }
  for (qsizetype i = 0; i < b.size(); ++i) {
    right[i] = QChar(foundation::internal::DecodeByte(static_cast<uint8_t>(b[i]), CodePage::kCp1252));
  }
  const int result = Sign(Collator(case_sensitive).compare(left, right));
  // As in UserLocaleCompare, a tie is broken by the raw content when case counts.
  if (result == 0 && case_sensitive) return Sign(a.compare(b));
  return result;
}

int DetectBOMKind(QByteArrayView bytes) {
  const auto byte = [&](int i) { return static_cast<uint8_t>(bytes[i]); };
  // The size is tested before any byte is read, so empty or short input gives 0.
  if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) return 1;
  if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) return 2;
  if (bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) return 3;
  return 0;
}

QString AnsiBytesToStrBOM(QByteArrayView bytes) {
  switch (DetectBOMKind(bytes)) {
    case 0:
      return TEncoding::ANSI().GetString(bytes);
    case 1:
      // Kind 1 guarantees at least 3 bytes, so the slice may be empty but stays in range.
      return QString::fromUtf8(bytes.sliced(3));
    default: {
      // Both UTF-16 forms are read little-endian; a big-endian text then starts with U+FFFE,
      // which StripBOM turns into a swap of the rest.
      QString text = TEncoding::Unicode().GetString(bytes);
      StripBOM(text);
      return text;
    }
  }
}

void StripBOM(QString& text) {
  if (text.isEmpty()) return;
  if (text.front() == QChar(0xFEFF)) {
    text.remove(0, 1);
  } else if (text.front() == QChar(0xFFFE)) {
    text.remove(0, 1);
    // The bytes FE FF 00 41 were read as U+FFFE U+4100; with the mark removed, the swap turns
    // U+4100 into U+0041, the letter A.
    SwapBytes16(reinterpret_cast<char16_t*>(text.data()), static_cast<int>(text.size()));
  }
}

QString StripBOMStr(QString text) {
  StripBOM(text);
  return text;
}

void SwapBytes16(char16_t* chars, int count) {
  if (!chars) return;
  // A negative count means zero-terminated: the swap runs up to the first zero unit, which must
  // exist.
  if (count < 0) {
    for (; *chars != 0; ++chars) *chars = static_cast<char16_t>((*chars << 8) | (*chars >> 8));
    return;
  }
  // The shift works in int and the cast drops the bits above 16: 0x4100 gives 0x410000 | 0x41, cut
  // to 0x0041.
  for (int i = 0; i < count; ++i) chars[i] = static_cast<char16_t>((chars[i] << 8) | (chars[i] >> 8));
}
