// The program's string tools: the DOS and ANSI code-page encodings of the GAEB files, padding,
// joining, searching with a start index, fixed-width word wrapping, number texts, byte-order marks,
// streams and bytes, line and column arithmetic. Everything is stateless and thread-safe; the DOS
// encoding is one fixed table (code page 858), so output is the same on every machine.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/AnsiString.h"
#include "foundation/Extended.h"
#include "foundation/Utils.AnsiStrings_.h"
#include "foundation/Utils.WStrFct.h"

class MemoryStream;
class Stream;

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
// One character to its ANSI (cp1252) byte, or -1 when the code page has none.
[[nodiscard]] int AnsiCharToByte(QChar ch);
// One ANSI (cp1252) byte to its character; the five unassigned bytes become the C1 controls of the same value.
[[nodiscard]] QChar AnsiByteToChar(char byte);

// ---- Padding and repetition: a negative length counts as 0; nothing is ever cut ----

[[nodiscard]] QString StringOfCharEx(QChar ch, int count);
[[nodiscard]] AnsiString AnsiStringOfCharEx(char ch, int count);
[[nodiscard]] QString Blanks(int count);
[[nodiscard]] AnsiString AnsiBlanks(int count);
// `s` preceded by "0" up to length `length`.
[[nodiscard]] QString PadLeftZeros(const QString& s, int length);
[[nodiscard]] AnsiString PadLeftZerosAnsi(const AnsiString& s, int length);
// `s` with blanks up to length `length`, appended when `right`, else prepended.
[[nodiscard]] QString PadStr(const QString& s, int length, bool right);
[[nodiscard]] AnsiString PadAnsiStr(const AnsiString& s, int length, bool right);

// ---- Joining: the separator stands only between two non-empty sides ----

void JoinLines(QString& s, const QString& text, const QString& separator);
[[nodiscard]] QString JoinWith(const QString& a, const QString& b, const QString& separator);
void JoinWithCRLF(QString& s, const QString& text);
void JoinBlank(QString& s, const QString& text);
[[nodiscard]] QString JoinCRLF(const QString& a, const QString& b);
[[nodiscard]] QString JoinWithBlank(const QString& a, const QString& b);
void JoinCRLFAnsi(AnsiString& s, const AnsiString& text);
void JoinBlankAnsiVar(AnsiString& s, const AnsiString& text);
[[nodiscard]] AnsiString JoinWithAnsi(const AnsiString& a, const AnsiString& b, const AnsiString& separator);
[[nodiscard]] AnsiString JoinBlankAnsi(const AnsiString& a, const AnsiString& b);
// Items 0..high of the array (high is clamped to the array), empty items skipped.
void JoinArrayWith(QString& s, const QStringList& items, int high, const QString& separator);
void JoinArrayCRLFVar(QString& s, const QStringList& items, int high);
void JoinArrayBlankVar(QString& s, const QStringList& items, int high);
[[nodiscard]] QString JoinArray(const QStringList& items, int high, const QString& separator);
[[nodiscard]] QString JoinArrayCRLF(const QStringList& items, int high);
[[nodiscard]] QString JoinArrayBlank(const QStringList& items, int high);

// ---- Searching: 1-based positions, a start below 1 counts as 1, 0 means not found ----

[[nodiscard]] int PosStrEx(QStringView sub, QStringView s, int start);  // an empty sub is never found
[[nodiscard]] int AnsiPosStrEx(QByteArrayView sub, QByteArrayView s, int start);
[[nodiscard]] int PosCharEx(QChar ch, QStringView s, int start);
[[nodiscard]] int AnsiPosCharEx(char ch, QByteArrayView s, int start);
[[nodiscard]] int PosCharFromEx(QChar ch, QStringView s, int start);
[[nodiscard]] int LastCharPos(QChar ch, QStringView s);
// Index among items 0..high, compared ignoring case in the program's collation; -1 when absent.
[[nodiscard]] int IndexOfTextInArray(const QString& s, const QStringList& items, int high);
[[nodiscard]] bool TextInArray(const QString& s, const QStringList& items, int high);
// The item, empty for an index outside 0..high or outside the array.
[[nodiscard]] QString ArrayItemOrEmpty(int index, const QStringList& items, int high);

// ---- Other text operations ----

