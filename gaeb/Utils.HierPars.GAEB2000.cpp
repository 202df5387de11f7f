#include "gaeb/Utils.HierPars.GAEB2000.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include <QStringView>

#include "foundation/Exceptions.h"
#include "foundation/FileText.h"
#include "foundation/FormatSettings.h"
#include "foundation/Stream.h"
#include "foundation/Utils.StrFct.h"
#include "foundation/Utils.WStrFct.h"

namespace {

// Characters that would be read as syntax inside a value, with their entity codes.
bool IsSyntaxChar(QChar c) { return c == u'#' || c == u'&' || c == u'[' || c == u']' || c == u'|'; }

// A run of decimal digits as a non-negative number; empty for no digits or anything else. Long runs
// saturate instead of overflowing (the caller only needs to know that the code is out of range).
std::optional<int64_t> ParseDigits(QStringView text) {
  if (text.isEmpty()) return std::nullopt;
  int64_t value = 0;
  for (const QChar c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    if (value < INT64_C(1) << 40) value = value * 10 + (c.unicode() - u'0');
  }
  return value;
}

// Values of this length or more go to the parser's temporary store.
constexpr qsizetype kLongValue = 120;
// Entries deeper than this are indented like this level: a file of deeply nested sections must not
// grow by the square of its depth when it is written again.
constexpr int kMaxIndentLevel = 32;
// The written text goes to the stream in pieces of whole lines of about this many characters.
constexpr qsizetype kOutputChunk = 1 << 15;
// How far ahead of the read position a section must start for a file to count as tagged text.
constexpr int kLookAhead = 1024;
// Texts read of up to this many characters are shared between the entries (TGAEB2000Parser::Shared)
// through a table of this many slots (a power of two): a text takes the slot of its hash, where it
// finds its equal or replaces what was there.
constexpr qsizetype kSharedChars = 32;
constexpr uint32_t kSharedSlots = 4096;

QString TextWrongParent(const QString& class_name, const QString& required) {
  return QStringLiteral("%1: Übergeordnete Klasse muß %2 sein!").arg(class_name, required);
}

bool IsCharacterCode(int64_t code) { return code >= 1 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF); }

bool IsTabOrDel(QChar c) { return c == u'\t' || c == u'\x7F'; }

// `value` with the characters no file may carry as blanks (foundation::FixFileText), with tabs and
// DEL as blanks too where `no_tabs`, and line breaks where `one_line`; true when anything was replaced.
bool FixValueChars(QString& value, bool no_tabs, bool one_line) {
  bool fixed = foundation::FixFileText(value);
  if (!no_tabs && !one_line) return fixed;
  for (QChar& c : value) {
    if ((no_tabs && IsTabOrDel(c)) || (one_line && (c == u'\r' || c == u'\n'))) {
      c = u' ';
      fixed = true;
    }
  }
  return fixed;
}

// A value as it may go into the file of `parser`: its characters fixed as FixValueChars says (the
// value is then noted in the thread's log of fixed texts); line breaks stay unless `one_line`, a value
// of several lines is written as such. A value the parser's code page cannot carry is noted with what
// the file holds.
QString WritableText(const TGAEB2000Parser& parser, const QString& value, bool one_line) {
  QString fixed = value;
  if (FixValueChars(fixed, parser.ValuesWithoutTabs(), one_line)) foundation::FixedTextLog::Note(fixed);
  const TEncoding& encoding = parser.Encoding();
  const int code_page = encoding.CodePage();
  const bool unicode = code_page == 65001 || code_page == 1200 || code_page == 1201;
  const bool ascii = std::all_of(fixed.cbegin(), fixed.cend(), [](QChar c) { return c.unicode() < 0x80; });
  if (!unicode && !ascii) {
    const QString carried = encoding.GetString(encoding.GetBytes(fixed));
    if (carried != fixed) foundation::FixedTextLog::NoteRecoded(fixed, carried);
  }
  return fixed;
}

}  // namespace

QString EncodeDA2Value(const QString& value) {
  qsizetype special = 0;
  for (const QChar c : value) special += IsSyntaxChar(c) ? 1 : 0;
  if (special == 0) return value;
  QString out;
  out.reserve(value.size() + special * 5);
  for (const QChar c : value) {
    if (IsSyntaxChar(c)) {
      out += u"&#";
      out += QString::number(c.unicode());
      out += u';';
    } else {
      out += c;
    }
  }
  return out;
}

