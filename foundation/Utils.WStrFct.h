// Text encodings of the program and the wide-string helpers around byte-order marks.
// All encodings are our own tables or Qt's UTF codecs: nothing depends on iconv or the locale,
// and no conversion ever fails (bad bytes become U+FFFD or, when encoding, '?').
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <memory>

// A text encoding: bytes to text and back, with its byte-order mark (preamble).
class TEncoding {
 public:
  TEncoding() = default;
  TEncoding(const TEncoding&) = delete;
  TEncoding& operator=(const TEncoding&) = delete;
  virtual ~TEncoding();

  [[nodiscard]] virtual QByteArray GetBytes(QStringView text) const = 0;
  [[nodiscard]] virtual QString GetString(QByteArrayView bytes) const = 0;
  // The byte-order mark written before the text; empty for the 8-bit code pages.
  [[nodiscard]] virtual QByteArray GetPreamble() const;
  // The Windows code-page number: 1252, 858, 850, 437, 1200 (UTF-16 LE), 1201 (UTF-16 BE), 65001 (UTF-8).
  [[nodiscard]] virtual int CodePage() const = 0;
  // A new encoding of the same kind; the caller owns it.
  [[nodiscard]] virtual std::unique_ptr<TEncoding> Clone() const = 0;

  // Program-wide instances, alive until program end, usable from any thread.
  [[nodiscard]] static const TEncoding& ANSI();  // code page 1252
  [[nodiscard]] static const TEncoding& UTF8();
  [[nodiscard]] static const TEncoding& Unicode();  // UTF-16 little-endian
  [[nodiscard]] static const TEncoding& BigEndianUnicode();
  // A new encoding for a code-page number; nullptr when the program has no table for it.
  [[nodiscard]] static std::unique_ptr<TEncoding> GetEncoding(int code_page);
  // Looks for the byte-order mark of UTF-8, UTF-16 LE or UTF-16 BE at the start of `bytes`.
  // Returns the mark's encoding (program-wide instance) and its length, or nullptr and 0.
  [[nodiscard]] static const TEncoding* DetectPreamble(QByteArrayView bytes, int* preamble_length);
};

// An 8-bit code page from the program's own tables (1252, 858, 850, 437).
class TMBCSEncoding : public TEncoding {
 public:
  // requires: code_page is one of 1252, 858, 850, 437 (see IsCodePageValid); others act as 1252.
  explicit TMBCSEncoding(int code_page);
  [[nodiscard]] QByteArray GetBytes(QStringView text) const override;  // missing characters become '?'
  [[nodiscard]] QString GetString(QByteArrayView bytes) const override;
  [[nodiscard]] int CodePage() const override { return FCodePage; }
  [[nodiscard]] std::unique_ptr<TEncoding> Clone() const override;

 private:
  int FCodePage;
};

// UTF-8 with the mark EF BB BF; invalid sequences decode to U+FFFD.
class TUTF8Encoding : public TEncoding {
 public:
  [[nodiscard]] QByteArray GetBytes(QStringView text) const override;
  [[nodiscard]] QString GetString(QByteArrayView bytes) const override;
  [[nodiscard]] QByteArray GetPreamble() const override;
  [[nodiscard]] int CodePage() const override { return 65001; }
  [[nodiscard]] std::unique_ptr<TEncoding> Clone() const override;
};

// UTF-16 in either byte order with the mark FF FE (LE) or FE FF (BE); an odd last byte is dropped.
class TUnicodeEncoding : public TEncoding {
 public:
  explicit TUnicodeEncoding(bool big_endian = false) : FBigEndian(big_endian) {}
  [[nodiscard]] QByteArray GetBytes(QStringView text) const override;
  [[nodiscard]] QString GetString(QByteArrayView bytes) const override;
  [[nodiscard]] QByteArray GetPreamble() const override;
  [[nodiscard]] int CodePage() const override { return FBigEndian ? 1201 : 1200; }
  [[nodiscard]] std::unique_ptr<TEncoding> Clone() const override;

 private:
  bool FBigEndian;
};

// The program's comparison of user texts: German collation (fixed, whatever the machine's locale),
// ignoring case unless `case_sensitive`. Returns -1, 0 or 1; identical texts always give 0.
[[nodiscard]] int UserLocaleCompare(QStringView a, QStringView b, bool case_sensitive);
// The same for 8-bit texts in the ANSI code page (cp1252).
[[nodiscard]] int UserLocaleCompareAnsi(QByteArrayView a, QByteArrayView b, bool case_sensitive);

// 0 no mark, 1 UTF-8 (EF BB BF), 2 UTF-16 little-endian (FF FE), 3 UTF-16 big-endian (FE FF).
[[nodiscard]] int DetectBOMKind(QByteArrayView bytes);
// Text of bytes by their mark: none decodes cp1252; UTF-8 decodes after the mark; UTF-16 takes the
// bytes as 16-bit little-endian characters (odd last byte dropped) and then applies StripBOM.
[[nodiscard]] QString AnsiBytesToStrBOM(QByteArrayView bytes);
// Removes a leading U+FEFF; a leading U+FFFE is removed and every following character byte-swapped.
void StripBOM(QString& text);
[[nodiscard]] QString StripBOMStr(QString text);
// Swaps the bytes of `count` characters, or up to the terminating zero when count is negative.
// requires: `chars` holds `count` characters, or a zero when count is negative.
void SwapBytes16(char16_t* chars, int count);