// A set of the characters 0..255, as the 8-bit character sets of the text tools use them.
using TSysCharSet = std::bitset<256>;
[[nodiscard]] TSysCharSet MakeCharSet(std::string_view chars);

[[nodiscard]] QString ReplaceChar(const QString& s, QChar old_char, QChar new_char);
void RemoveTrailingCRLF(QString& s);                                               // one final CR LF
[[nodiscard]] QString RemoveCharsInSet(const QString& s, const TSysCharSet& set);  // above 255 stays
[[nodiscard]] QString KeepCharsInSet(const QString& s, const TSysCharSet& set);    // above 255 goes
// The last "," or "." becomes the program's decimal separator.
[[nodiscard]] QString FixDecimalSeparator(const QString& s);
[[nodiscard]] QChar LowerCaseLatin(QChar ch);  // only "A".."Z"
// The text converts to a 32-bit integer (sign, decimal, or hexadecimal after "$" or "0x").
[[nodiscard]] bool IsIntStr(const QString& s);
[[nodiscard]] bool IsIntAnsiStr(const AnsiString& s);
// The non-empty parts between "." characters, after dropping everything up to the first blank.
[[nodiscard]] QStringList SplitDottedNumber(const QString& s);
// "01.002" gives "1.2": leading zeros of each part removed (its last character kept), empty parts dropped.
[[nodiscard]] QString NormalizeDottedNumber(const QString& s);
// A text of one or two digits becomes the year in the window current year - 70 .. current year + 29;
// any other text is returned unchanged. The current year comes from Now().
[[nodiscard]] QString ExpandYear(const QString& s);

// An argument of SafeFormat: integer, float or text.
using FormatArg = std::variant<int64_t, Extended, QString>;
// Formats like the program's printf-style message templates: "%" [index ":"] ["-"] [width] ["." prec]
// type, with type d, u, x (integers), e, f, g, n, m (floats), s (texts) and "%%". Floats use the
// program's FormatSettings. On any error (unknown type, missing or mismatched argument) the format
// text is returned unchanged; nothing raises.
[[nodiscard]] QString SafeFormat(const QString& format, std::initializer_list<FormatArg> args);
[[nodiscard]] QString SafeFormat(const QString& format, const std::vector<FormatArg>& args);
// SafeFormat without the fallback: nothing when the format does not fit the arguments, so a caller
// can fall back to a format of its own (a translation that does not fit falls back to the default).
[[nodiscard]] std::optional<QString> TrySafeFormat(const QString& format, const std::vector<FormatArg>& args);
// Whether `format` parses and asks only for arguments that `reference` asks for, each of the same
// kind (integer for d, u, x and "*", float for e, f, g, n, m, text for s). A translated template that
// fits its German default takes the default's arguments without reading one as another kind.
[[nodiscard]] bool FormatFitsTemplate(const QString& format, const QString& reference);

[[nodiscard]] QUuid NewGUID();
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in capitals, without the braces when asked.
[[nodiscard]] QString GUIDToStrEx(const QUuid& guid, bool without_braces);
// Reads the form with braces (or without, as GUIDToStrEx writes it); false for any other text.
[[nodiscard]] bool TryStrToGUIDEx(const QString& s, QUuid& guid);
// Byte i becomes itself XOR ((i + k) mod 256), k running through the key bytes; applying it twice
// with the same key restores the text. An empty key returns `s` unchanged.
[[nodiscard]] AnsiString XorScramble(const AnsiString& s, const AnsiString& key);

// ---- Streams and bytes ----

// The whole stream from position 0 (the position is left at the end).
[[nodiscard]] AnsiString StreamToAnsiStr(Stream& stream);
[[nodiscard]] QByteArray StreamToBytes(Stream& stream);
// The whole stream as text by its byte-order mark (see AnsiBytesToStrBOM); empty stream, empty text.
[[nodiscard]] QString StreamToStrBOM(Stream& stream);
// The whole stream; when it carries a byte-order mark, decoded and converted to cp1252.
[[nodiscard]] AnsiString StreamToAnsiStrBOM(Stream& stream);
// The stream holds exactly the bytes of `s` afterwards; the position stays unless past the end.
void AnsiStrToStream(MemoryStream& stream, const AnsiString& s);
// The stream holds U+FEFF (unless `s` starts with U+FEFF or U+FFFE) and `s` as UTF-16 LE; an empty
// text empties the stream.
void StrToStreamUTF16(Stream& stream, QStringView s);
// Write at the current position.
void AppendAnsiToStream(Stream& stream, const AnsiString& s);
void AnsiStrToMemStream(Stream& stream, const AnsiString& s);
void WriteStrToStream(Stream& stream, QStringView s);  // 16-bit little-endian characters
void WriteWordToStream(Stream& stream, uint16_t value);
// Empties `dest`, then copies the whole source into it.
void CopyStreamReplace(Stream& dest, Stream& source);
// Copies the whole source to dest's current position.
void CopyStreamAppend(Stream& source, Stream& dest);
[[nodiscard]] AnsiString BytesToAnsiStr(const QByteArray& bytes);