QString DecodeDA2Value(const QString& raw, bool is_struct) {
  if (!raw.contains(u'&') && !(is_struct && raw.contains(u'\\'))) return raw;
  QString out;
  out.reserve(raw.size());
  const qsizetype n = raw.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = raw[i];
    if (c == u'&' && i + 1 < n && raw[i + 1] == u'#') {
      qsizetype end = i + 2;
      while (end < n && raw[end] >= u'0' && raw[end] <= u'9') ++end;
      if (end < n && raw[end] == u';') {
        const std::optional<int64_t> code = ParseDigits(QStringView(raw).mid(i + 2, end - i - 2));
        if (!code) {
          i = end + 1;  // "&#;" carries nothing
          continue;
        }
        if (IsCharacterCode(*code)) {
          const char32_t ucs4 = static_cast<char32_t>(*code);
          out += QString::fromUcs4(&ucs4, 1);
        } else {
          out += QStringView(raw).mid(i, end + 1 - i);  // no character: kept as written
        }
        i = end + 1;
        continue;
      }
    } else if (is_struct && c == u'\\' && i + 1 < n && raw[i + 1] == u'|') {
      out += u'|';
      i += 2;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

QString JoinDA2Struct(const QStringList& values) {
  QString out;
  for (qsizetype i = 0; i < values.size(); ++i) {
    if (i > 0) out += u'|';
    out += EncodeDA2Value(values[i]);
  }
  return out;
}

QStringList SplitDA2Struct(const QString& raw) {
  QStringList out;
  const qsizetype n = raw.size();
  qsizetype start = 0;
  for (qsizetype i = 0; i < n; ++i) {
    if (raw[i] == u'|' && (i == 0 || raw[i - 1] != u'\\')) {
      out.append(DecodeDA2Value(raw.mid(start, i - start), true));
      start = i + 1;
    }
  }
  if (start < n) out.append(DecodeDA2Value(raw.mid(start), true));
  return out;
}

QString DA2DateToStr(TDateTime date) {
  const DateParts d = DecodeDate(date);
  return QStringLiteral("%1.%2.%3")
      .arg(d.day, 2, 10, QChar(u'0'))
      .arg(d.month, 2, 10, QChar(u'0'))
      .arg(d.year, 4, 10, QChar(u'0'));
}

TDateTime DA2StrToDate(const QString& text) {
  const QStringView view(text);
  if (view.size() < 10) return 0;
  const std::optional<int64_t> day = ParseDigits(view.mid(0, 2));
  const std::optional<int64_t> month = ParseDigits(view.mid(3, 2));
  const std::optional<int64_t> year = ParseDigits(view.mid(6, 4));
  if (!day || !month || !year) return 0;
  return TryEncodeDate(int(*year), int(*month), int(*day)).value_or(0);
}

QString DA2TimeToStr(TDateTime time) {
  const TimeParts t = DecodeTime(time);
  return QStringLiteral("%1:%2").arg(t.hour, 2, 10, QChar(u'0')).arg(t.minute, 2, 10, QChar(u'0'));
}

TDateTime DA2StrToTime(const QString& text) {
  const QStringList parts = text.trimmed().split(u':');
  if (parts.size() < 2) return 0;
  const std::optional<int64_t> hour = ParseDigits(parts[0]);
  const std::optional<int64_t> minute = ParseDigits(parts[1]);
  if (!hour || !minute || *hour > 24 || *minute > 59) return 0;
  const auto optional_part = [&parts](qsizetype index) {
    if (index >= parts.size()) return 0;
    const std::optional<int64_t> value = ParseDigits(parts[index]);
    return value && *value < 1000 ? int(*value) : 0;
  };
  return TryEncodeTime(int(*hour), int(*minute), optional_part(2), optional_part(3)).value_or(0);
}

namespace {

// Lines of a value as a string list takes them: breaks at CR, LF or CR LF; a final break makes no
// empty line; an empty text has no lines.
QStringList SplitValueLines(const QString& text) {
  QStringList lines;
  const qsizetype n = text.size();
  qsizetype start = 0;
  qsizetype i = 0;
  while (i < n) {
    const QChar c = text[i];
    if (c == u'\r' || c == u'\n') {
      lines.append(text.mid(start, i - start));
      i += (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < n) lines.append(text.mid(start));
  return lines;
}

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// Whether `bytes` are the first bytes of the lower-case ASCII `word`, without regard to case.
bool IsWordPrefix(QByteArrayView bytes, QLatin1StringView word) {
  if (bytes.size() > word.size()) return false;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
    if (c != word[i].toLatin1()) return false;
  }
  return true;
}

// Whether `text` begins with the lower-case ASCII `word`, without regard to case.
bool StartsWithWord(QByteArrayView text, QLatin1StringView word) {
  return text.size() >= word.size() && IsWordPrefix(text.first(word.size()), word);
}

bool IsWord(QByteArrayView bytes, QLatin1StringView word) {
  return bytes.size() == word.size() && IsWordPrefix(bytes, word);
}

// "#begin" and "#end" are recognised while the bytes read since a "#" are a prefix of one of them;
// anything else drops the pending token.
constexpr QLatin1StringView kBegin("#begin");
constexpr QLatin1StringView kEnd("#end");

bool IsTokenPrefix(QByteArrayView token) { return IsWordPrefix(token, kBegin) || IsWordPrefix(token, kEnd); }

FormatSettings FileNumberSettings() {
  FormatSettings settings = FormatSettings::Invariant();
  settings.DecimalSeparator = u',';
  settings.ThousandSeparator = QChar();
  return settings;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TDA2Entry

TDA2Entry::TDA2Entry(TCustomParser& parser, TCustomEntry* parent, const QString& name)
    : TCustomEntry(parser, parent, name) {
  if (dynamic_cast<TGAEB2000Parser*>(&parser) == nullptr) {
    throw Exception(TextWrongParent(QStringLiteral("TDA2Entry"), QStringLiteral("TGAEB2000Parser")));
  }
  if (parent != nullptr && dynamic_cast<TDA2Entry*>(parent) == nullptr) {
    throw Exception(TextWrongParent(QStringLiteral("TDA2Entry"), QStringLiteral("TDA2Entry")));
  }
}

// The entries of a large file are most of its memory: the value's fields share the room behind the
// base's.
static_assert(sizeof(TDA2Entry) <= sizeof(TCustomEntry) + 16, "TDA2Entry grew");

TDA2Entry::~TDA2Entry() { DA2Parser().FreeValue(FValue); }

QString TDA2Entry::GetRawValue() const {
  if (FRead != 0) return DA2Parser().PooledText(FRead);
  if (FStored == 0) return DA2Parser().FValues[FValue];
  return const_cast<TDA2Entry*>(this)->ReadTempString(int64_t{FStored - 1} * 2);
}

void TDA2Entry::SetRawValue(const QString& value) {
  TGAEB2000Parser& parser = DA2Parser();
  FRead = 0;
  FStored = 0;
  if (value.size() < kLongValue || Parser().UseMemOnly()) {
    if (FValue != 0) {
      parser.FValues[FValue] = value;
    } else {
      FValue = parser.NewValue(value);
    }
  } else {
    parser.FreeValue(FValue);
    FValue = 0;
    const int64_t position = StoreTempString(value);
    if (position % 2 != 0 || position / 2 >= int64_t{UINT32_MAX}) {
      throw Exception(QStringLiteral("Der Zwischenspeicher für lange Texte ist voll."));
    }
    FStored = static_cast<uint32_t>(position / 2 + 1);
  }
  SetModified(true);
}

void TDA2Entry::SetReadValue(uint64_t pooled) {
  DA2Parser().FreeValue(FValue);
  FStored = 0;
  FValue = 0;
  FRead = pooled;
  SetModified(true);
}

QString TDA2Entry::GetValue() const { return DecodeDA2Value(GetRawValue(), false); }
void TDA2Entry::SetValue(const QString& value) { SetRawValue(EncodeDA2Value(WritableText(DA2Parser(), value, false))); }
void TDA2Entry::SetLineValue(const QString& value) {
  SetRawValue(EncodeDA2Value(WritableText(DA2Parser(), value, true)));
}
TDateTime TDA2Entry::GetAsDate() const { return DA2StrToDate(GetRawValue()); }
void TDA2Entry::SetAsDate(TDateTime value) { SetValue(DA2DateToStr(value)); }
TDateTime TDA2Entry::GetAsTime() const { return DA2StrToTime(GetRawValue()); }
void TDA2Entry::SetAsTime(TDateTime value) { SetValue(DA2TimeToStr(value)); }
bool TDA2Entry::GetIsNull() const { return FRead == 0 && FStored == 0 && DA2Parser().FValues[FValue].isEmpty(); }

void TDA2Entry::SetAsStruct(const QStringList& values) {
  QStringList writable = values;
  for (QString& value : writable) value = WritableText(DA2Parser(), value, false);
  SetRawValue(JoinDA2Struct(writable));
  SetKind(ekStruct);
}

QStringList TDA2Entry::GetAsStruct() const { return SplitDA2Struct(GetRawValue()); }

TDateTime TDA2Entry::GetAsDateTime() const {
  if (GetIsNull()) return 0;
  const QString raw = GetRawValue();
  const qsizetype blank = raw.indexOf(u' ');
  if (blank < 0) {
    const TDateTime date = DA2StrToDate(raw);
    return date != 0 ? date : DA2StrToTime(raw);
  }
  return DA2StrToDate(raw.left(blank)) + DA2StrToTime(raw.mid(blank + 1));
}

void TDA2Entry::SetAsDateTime(TDateTime value) { SetRawValue(DA2DateToStr(value) + u' ' + DA2TimeToStr(value)); }

void TDA2Entry::SetNumber(uint8_t decs, double value) { SetValue(ValSetNumber(decs, value)); }
double TDA2Entry::GetNumber() const { return ValGetNumber(GetRawValue()); }

QString TDA2Entry::ValConvNumber(const QString& text) {
  QString result = text.trimmed();
  for (QChar& c : result) {
    if (c == u',' || c == u'.') {
      c = u'.';
      break;
    }
  }
  return result;
}

bool TDA2Entry::ValGetNumber(const QString& text, double& value) {
  if (text.isEmpty()) return false;
  static const FormatSettings invariant = FormatSettings::Invariant();  // built once, not per number
  double read = 0;
  if (!TryStrToFloat(ValConvNumber(text), read, invariant) || !std::isfinite(read)) return false;
  value = read;
  return true;
}

double TDA2Entry::ValGetNumber(const QString& text) {
  double value = 0;
  return ValGetNumber(text, value) ? value : 0.0;
}

QString TDA2Entry::ValSetNumber(uint8_t decs, double value) {
  static const FormatSettings settings = FileNumberSettings();
  static const FormatSettings invariant = FormatSettings::Invariant();
  // The value counts with 15 significant digits, as typed: 1.005 (stored a little below) with two
  // decimals is "1,01", not "1,00".
  Extended rounded = value;
  if (std::isfinite(value)) {
    Extended parsed = 0;
    const QString digits = FloatToStrF(value, ffExponent, 15, 0, invariant);
    if (TryStrToFloat(digits, parsed, invariant)) rounded = parsed;
  }
  return FloatToStrF(rounded, ffFixed, 15, decs, settings);
}

QString TDA2Entry::ValSetCurrency(uint8_t decs, Currency value) {
  // Below 10^15 ten-thousandths an amount has at most 15 significant digits, so ValSetNumber's
  // rounding to 15 digits gives back exactly these decimals; the rest is rounding half away from
  // zero, done here in integers.
  constexpr int64_t kExact = 1'000'000'000'000'000;
  const int64_t raw = value.Raw();
  if (decs > 4 || raw <= -kExact || raw >= kExact) return ValSetNumber(decs, value.ToDouble());
  static constexpr uint64_t kPow10[] = {1, 10, 100, 1000, 10000};
  const uint64_t scale = kPow10[4 - decs];
  const uint64_t magnitude = raw < 0 ? static_cast<uint64_t>(-raw) : static_cast<uint64_t>(raw);
  uint64_t units = magnitude / scale;  // in steps of the last decimal written
  if (2 * (magnitude % scale) >= scale && scale > 1) ++units;
  QString text;
  if (raw < 0 && units != 0) text += u'-';
  text += QString::number(units / kPow10[decs]);
  if (decs > 0) {
    text += u',';
    text += QString::number(units % kPow10[decs]).rightJustified(decs, u'0');
  }
  return text;
}

bool TDA2Entry::Read() { return IsFolder() ? ReadFolder() : ReadProperty(); }

// The constructor admits no other parser.
TGAEB2000Parser& TDA2Entry::DA2Parser() const { return static_cast<TGAEB2000Parser&>(Parser()); }

bool TDA2Entry::ReadFolder() {
  TGAEB2000Parser& parser = DA2Parser();
  const int at = parser.FAt;
  QString name;
  const std::optional<uint32_t> name_id = parser.ReadNameId(name);
  if (!name_id) {
    if (Parser().Stop()) return true;  // at a bound
    AddSyntaxError();
    parser.NoteFault(TGAEB2000Parser::Fault::kNoName, {}, {}, at);
    return false;
  }
  SetNameId(*name_id);
  if (!parser.TakeSection(*this, at)) return true;
  DoStartEntry();
  if (Parser().Stop()) return true;

  const char* const buffer = parser.FText.constData();
  const int n = int(parser.FText.size());
  // The bytes since the last "#" while they may still become "#begin" or "#end".
  char token[8];
  qsizetype token_size = 0;
  while (true) {
    const int p = parser.FAt;
    if (p < 0 || p >= n) {
      AddSyntaxError();
      parser.NoteFault(TGAEB2000Parser::Fault::kSectionNotClosed, Name(), {}, n);
      return false;
    }
    const char c = buffer[p];
    if (c == '#') {
      if (p + 1 < n && buffer[p + 1] == '#') {
        int end = p + 2;
        while (end < n && !IsLineBreak(buffer[end])) ++end;
        if (!parser.TakeEntry(*this, p)) return true;
        // The writer puts one blank after "##"; it is not part of the comment.
        const int from = p + 2 < end && buffer[p + 2] == ' ' ? p + 3 : p + 2;
        AddComment(QStringLiteral("##"), parser.TextOf(from, end - from));
        token_size = 0;
        parser.FAt = end;
        continue;
      }
      token[0] = '#';
      token_size = 1;
      parser.FAt = p + 1;
      continue;
    }
    if (c == '[') {
      token_size = 0;
      if (!parser.TakeEntry(*this, p)) return true;
      TCustomEntry* property = Parser().CreateEntry(this, QString());
      property->SetKind(ekProperty);
      property->Read();
      if (Parser().Stop()) return true;
      continue;
    }
    parser.FAt = p + 1;
    if (token_size == 0) continue;  // blanks, line breaks and stray text between entries
    token[token_size++] = c;
    const QByteArrayView read(token, token_size);
    if (!IsTokenPrefix(read)) {
      token_size = 0;
    } else if (IsWord(read, kEnd)) {
      const int end_at = p - 3;
      const std::optional<QString> closing = parser.ReadName();
      if (!closing || !SameName(*closing)) {  // any "#end" closes the section
        AddSyntaxError();
        parser.NoteFault(closing ? TGAEB2000Parser::Fault::kClosedByOther : TGAEB2000Parser::Fault::kSectionNotClosed,
                         Name(), closing.value_or(QString()), closing ? end_at : n);
      }
      DoReadyEntry();
      return true;
    } else if (IsWord(read, kBegin)) {
      token_size = 0;
      if (Level() + 1 >= kMaxEntryLevel) {  // the new section's own entries must fit too
        // Nested too deep: the section is passed over whole and the parser notes what it left out.
        AddSyntaxError();
        if (!parser.SkipSection(this, p - 5)) {
          parser.NoteFault(TGAEB2000Parser::Fault::kSectionNotClosed, Name(), {}, n);
          return false;
        }
        continue;
      }
      if (!parser.TakeEntry(*this, p - 5)) return true;
      Parser().CreateEntry(this, QString())->Read();
      if (Parser().Stop()) return true;
    }
  }
}

bool TDA2Entry::ReadProperty() {
  TGAEB2000Parser& parser = DA2Parser();
  const int bracket = parser.FAt;
  QString name;
  if (const std::optional<uint32_t> name_id = parser.ReadNameId(name)) {
    SetNameId(*name_id);
  } else {
    if (Parser().Stop()) return true;  // at a bound
    AddSyntaxError();
    return false;
  }

  const char* const buffer = parser.FText.constData();
  const int n = int(parser.FText.size());
  // Lines of a multi-line value lose up to as many leading blanks as stand before the "[".
  int budget = 0;
  for (int q = bracket - 1; q >= 1 && buffer[q] == ' '; --q) ++budget;

  int p = parser.FAt;
  bool first_line_kept = true;  // the first line of the one-line form keeps its blanks
  if (p < n && IsLineBreak(buffer[p])) {
    p += (buffer[p] == '\r' && p + 1 < n && buffer[p + 1] == '\n') ? 2 : 1;
    first_line_kept = false;
  }
  // Lines are decoded as slices [line_start, end): one decoding per line, not per character.
  // Beyond the parser's bound the value is only counted: it keeps its first `bound` characters, and
  // `value` holds two more, so that the last line break of a value within the bound can go.
  const qsizetype bound = parser.MaxValueChars();
  const qsizetype room = bound > 0 ? bound + 2 : std::numeric_limits<qsizetype>::max();
  QString value;       // every line read followed by CR LF, up to `room` characters
  int64_t length = 0;  // of every line read followed by CR LF
  int line_start = p;
  const auto end_line = [&](int end) {
    int from = line_start;
    if (!first_line_kept) {
      int removed = 0;
      while (removed < budget && from + removed < end && buffer[from + removed] == ' ') ++removed;
      // A line of blanks only says nothing about the indentation of the lines after it.
      if (from + removed < end) budget = removed;
      from += removed;
    }
    first_line_kept = false;
    length += parser.CharsOf(from, end - from) + 2;
    if (value.size() >= room) return;
    value += parser.TextOf(from, end - from, bound > 0 ? room - value.size() : -1);
    value += u"\r\n";
  };
  const auto note_cut = [&](int64_t whole) { parser.FValueCuts.push_back({this, whole, parser.LineOf(bracket)}); };
  while (p < n) {
    const char c = buffer[p];
    if (IsLineBreak(c)) {
      end_line(p);
      p += (c == '\r' && p + 1 < n && buffer[p + 1] == '\n') ? 2 : 1;
      line_start = p;
      continue;
    }
    if (c == '[' && p + 4 < n && buffer[p + 4] == ']' &&
        IsWord(QByteArrayView(buffer + p + 1, 3), QLatin1StringView("end"))) {
      if (value.isEmpty() && first_line_kept) {
        // The one-line form, taken as it stands.
        const int64_t whole = parser.CharsOf(line_start, p - line_start);
        if (bound > 0 && whole > bound) {
          SetRawValue(parser.TextOf(line_start, p - line_start, bound));
          note_cut(whole);
        } else if (p - line_start <= kSharedChars) {
          SetReadValue(parser.PooledValue(line_start, p - line_start));
        } else {
          SetRawValue(parser.TextOf(line_start, p - line_start));
        }
      } else {
        if (p > line_start) end_line(p);
        const int64_t whole = length > 0 ? length - 2 : 0;  // without the last line break
        if (bound == 0 || whole <= bound) {
          if (value.endsWith(u"\r\n")) value.chop(2);
        } else {
          value.truncate(bound);
        }
        SetRawValue(value);
        if (bound > 0 && whole > bound) note_cut(whole);
      }
      parser.FAt = p + 5;
      return true;
    }
    if (c == '|' && (p == 0 || buffer[p - 1] != '\\')) SetKind(ekStruct);
    ++p;
  }
  parser.FAt = n;
  AddSyntaxError();
  parser.NoteFault(TGAEB2000Parser::Fault::kPropertyNotClosed, name, {}, bracket);
  return false;
}

void TDA2Entry::Write() {
  DoStartEntry();
  auto& parser = static_cast<TGAEB2000Parser&>(Parser());
  if (parser.Stop()) return;
  const int indent = std::min(Level(), kMaxIndentLevel) * parser.WriteOffset();
  if (IsFolder()) {
    if (IsEmpty()) return;
    parser.Emit(indent, {u"#begin[", Name(), u"]"});
    const std::vector<TCustomEntry*> children = Entrys();  // a handler may not change the list under the loop
    for (TCustomEntry* child : children) {
      child->Write();
      if (parser.Stop()) return;
    }
    ++parser.FObjectsWritten;
    if (IsRoot() && parser.FolderList().back() == this) {
      // The last line carries the counts of sections and other entries and no line break.
      const QString counts =
          QString::number(parser.FObjectsWritten) + u'|' + QString::number(parser.TotalPropertyCount());
      parser.Emit(0, {u"#end[", Name(), u"]", counts}, false);
    } else {
      parser.Emit(indent, {u"#end[", Name(), u"]"});
    }
    DoReadyEntry();
    return;
  }
  if (IsComment()) {
    // Comments are written as text: a comment line needs no entities.
    const QStringList lines = SplitValueLines(GetValue());
    if (lines.isEmpty()) parser.Emit(indent, {u"##"});
    for (const QString& line : lines) parser.Emit(indent, {u"## ", line});
  } else {
    const QStringList lines = SplitValueLines(GetRawValue());
    if (lines.size() <= 1) {
      parser.Emit(indent, {u"[", Name(), u"]", lines.isEmpty() ? QStringView() : QStringView(lines.first()), u"[end]"});
    } else {
      parser.Emit(indent, {u"[", Name(), u"]"});
      for (const QString& line : lines) parser.Emit(indent, {line});
      // An indented "[end]" line reads back as a last line break: only a value that ends with one
      // gets it; any other closes at the start of its line, so that every value reads back as it was.
      const QString raw = GetRawValue();
      const bool ends_with_break = raw.endsWith(u'\n') || raw.endsWith(u'\r');
      parser.Emit(ends_with_break ? indent : 0, {u"[end]"});
    }
  }
  DoReadyEntry();
}

// ---------------------------------------------------------------------------------------------
// TGAEB2000Parser

TGAEB2000Parser::~TGAEB2000Parser() { Clear(); }

TCustomEntry* TGAEB2000Parser::CreateEntry(TCustomEntry* parent, const QString& name) {
  return new TDA2Entry(*this, parent, name);
}

QString TGAEB2000Parser::ClassName() const { return QStringLiteral("TGAEB2000Parser"); }

int TGAEB2000Parser::CompareName(const QString& name1, const QString& name2) const {
  // Every lookup of a section or property compares names: the names of the format are ASCII, and
  // folding them through the Unicode tables cost more than the rest of the lookup.
  const auto* a = reinterpret_cast<const char16_t*>(name1.utf16());
  const auto* b = reinterpret_cast<const char16_t*>(name2.utf16());
  const qsizetype common = std::min(name1.size(), name2.size());
  for (qsizetype i = 0; i < common; ++i) {
    char16_t x = a[i];
    char16_t y = b[i];
    if (x >= 0x80 || y >= 0x80) return TCustomParser::CompareName(name1, name2);
    if (x >= u'A' && x <= u'Z') x += 0x20;
    if (y >= u'A' && y <= u'Z') y += 0x20;
    if (x != y) return x < y ? -1 : 1;
  }
  return name1.size() == name2.size() ? 0 : (name1.size() < name2.size() ? -1 : 1);
}

void TGAEB2000Parser::DoReadyEntry(TCustomEntry* entry) {
  TCustomParser::DoReadyEntry(entry);
  // Only a file that is being read switches: a tree that is written keeps the code page it was given.
  if (State() != psReading || entry == nullptr || !entry->IsFolder() || !entry->SameName(QStringLiteral("GAEBinfo")))
    return;
  const TCustomEntry* charset = entry->FindProperty(QStringLiteral("Zeichensatz"));
  if (charset == nullptr) return;
  const QString value = charset->Value();
  const TCodePage current = CodePage();
  // A UTF-8 mark before a text that is no UTF-8 (an editor put it before a file of a one-byte code
  // page): the code page the head names is the text's.
  const bool mark_over_one_byte = current == cpUnicode && !FTextFromUTF16 && !FText.isValidUtf8();
  TCodePage wanted = current;
  if (value.compare(u"ANSI", Qt::CaseInsensitive) == 0) {
    if ((current != cpANSI && current != cpUnicode) || mark_over_one_byte) wanted = cpANSI;
  } else if (value.compare(u"UNICODE", Qt::CaseInsensitive) == 0) {
    wanted = cpUnicode;
  } else if (value.compare(u"OEM", Qt::CaseInsensitive) == 0) {
    if ((current != cpASCII && current != cpUnicode) || mark_over_one_byte) wanted = cpASCII;
  }
  if (wanted == current) return;
  // Only a one-byte code page switches (UTF-8 and UTF-16 never do). The text is held as the file's
  // bytes, so reading goes on at the same byte: the rest of the file is decoded in the new code page,
  // whatever the bytes read so far held.
  SetCodePage(wanted);
  FCodePageSwitched = true;
  FShared = {};  // the same bytes now stand for other characters
}

void TGAEB2000Parser::LoadFromStream(Stream& stream) {
  {
    // A byte-order mark decides the encoding, whatever code page was set before.
    const int64_t start = stream.Position();
    QByteArray head(4, Qt::Uninitialized);
    head.resize(stream.Read(head.data(), head.size()));
    stream.SetPosition(start);
    int length = 0;
    if (TEncoding::DetectPreamble(head, &length) != nullptr) SetEncoding(nullptr);
  }
  FCodePageSwitched = false;
  FFault = Fault();
  FZeroByteLine = FControlLine = 0;
  FZeroByteAt = FControlAt = -1;
  FCuts.clear();
  FValueCuts.clear();
  FLineCount = {};
  FEntriesMade = 0;
  FSectionsMade = 0;
  FNoted = Noted();
  BeginRead(&stream);
  struct Forget {
    TGAEB2000Parser& parser;
    ~Forget() {
      parser.FShared = {};
      parser.FText = QByteArray();
      parser.FAt = 0;
      parser.EndStream();
    }
  } forget{*this};
  ReadNextRoot();
  FindControlLines();
}

void TGAEB2000Parser::ReadText(Stream& stream) {
  // From the stream's position (past a byte-order mark) to its end; the stream is left at its end.
  const int64_t size = std::max<int64_t>(stream.Size() - stream.Position(), 0);
  const int code_page = Encoding().CodePage();
  FTextFromUTF16 = code_page == 1200 || code_page == 1201;
  FAt = 0;
  if (!FTextFromUTF16) {
    FText = QByteArray(static_cast<qsizetype>(size), Qt::Uninitialized);
    stream.ReadBuffer(FText.data(), size);
    return;
  }
  // UTF-16 is made UTF-8 piece by piece: a piece ends at a whole unit, and a high surrogate at its
  // end waits for the low one of the next piece.
  constexpr int64_t kPiece = int64_t{1} << 20;
  FText = QByteArray();
  FText.reserve(static_cast<qsizetype>(size / 2));
  QByteArray piece;
  QString pending;
  for (int64_t done = 0; done < size;) {
    const qsizetype carried = piece.size();
    const int64_t n = std::min(kPiece, size - done);
    piece.resize(carried + static_cast<qsizetype>(n));
    stream.ReadBuffer(piece.data() + carried, n);
    done += n;
    const qsizetype cut = done < size ? piece.size() & ~qsizetype{1} : piece.size();
    QString text = pending + Encoding().GetString(QByteArrayView(piece).first(cut));
    piece.remove(0, cut);
    pending.clear();
    if (done < size && !text.isEmpty() && text.back().isHighSurrogate()) {
      pending = text.back();
      text.chop(1);
    }
    FText += text.toUtf8();
  }
  FText += pending.toUtf8();
}

bool TGAEB2000Parser::TextIsUTF8() const { return FTextFromUTF16 || Encoding().CodePage() == 65001; }

QString TGAEB2000Parser::TextOf(qsizetype start, qsizetype length) const {
  const QByteArrayView bytes(FText.constData() + start, length);
  return FTextFromUTF16 ? TEncoding::UTF8().GetString(bytes) : Encoding().GetString(bytes);
}

QString TGAEB2000Parser::TextOf(qsizetype start, qsizetype length, qsizetype chars) const {
  if (chars < 0) return TextOf(start, length);
  // A character takes at most three bytes of UTF-8 a unit (four for two units), one byte of a
  // one-byte code page.
  const qsizetype bytes = TextIsUTF8() ? std::min(length, chars * 3 + 3) : std::min(length, chars);
  QString text = TextOf(start, bytes);
  if (text.size() > chars) text.truncate(chars);
  return text;
}

int64_t TGAEB2000Parser::CharsOf(qsizetype start, qsizetype length) const {
  if (!TextIsUTF8()) return length;
  // Every byte but a continuation byte starts a character; one of four bytes makes two units.
  int64_t chars = 0;
  const char* const bytes = FText.constData() + start;
  for (qsizetype i = 0; i < length; ++i) {
    const auto byte = static_cast<uint8_t>(bytes[i]);
    if ((byte & 0xC0) != 0x80) ++chars;
    if (byte >= 0xF0) ++chars;
  }
  return chars;
}

TGAEB2000Parser::SharedSlot& TGAEB2000Parser::SlotOf(qsizetype start, qsizetype length) {
  if (FShared.empty()) FShared.resize(kSharedSlots);
  const QByteArrayView bytes(FText.constData() + start, length);
  uint32_t hash = 2166136261u;  // FNV-1a over the bytes
  for (const char c : bytes) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  SharedSlot& slot = FShared[(hash ^ (hash >> 16)) & (kSharedSlots - 1)];
  if (slot.bytes != bytes) {
    slot.bytes = bytes.toByteArray();
    slot.text = TextOf(start, length);
    slot.value = 0;
    slot.name = 0;
  }
  return slot;
}

QString TGAEB2000Parser::SharedText(qsizetype start, qsizetype length) {
  if (length == 0 || length > kSharedChars) return TextOf(start, length);
  return SlotOf(start, length).text;
}

uint64_t TGAEB2000Parser::PooledValue(qsizetype start, qsizetype length) {
  if (length == 0) return 0;
  SharedSlot& slot = SlotOf(start, length);
  if (slot.value != 0) return slot.value;
  const QString& text = slot.text;
  // Into the pool: its blocks take the characters one after the other.
  const auto size = static_cast<uint32_t>(text.size());
  if (FPool.empty() || FPoolUsed + size > FPoolBlock) {
    // Small files take small blocks: each is twice the last, up to kPoolBlock.
    FPoolBlock = FPool.empty() ? kFirstPoolBlock : std::min(2 * FPoolBlock, kPoolBlock);
    FPool.push_back(std::make_unique<char16_t[]>(FPoolBlock));
    FPoolUsed = 0;
  }
  std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()), size, FPool.back().get() + FPoolUsed);
  slot.value = uint64_t{FPool.size()} << 32 | uint64_t{FPoolUsed} << 6 | size;
  FPoolUsed += size;
  return slot.value;
}

QString TGAEB2000Parser::PooledText(uint64_t pooled) const {
  const char16_t* block = FPool[(pooled >> 32) - 1].get();
  const auto offset = static_cast<uint32_t>(pooled & 0xFFFFFFFFu) >> 6;
  return QString(reinterpret_cast<const QChar*>(block + offset), static_cast<qsizetype>(pooled & 63));
}

uint32_t TGAEB2000Parser::NewValue(const QString& value) {
  if (!FFreeValues.empty()) {
    const uint32_t id = FFreeValues.back();
    FFreeValues.pop_back();
    FValues[id] = value;
    return id;
  }
  return FValues.Add(value);
}

void TGAEB2000Parser::FreeValue(uint32_t id) {
  if (id == 0) return;
  FValues[id] = QString();
  FFreeValues.push_back(id);
}

void TGAEB2000Parser::Clear() {
  TCustomParser::Clear();
  // They name entries of the tree that is gone.
  FCuts.clear();
  FValueCuts.clear();
  FValues.Reset();
  FFreeValues.clear();
  FPool.clear();
  FPoolUsed = 0;
  FPoolBlock = 0;
}

bool TGAEB2000Parser::FindName(qsizetype& open, qsizetype& close) {
  open = FText.indexOf('[', FAt);
  close = open < 0 ? -1 : FText.indexOf(']', open + 1);
  FAt = close < 0 ? int(FText.size()) : int(close) + 1;
  return close >= 0;
}

std::optional<uint32_t> TGAEB2000Parser::ReadNameId(QString& name) {
  qsizetype open = 0;
  qsizetype close = 0;
  if (!FindName(open, close)) return std::nullopt;
  const qsizetype length = close - open - 1;
  if (length == 0) {
    name.clear();
    return 0;
  }
  SharedSlot* slot = nullptr;
  if (length <= kSharedChars) {
    slot = &SlotOf(open + 1, length);
    name = slot->text;
    if (slot->name != 0) return slot->name;
  } else {
    name = TextOf(open + 1, length);
  }
  if (FBounds.names > 0 && InternedCount() >= FBounds.names && !IsInterned(name)) {
    StopAtBound(Fault::kTooManyNames, name, int(open));
    return std::nullopt;
  }
  const uint32_t id = InternName(name);
  if (slot != nullptr) slot->name = id;
  return id;
}

std::optional<QString> TGAEB2000Parser::ReadName() {
  qsizetype open = 0;
  qsizetype close = 0;
  if (!FindName(open, close)) return std::nullopt;
  return SharedText(open + 1, close - open - 1);
}

QString TGAEB2000Parser::CarriedText(const QString& value) const {
  QString fixed = value;
  FixValueChars(fixed, FValuesWithoutTabs, false);
  const QString carried = SplitValueLines(fixed).join(QStringLiteral("\r\n"));
  return Encoding().GetString(Encoding().GetBytes(carried));
}

int64_t TGAEB2000Parser::LineOf(int position) {
  const char* const buffer = FText.constData();
  const int n = int(FText.size());
  // The end of the text counts as its last character: the last line, not the empty one after it.
  const int end = std::clamp(position, 0, std::max(n - 1, 0));
  // Positions asked for mostly grow while a load goes on: counting goes on from the last one.
  if (end < FLineCount.position) FLineCount = {};
  int64_t line = FLineCount.line;
  for (int i = FLineCount.position; i < end; ++i) {
    const char c = buffer[i];
    if (c == '\n' || (c == '\r' && (i + 1 >= n || buffer[i + 1] != '\n'))) ++line;
  }
  FLineCount = {end, line};
  return line;
}

void TGAEB2000Parser::NoteFault(Fault::Kind kind, const QString& name, const QString& closing, int position) {
  if (FFault.kind != Fault::kNone) return;  // the first fault is where reading went wrong
  FFault.kind = kind;
  FFault.name = name;
  FFault.closing = closing;
  FFault.line = LineOf(position);
}

bool TGAEB2000Parser::TakeEntry(const TCustomEntry& section, int position) {
  if (FBounds.entries <= 0 || ++FEntriesMade <= FBounds.entries) return true;
  StopAtBound(Fault::kTooManyEntries, section.Name(), position);
  return false;
}

bool TGAEB2000Parser::TakeSection(const TCustomEntry& section, int position) {
  if (FBounds.sections <= 0 && FBounds.noted_sections <= 0) return true;
  const auto counted = [&section](const QString& name) { return section.SameName(name); };
  if (std::none_of(FBounds.section_names.begin(), FBounds.section_names.end(), counted)) return true;
  ++FSectionsMade;
  if (FBounds.noted_sections > 0 && FSectionsMade == FBounds.noted_sections + 1)
    FNoted = {section.Name(), LineOf(position)};
  if (FBounds.sections <= 0 || FSectionsMade <= FBounds.sections) return true;
  StopAtBound(Fault::kTooManySections, section.Name(), position);
  return false;
}

void TGAEB2000Parser::StopAtBound(Fault::Kind kind, const QString& name, int position) {
  FFault = Fault();  // where the load ends is what counts
  NoteFault(kind, name, {}, position);
  SetStop(true);
}

bool TGAEB2000Parser::SkipSection(TCustomEntry* parent, int begin) {
  const char* const buffer = FText.constData();
  const int n = int(FText.size());
  int64_t open = 1;
  int64_t sections = 1;
  int p = FAt;
  while (p < n) {
    const int hash = int(FText.indexOf('#', p));
    if (hash < 0) break;
    const QByteArrayView rest(buffer + hash, std::min(n - hash, 6));
    if (rest.startsWith("##")) {  // a comment line says nothing about the nesting
      p = hash + 2;
      while (p < n && !IsLineBreak(buffer[p])) ++p;
    } else if (IsWord(rest, kBegin)) {
      ++open;
      ++sections;
      p = hash + 6;
    } else if (StartsWithWord(rest, kEnd)) {
      p = hash + 4;
      if (--open == 0) {
        FAt = p;
        (void)ReadName();  // the closing name of the section passed over
        FCuts.push_back({parent, sections, LineOf(begin)});
        return true;
      }
    } else {
      p = hash + 1;
    }
  }
  FAt = n;
  FCuts.push_back({parent, sections, LineOf(begin)});
  return false;
}

void TGAEB2000Parser::FindControls() {
  const char* const bytes = FText.constData();
  qsizetype end = FText.size();
  // DOS programs ended a text file with Ctrl-Z.
  const auto end_mark = [](char c) { return c == 26 || c == '\r' || c == '\n' || c == ' ' || c == '\t'; };
  while (end > 0 && end_mark(bytes[end - 1])) --end;
  const auto control = [](uint8_t c) { return c < 32 && c != '\t' && c != '\n' && c != '\r'; };
  const auto note = [this](qsizetype at, uint8_t c) {
    if (FControlAt < 0) FControlAt = at;
    if (c == 0) FZeroByteAt = at;
    return c == 0;  // the last thing looked for
  };
  // Eight bytes at a time, looked at one by one only when one of them is below 32 (the line breaks
  // are): (x - 0x20 in each byte) & ~x has the high bit of a byte set for the lowest byte below 32,
  // and for none when there is none.
  constexpr uint64_t kSpaces = 0x2020202020202020u;
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  qsizetype i = 0;
  for (; i + 8 <= end; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + i, sizeof word);
    if (((word - kSpaces) & ~word & kHighBits) == 0) continue;
    for (qsizetype j = i; j < i + 8; ++j) {
      const auto c = static_cast<uint8_t>(bytes[j]);
      if (control(c) && note(j, c)) return;
    }
  }
  for (; i < end; ++i) {
    const auto c = static_cast<uint8_t>(bytes[i]);
    if (control(c) && note(i, c)) return;
  }
}

void TGAEB2000Parser::FindControlLines() {
  if (FControlAt >= 0) FControlLine = LineOf(int(FControlAt));
  if (FZeroByteAt >= 0) FZeroByteLine = LineOf(int(FZeroByteAt));
  FZeroByteAt = FControlAt = -1;
}

bool TGAEB2000Parser::ReadNextRoot() {
  Stream& stream = *CurrentStream();
  const int64_t start = stream.Position();
  QByteArray head(kLookAhead, Qt::Uninitialized);
  head.resize(stream.Read(head.data(), head.size()));
  stream.SetPosition(start);
  if (!Encoding().GetString(head).contains(kBegin, Qt::CaseInsensitive)) return false;

  ReadText(stream);
  FindControls();
  for (qsizetype hash = FText.indexOf('#'); hash >= 0; hash = FText.indexOf('#', hash + 1)) {
    if (!StartsWithWord(QByteArrayView(FText).sliced(hash), kBegin)) continue;
    FAt = int(hash + kBegin.size());
    TCustomEntry* root = CreateEntry(nullptr, QString());
    return root->Read() && !Stop();
  }
  return false;
}

void TGAEB2000Parser::SaveToStream(Stream& stream) {
  FObjectsWritten = 0;
  FOutput.clear();
  BeginWrite(&stream);
  try {
    // A copy: a writer that fires events may not change the list under the loop.
    const std::vector<TCustomEntry*> folders = FolderList();
    for (TCustomEntry* folder : folders) folder->Write();
    FlushOutput();
  } catch (...) {
    FOutput.clear();
    EndStream();
    throw;
  }
  FOutput.clear();
  EndStream();
}

void TGAEB2000Parser::Emit(int indent, std::initializer_list<QStringView> parts, bool line_break) {
  FOutput.resize(FOutput.size() + indent, u' ');
  for (const QStringView part : parts) FOutput += part;
  if (line_break) FOutput += Wrap();
  if (FOutput.size() >= kOutputChunk) FlushOutput();
}

void TGAEB2000Parser::FlushOutput() {
  WriteText(FOutput);
  FOutput.resize(0);  // keeps the room for the next lines
}

TGAEB2000Parser::TCodePage TGAEB2000Parser::CodePage() const {
  switch (Encoding().CodePage()) {
    case 0:
    case 1252:
      return cpANSI;
    case 1:
    case 437:
    case 850:
    case 858:
    case 20127:
      return cpASCII;
    case 1200:
    case 1201:
    case 65000:
    case 65001:
      return cpUnicode;
    default:
      return cpOther;
  }
}

void TGAEB2000Parser::SetCodePage(TCodePage code_page) {
  switch (code_page) {
    case cpNone:
      SetEncoding(nullptr);
      break;
    case cpANSI:
      SetEncoding(&TEncoding::ANSI());
      break;
    case cpASCII:
      SetEncoding(&OemEncoding());
      break;
    case cpUnicode:
      SetEncoding(&TEncoding::UTF8());
      break;
    case cpOther:
      break;
  }
}