// ---- Lines and positions: 1-based; CR LF and LF CR count as one break ----

// The position of the next CR or LF at or after `pos` (clamped to 1..length), or length + 1.
[[nodiscard]] int NextLineBreak(QStringView s, int pos);
// The position after that break (a CR LF or LF CR pair skipped whole).
[[nodiscard]] int NextLineStart(QStringView s, int pos);
// The position of the first character of the line holding `pos` (clamped to 1..length + 1).
[[nodiscard]] int LineStart(QStringView s, int pos);

struct TTextPosInfo {
  int Pos = 0;
  bool InText = false;  // 1 <= Pos <= length
  int Line = 0;         // from 1; 0 for a position below 1
  int Col = 0;          // from 1; 0 for a position below 1
};
// Line and column of `pos`. Every character counts one column, a break pair two. A position beyond
// the end continues the last line, or the line after a final break.
void GetTextPosInfo(QStringView s, int pos, TTextPosInfo& info);

// ---- Word wrapping into lines of at most `width` characters (a width below 1 counts as 1) ----

// The text as cp1252 lines of exactly `width` characters, padded with blanks: tabs become blanks, a
// line is cut after a blank or one of ! ) + , - . / : ; ? } and the soft hyphen, else hard at the
// width; an empty line gives a blank line; blank lines at the end are dropped. The caller owns it.
[[nodiscard]] std::unique_ptr<TAnsiStringList> WrapToAnsiLines(const QString& text, int width);
// The lines of WrapToAnsiLines joined by CR LF, right-trimmed.
[[nodiscard]] AnsiString WrapTextToStr(const QString& text, int width);
// `text` becomes its first line cut to `width` at the break set; `rest` the remaining text.
void SplitFirstLine(QString& text, QString& rest, int width, bool trim, const TSysCharSet& break_set);
// Wraps every line of `text` at the break set (see the .cpp for the trimming rules) into `result`,
// lines joined by CR LF.
void WrapText(const QString& text, int width, const TSysCharSet& break_set, QString& result, bool raw,
              bool trim_pieces);

// ---- Boxed strings to hang on list items ----

class TString : public TObject {
 public:
  explicit TString(QString value) : FValue(std::move(value)) {}
  [[nodiscard]] const QString& Value() const { return FValue; }
  void SetValue(const QString& value) { FValue = value; }

 private:
  QString FValue;
};

class TAnsiString : public TObject {
 public:
  explicit TAnsiString(AnsiString value) : FValue(std::move(value)) {}
  [[nodiscard]] const AnsiString& Value() const { return FValue; }
  void SetValue(const AnsiString& value) { FValue = value; }

 private:
  AnsiString FValue;
};

// ---- A sorted name/value record ----

struct TNamedValue {
  QString Name;
  QString Value;
  [[nodiscard]] static TNamedValue Create(const QString& name, const QString& value) { return {name, value}; }
};

// Pairs kept sorted by name; names compare ignoring case in the program's collation.
struct TNamedValuesR {
  std::vector<TNamedValue> FNamedValues;
  bool DeleteEmpties = false;  // setting an empty value removes the name

  void Clear() { FNamedValues.clear(); }
  // Binary search: true on a match; `index` is the match or the insertion point.
  [[nodiscard]] bool NamedValuesFind(const QString& name, int& index) const;
  [[nodiscard]] bool NamedValuesExists(const QString& name) const;
  [[nodiscard]] QString NamedValuesGet(const QString& name) const;  // empty when absent
  void NamedValuesSet(const QString& name, const QString& value);
  void Delete(const QString& name);  // the others keep their order
};
