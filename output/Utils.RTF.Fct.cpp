#include "output/Utils.RTF.Fct.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/AtomicSave.h"
#include "foundation/ErrorLog.h"
#include "foundation/Exceptions.h"
#include "foundation/Stream.h"
#include "foundation/Utils.FileTools.h"
#include "foundation/Utils.StrFct.h"
#include "foundation/Utils.WStrFct.h"
#include "output/internal/SpillStream.h"

namespace {

const QByteArray kCrLf = QByteArrayLiteral("\r\n");

QString TextNotOpen() { return QStringLiteral("Datei ist nicht geöffnet!"); }
QString TextSectionNeedsFiler() { return QStringLiteral("Sektion benötigt RTFFiler als Parent"); }

inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
inline bool IsBraceOrEscape(char c) { return c == '\\' || c == '{' || c == '}'; }
inline int HexValue(char c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

QByteArray Twips(int32_t tmm) { return QByteArray::number(TMMToTwips(tmm)); }

QByteArray TrimAnsi(const QByteArray& s) {
  qsizetype b = 0;
  qsizetype e = s.size();
  while (b < e && IsBlank(s.at(b))) ++b;
  while (e > b && IsBlank(s.at(e - 1))) --e;
  return s.mid(b, e - b);
}

// Digits of any length, saturated to the 32-bit range.
int32_t ClampedNumber(const char* p, const char* end, bool negative) {
  int64_t value = 0;
  for (; p < end; ++p) {
    value = value * 10 + (*p - '0');
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) break;
  }
  if (negative) value = -value;
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t ClampedSum(int32_t a, int32_t b) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(int64_t{a} + b, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Equality ignoring case: byte-equal and ASCII-only texts are decided here, the rest by the user's
// collation (font and style tables are compared per merged item text).
bool SameTextAnsi(const QByteArray& a, const QByteArray& b) {
  if (a == b) return true;
  if (a.size() == b.size() && qstrnicmp(a.constData(), a.size(), b.constData(), b.size()) == 0) return true;
  const auto ascii = [](const QByteArray& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  if (ascii(a) && ascii(b)) return false;
  return UserLocaleCompareAnsi(a, b, false) == 0;
}

// Skips a group starting at `p` ('{'), control symbols included; returns the position behind it.
const char* SkipGroup(const char* p, const char* end) {
  int depth = 0;
  for (; p < end; ++p) {
    if (*p == '\\') {
      if (p + 1 < end) ++p;
    } else if (*p == '{') {
      ++depth;
    } else if (*p == '}') {
      if (--depth == 0) return p + 1;
    }
  }
  return end;
}

// A font name as it may stand in the font table: nested groups (alternative names, panose data),
// braces, control words and control symbols other than "\'hh", and semicolons are removed.
QByteArray CleanFontName(const QByteArray& name) {
  QByteArray out;
  out.reserve(name.size());
  const char* p = name.constData();
  const char* end = p + name.size();
  while (p < end) {
    const char c = *p;
    if (c == '{') {
      p = SkipGroup(p, end);
    } else if (c == '}' || c == ';' || c == '\r' || c == '\n') {
      ++p;
    } else if (c == '\\') {
      if (p + 3 < end && p[1] == '\'' && IsHex(p[2]) && IsHex(p[3])) {
        out.append(p, 4);
        p += 4;
      } else if (p + 1 < end && IsLetter(p[1])) {
        ++p;
        while (p < end && IsLetter(*p)) ++p;
        if (p < end && *p == '-') ++p;
        while (p < end && IsDigit(*p)) ++p;
        if (p < end && *p == ' ') ++p;
      } else {
        p += (p + 1 < end) ? 2 : 1;
      }
    } else {
      out.append(c);
      ++p;
    }
  }
  return TrimAnsi(out);
}

// The control words a font entry may carry before its name: the family, the character set, the
// pitch, the code page and the bias. Any other word ("\binN" swallowing the entry's end, a
// destination's word) would make the written table unbalanced or mean something else.
bool IsFontEntryWord(std::string_view name, bool has_number) {
  if (!has_number) {
    return name == "fnil" || name == "froman" || name == "fswiss" || name == "fmodern" || name == "fscript" ||
           name == "fdecor" || name == "ftech" || name == "fbidi";
  }
  return name == "fcharset" || name == "fprq" || name == "cpg" || name == "fbias";
}

// A font family text: only the control words a font entry may carry ("\froman\fcharset0");
// empty becomes "\fnil".
QByteArray CleanFontFamily(const QByteArray& family) {
  QByteArray out;
  const char* p = family.constData();
  const char* end = p + family.size();
  while (p < end) {
    if (*p == '\\' && p + 1 < end && IsLetter(p[1])) {
      const char* start = p++;
      while (p < end && IsLetter(*p)) ++p;
      const std::string_view name(start + 1, static_cast<size_t>(p - start - 1));
      const char* number = p;
      if (p < end && *p == '-') ++p;
      const char* digits = p;
      while (p < end && IsDigit(*p)) ++p;
      if (p == digits) p = number;  // a lone "-" is no part of the word
      if (IsFontEntryWord(name, p > number)) out.append(start, p - start);
    } else {
      ++p;
    }
  }
  return out.isEmpty() ? QByteArrayLiteral("\\fnil") : out;
}

// Cuts a table text (after its control word) into entries that end at and include a ";", each
// trimmed, without a leading "}" left from the previous entry, and wrapped in braces.
QByteArrayList SplitTable(const QByteArray& table) {
  QByteArray text = table;
  if (text.endsWith('}')) text.chop(1);
  QByteArrayList entries;
  qsizetype start = 0;
  while (true) {
    const qsizetype semicolon = text.indexOf(';', start);
    if (semicolon < 0) break;
    QByteArray entry = TrimAnsi(text.mid(start, semicolon + 1 - start));
    if (entry.startsWith('}')) entry.remove(0, 1);
    if (!entry.startsWith('{')) entry.prepend('{');
    if (!entry.endsWith('}')) entry.append('}');
    entries.append(entry);
    start = semicolon + 1;
  }
  return entries;
}

// Finds the first control word `\<name><number>` of `text` (the name in letters, the number an
// optional "-" and digits, ending the token). Sets `begin`/`end` to the token's bounds.
bool FindNumberedWord(const QByteArray& text, const char* name, int32_t& number, qsizetype* begin = nullptr,
                      qsizetype* end_pos = nullptr) {
  const qsizetype name_len = static_cast<qsizetype>(std::strlen(name));
  const char* s = text.constData();
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (s[i] != '\\') continue;
    qsizetype j = i + 1;
    while (j < n && IsLetter(s[j])) ++j;
    if (j - i - 1 != name_len || std::memcmp(s + i + 1, name, static_cast<size_t>(name_len)) != 0) continue;
    const bool negative = j < n && s[j] == '-';
    const qsizetype digits = negative ? j + 1 : j;
    qsizetype k = digits;
    while (k < n && IsDigit(s[k])) ++k;
    if (k == digits) continue;
    if (k < n && (IsLetter(s[k]) || s[k] == '*' || s[k] == '-')) continue;
    number = ClampedNumber(s + digits, s + k, negative);
    if (begin) *begin = i;
    if (end_pos) *end_pos = k;
    return true;
  }
  return false;
}

// The text behind the last control word (a backslash with at least one letter, then letters and
// digits); `cut` is where that text begins.
QByteArray TextBehindLastWord(const QByteArray& text, qsizetype& cut) {
  cut = 0;
  const char* s = text.constData();
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (s[i] == '\\' && i + 1 < n && IsLetter(s[i + 1])) {
      qsizetype j = i + 1;
      while (j < n && (IsLetter(s[j]) || IsDigit(s[j]))) ++j;
      cut = j;
      i = j - 1;
    }
  }
  return TrimAnsi(text.mid(cut));
}

// Number pairs of a merge map for the scanner: old number, new number.
using FastMap = std::vector<std::pair<int32_t, int32_t>>;

FastMap ToFastMap(const TMergeMap& map) {
  FastMap fast;
  fast.reserve(map.size());
  for (const TMergeRec& rec : map) {
    bool ok_old = false;
    bool ok_new = false;
    const int old_value = rec.Old.toInt(&ok_old);
    const int new_value = rec.New.toInt(&ok_new);
    if (ok_old) fast.emplace_back(old_value, ok_new ? new_value : 0);
  }
  return fast;
}

int32_t Lookup(const FastMap& map, int32_t old_value) {
  for (const auto& [from, to] : map) {
    if (from == old_value) return to;
  }
  return 0;
}

// The letters of a control word's name of up to eight letters as one number: equal names, equal numbers.
constexpr uint64_t WordKey(std::string_view name) {
  uint64_t key = 0;
  for (const char c : name) key = key << 8 | static_cast<unsigned char>(c);
  return key;
}

// Words without number that the merge acts on; a switch on the length keeps the per-word cost low.
enum class PlainWord : uint8_t { kOther, kPard, kRowStart, kRowEnd, kFontTable, kColorTable, kStyleSheet, kDocument };

PlainWord ClassifyPlainWord(std::string_view w) {
  switch (w.size()) {
    case 3:
      if (w == "row") return PlainWord::kRowEnd;
      break;
    case 4:
      if (w == "pard") return PlainWord::kPard;
      break;
    case 5:
      if (w == "trowd" || w == "intbl") return PlainWord::kRowStart;
      if (w == "ftnbj") return PlainWord::kDocument;
      break;
    case 6:
      if (w == "fchars" || w == "lchars" || w == "sftnbj") return PlainWord::kDocument;
      break;
    case 7:
      if (w == "fonttbl") return PlainWord::kFontTable;
      if (w == "horzdoc" || w == "sftnnar") return PlainWord::kDocument;
      break;
    case 8:
      if (w == "colortbl") return PlainWord::kColorTable;
      if (w == "nocolbal" || w == "saftnnar") return PlainWord::kDocument;
      break;
    case 10:
      if (w == "stylesheet") return PlainWord::kStyleSheet;
      break;
    case 11:
      if (w == "sftnrstcont") return PlainWord::kDocument;
      break;
    default:
      break;
  }
  return PlainWord::kOther;
}

// The forward scan of MergeRTFText. Routing, words and the table counters follow the composer's
// contract; besides, it keeps the result balanced: a "}" with no open group of the result is
// dropped, and groups still open at the end are closed.
class FragmentMerger {
 public:
  FragmentMerger(TRTFFiler& filer, const QByteArray& after_pard) : filer_(filer), after_pard_(after_pard) {
    int32_t value = 0;
    if (FindNumberedWord(after_pard, "ri", value)) right_offset_ = value;
    if (FindNumberedWord(after_pard, "li", value)) left_offset_ = value;
    bounds_ = TextIndentBounds::ForColumn(filer.Page(), left_offset_, right_offset_);
    client_ = TMMToTwips(filer.Page().GetClientWidth());
    left_ = left_offset_;
    after_pard_ends_delimited_ = after_pard.endsWith(' ');
    if (after_pard.size() >= 3 && after_pard.startsWith("\\s") && IsDigit(after_pard.at(2))) {
      qsizetype k = 2;
      while (k < after_pard.size() && IsDigit(after_pard.at(k))) ++k;
      row_pard_ = "\\pard" + after_pard.left(k) + "\\li0\\ri0 ";
    } else {
      row_pard_ = QByteArrayLiteral("\\pard");
    }
    pard_text_ = "\\pard" + after_pard;
    // The document's default stops: "\deftab720" in its head, unless the composer writes its own.
    const int32_t default_tab =
        filer.DefaultTab() > 0 && filer.DefaultTab() != 12700 ? TMMToTwips(filer.DefaultTab()) : 0;
    default_tab_ = default_tab > 0 ? default_tab : 720;
    ReadStops(after_pard, pard_stops_);
    stops_ = pard_stops_;
  }

  // Returns the fragment's body.
  QByteArray Run(const QByteArray& rtf) {
    out_.reserve(static_cast<size_t>(rtf.size() + rtf.size() / 8 + after_pard_.size() + 16));
    const char* p = rtf.constData();
    const char* const end = p + rtf.size();
    while (p < end) {
      const char c = *p;
      if (c == '\\') {
        p = Backslash(p, end);
      } else if (c == '{') {
        ++depth_;
        formats_.push_back(formats_.back());
        group_start_ = true;
        if (font_count_ > 0) ++font_count_;
        if (color_count_ > 0) ++color_count_;
        if (style_count_ > 0) ++style_count_;
        RouteBrace('{');
        ++p;
      } else if (c == '}') {
        if (CloseBrace()) break;
        ++p;
      } else {
        const char* q = p + 1;
        while (q < end && !IsBraceOrEscape(*q)) ++q;
        RouteText(p, q - p);
        if (MeasuresText()) CollectBytes(p, q, after_word_);
        pending_skip_ = 0;
        after_word_ = false;
        group_start_ = false;
        p = q;
      }
    }
    EndLine(true);
    FinishGiveWay();
    while (out_depth_ > 0) CloseResultGroup();
    return QByteArray(out_.data(), static_cast<qsizetype>(out_.size()));
  }

 private:
  enum class Sink : uint8_t { kNone, kResult, kFont, kColor, kStyle };

  [[nodiscard]] Sink Target() const {
    if (font_count_ >= 1) return Sink::kFont;
    if (color_count_ >= 1) return Sink::kColor;
    if (style_count_ >= 1) return Sink::kStyle;
    return output_ ? Sink::kResult : Sink::kNone;
  }

  [[nodiscard]] bool InTable() const { return font_count_ >= 1 || color_count_ >= 1 || style_count_ >= 1; }

  // Appends to the current sink. A text that follows a control word of the result whose delimiter
  // was dropped with a style word gets a blank first.
  void RouteText(const char* s, qsizetype n, bool word = false) {
    if (n <= 0) return;
    switch (Target()) {
      case Sink::kNone:
      case Sink::kStyle:  // foreign styles are dropped
        return;
      case Sink::kFont:
        font_text_.append(s, static_cast<size_t>(n));
        return;
      case Sink::kColor:
        color_text_.append(s, static_cast<size_t>(n));
        return;
      case Sink::kResult:
        break;
    }
    if (need_delimiter_) {
      const char first = s[0];
      if (first != '\\' && first != '{' && first != '}' && first != ' ' && first != '\r' && first != '\n')
        out_.push_back(' ');
      need_delimiter_ = false;
    }
    out_.append(s, static_cast<size_t>(n));
    const char last = s[n - 1];
    word_open_ = word && (IsLetter(last) || IsDigit(last));
  }
  void RouteText(const QByteArray& s, bool word = false) { RouteText(s.constData(), s.size(), word); }
  void RouteText(std::string_view s, bool word = false) { RouteText(s.data(), static_cast<qsizetype>(s.size()), word); }

  // Raw bytes ("\bin" data) go to the sink unexamined.
  void RouteRaw(const char* s, qsizetype n) {
    need_delimiter_ = false;
    RouteText(s, n);
    word_open_ = false;
  }

  void RouteBrace(char brace) {
    if (Target() == Sink::kResult) {
      if (brace == '{') {
        ++out_depth_;
        open_at_.push_back(out_.size());
      } else {
        if (out_depth_ > 0) CloseResultGroup();
        return;  // a "}" with no open group of the result is dropped
      }
    }
    need_delimiter_ = false;
    RouteText(&brace, 1);
  }

  // Closes the result's innermost group. A starred group that lost all its words ("{\* ") goes
  // whole: only a real opening brace of the result is looked at, never "\bin" data or an escaped
  // brace. A control word that then ends the result keeps a delimiter before following text.
  void CloseResultGroup() {
    const size_t at = open_at_.back();
    open_at_.pop_back();
    --out_depth_;
    constexpr std::string_view kEmptyStarred = "{\\* ";
    if (out_.size() - at == kEmptyStarred.size() && std::string_view(out_).substr(at) == kEmptyStarred) {
      out_.resize(at);
      size_t k = out_.size();
      while (k > 0 && IsDigit(out_[k - 1])) --k;
      if (k > 0 && out_[k - 1] == '-') --k;
      const size_t letters_end = k;
      while (k > 0 && IsLetter(out_[k - 1])) --k;
      const bool ends_in_word = k > 0 && k < letters_end && out_[k - 1] == '\\';
      need_delimiter_ = ends_in_word;
      word_open_ = ends_in_word;
      return;
    }
    need_delimiter_ = false;
    word_open_ = false;
    out_.push_back('}');  // straight to the result: at the end the scan may stand inside a table
  }

  // Returns true when the scan ends here.
  bool CloseBrace() {
    --depth_;
    if (formats_.size() > 1) formats_.pop_back();
    after_word_ = false;
    group_start_ = false;
    if (depth_ <= 0) return true;
    if (font_count_ == 1) {
      TMergeMap map;
      filer_.Fonts().Merge(QByteArray(font_text_.data(), static_cast<qsizetype>(font_text_.size())), map);
      font_map_ = ToFastMap(map);
      font_text_.clear();
      output_ = true;
      font_count_ = 0;
      return false;
    }
    if (color_count_ == 1) {
      TMergeMap map;
      filer_.Colors().Merge(QByteArray(color_text_.data(), static_cast<qsizetype>(color_text_.size())), map);
      color_map_ = ToFastMap(map);
      color_text_.clear();
    }
    if (font_count_ > 0) --font_count_;
    if (color_count_ > 0) --color_count_;
    if (style_count_ > 0) --style_count_;
    RouteBrace('}');
    return false;
  }

  // Handles the backslash at `p`; returns where the scan continues.
  const char* Backslash(const char* p, const char* end) {
    if (p + 1 >= end) return end;  // a lone backslash at the end would escape the closing brace
    const char next = p[1];
    if (InTable()) {
      // Inside a table a backslash is text; its next character is taken with it, so an escaped
      // brace in a font name does not end the table.
      RouteText(p, 2);
      return p + 2;
    }
    after_word_ = false;
    const bool group_start = group_start_;
    if (!IsLetter(next)) group_start_ = false;  // a word reads it in Word
    if (next == '\'') {
      // "\'hh"; without two hex digits the escape would swallow what follows, a brace perhaps.
      if (end - p >= 4 && IsHex(p[2]) && IsHex(p[3])) {
        RouteText(p, 4);
        if (MeasuresText()) {
          const char byte = static_cast<char>(HexValue(p[2]) * 16 + HexValue(p[3]));
          CollectBytes(&byte, &byte + 1, false);
        }
        return p + 4;
      }
      return p + 2;
    }
    if (next == '*' && group_start) formats_.back().skipped = true;  // an ignorable destination
    if (MeasuresText()) {
      const char* symbol = next == '~'                                    ? " "
                           : next == '_'                                  ? "-"
                           : (next == '\\' || next == '{' || next == '}') ? p + 1
                                                                          : nullptr;
      if (symbol != nullptr) CollectBytes(symbol, symbol + 1, false);
    }
    switch (next) {
      case '\n':
      case '\r':
      case '*':
      case '-':
      case ':':
      case '\\':
      case '_':
      case '{':
      case '|':
      case '}':
      case '~':
        RouteText(p, 2);
        return p + 2;
      default:
        break;
    }
    const char* q = p + 1;
    while (q < end && IsLetter(*q)) ++q;
    if (q - p == 4 && std::memcmp(p + 1, "bin", 3) == 0 && q < end && (*q == '-' || IsDigit(*q))) return Bin(p, q, end);
    while (q < end && (IsLetter(*q) || IsDigit(*q) || *q == '*' || *q == '-')) ++q;
    return Word(p, q, end);
  }

  // "\bin" + n at [p, q...): the word with its blank delimiter is passed on, then the next n bytes
  // are copied unexamined. At most what is left is copied (a negative count copies nothing), and the
  // word then states the count copied, so no reader takes the bytes behind the fragment for data.
  const char* Bin(const char* /*p*/, const char* q, const char* end) {
    const bool negative = *q == '-';
    const char* digits = negative ? q + 1 : q;
    const char* r = digits;
    while (r < end && IsDigit(*r)) ++r;
    const int32_t count = ClampedNumber(digits, r, negative);
    if (r < end && *r == ' ') ++r;
    const qsizetype take = std::clamp<qsizetype>(count, 0, end - r);
    RouteText("\\bin" + QByteArray::number(take) + ' ', true);
    RouteRaw(r, take);
    return r + take;
  }

  // A finished control word at [p, q); `q` is its ending character (or the end).
  const char* Word(const char* p, const char* q, const char* end) {
    const char* name = p + 1;
    const char* name_end = name;
    while (name_end < q && IsLetter(*name_end)) ++name_end;
    const std::string_view word(name, static_cast<size_t>(name_end - name));
    const qsizetype name_len = name_end - name;
    // The numbered words looked for have at most eight letters: compared as one number each.
    const uint64_t key = name_len <= 8 ? WordKey(word) : 0;
    const auto is = [key](std::string_view known) { return key == WordKey(known); };
    // A word with a number: the name, an optional "-" and one or more digits, nothing else.
    bool has_number = false;
    int32_t number = 0;
    if (name_end < q) {
      const bool negative = *name_end == '-';
      const char* digits = negative ? name_end + 1 : name_end;
      const char* r = digits;
      while (r < q && IsDigit(*r)) ++r;
      if (r == q && r > digits) {
        has_number = true;
        number = ClampedNumber(digits, r, negative);
      }
    }
    const bool ends_in_blank = q < end && *q == ' ';
    const bool group_start = std::exchange(group_start_, false);
    after_word_ = true;
    pending_skip_ = 0;
    if (name_end == q || has_number) TrackWord(word, has_number, number, group_start);
    const auto numbered = [this](std::string_view new_word, int32_t value) {
      char text[32];
      text[0] = '\\';
      std::memcpy(text + 1, new_word.data(), new_word.size());
      char* const digits = text + 1 + new_word.size();
      const std::to_chars_result r = std::to_chars(digits, text + sizeof text, value);
      RouteText(text, r.ptr - text, true);
    };
    // An indent outside a table row is kept or bounded by the column; a cell's stays as it is.
    const auto indented = [&](IndentWord which) {
      if (in_row_) {
        numbered(word, number);
        return;
      }
      const int32_t indent = Indent(which, number, p, end);
      numbered(word, indent);
      Emitted(which, indent);
    };

    if (has_number) {
      switch (name_len) {
        case 1:
          if (is("f")) {
            formats_.back().font = Lookup(font_map_, number);
            numbered("f", formats_.back().font);
            return q;
          }
          if (is("s")) return DropStyleWord(q, ends_in_blank);
          break;
        case 2:
          if (is("cf") || is("cb")) {
            numbered(is("cf") ? "cf" : "cb", Lookup(color_map_, number));
            return q;
          }
          if (is("cs")) return DropStyleWord(q, ends_in_blank);
          if (is("li") || is("ri") || is("fi")) {
            indented(is("li") ? IndentWord::kLeft : is("ri") ? IndentWord::kRight : IndentWord::kFirst);
            return q;
          }
          if (is("tx") || is("tb")) {
            numbered(is("tx") ? "tx" : "tb", ClampedSum(number, left_offset_));
            return q;
          }
          break;
        case 3:
          if (is("fet")) return q;
          if (is("lin") || is("rin")) {  // the same indents, as word processors write them for either direction
            indented(is("lin") ? IndentWord::kLeft : IndentWord::kRight);
            return q;
          }
          break;
        case 5:
          if (is("cellx")) {
            numbered("cellx", ClampedSum(number, left_offset_));
            return q;
          }
          break;
        case 6:
          if (is("brdrcf")) {
            numbered("brdrcf", Lookup(color_map_, number));
            return q;
          }
          if (is("trleft")) {
            numbered("trleft", ClampedSum(number, left_offset_));
            return q;
          }
          break;
        case 7:
          if (is("deflang")) {
            numbered("lang", number);
            return q;
          }
          break;
        case 8:
          if (is("viewkind")) return q;
          break;
        default:
          break;
      }
      RouteText(p, q - p, true);
      return q;
    }
    if (name_end == q) {  // a word without number
      switch (ClassifyPlainWord(word)) {
        case PlainWord::kPard:
          paragraph_ = {};
          EndLine(true);
          FinishGiveWay();
          left_ = left_offset_;
          first_ = 0;  // the paragraph texts have no first-line indent
          stops_ = in_row_ ? std::vector<TabStop>() : pard_stops_;
          tab_kind_ = TabKind::kLeft;
          if (in_row_) {
            in_row_ = false;
            RouteText(row_pard_, true);
            return (ends_in_blank && row_pard_.endsWith(' ')) ? q + 1 : q;
          }
          if (after_pard_.isEmpty()) break;
          RouteText(pard_text_, true);
          // The blank that ended "\pard" would print before the paragraph.
          return (ends_in_blank && after_pard_ends_delimited_) ? q + 1 : q;
        case PlainWord::kRowStart:
          EndLine(true);
          FinishGiveWay();
          in_row_ = true;
          break;
        case PlainWord::kRowEnd:
          in_row_ = false;
          break;
        case PlainWord::kFontTable:
          font_count_ = 1;
          font_text_.clear();
          return q;
        case PlainWord::kColorTable:
          color_count_ = 1;
          color_text_.clear();
          return q;
        case PlainWord::kStyleSheet:
          style_count_ = 1;
          return q;
        case PlainWord::kDocument:
          return q;
        case PlainWord::kOther:
          break;
      }
    }
    RouteText(p, q - p, true);
    return q;
  }

  enum class IndentWord : uint8_t { kLeft, kRight, kFirst };

  // The indents of the paragraph being merged, as its own format gives them so far (twips).
  struct ParagraphIndents {
    bool looked_ahead = false;  // the words standing together with the first indent word are in
    int32_t left = 0;
    int32_t right = 0;
    int32_t first = 0;
    void Set(IndentWord which, int32_t value) {
      (which == IndentWord::kLeft ? left : which == IndentWord::kRight ? right : first) = value;
    }
  };

  // The indent a paragraph's own indent word of this value becomes; `p` is the word, `end` the end
  // of the input. The first indent word of a paragraph looks at the words standing with it, so
  // that the paragraph's indents are weighed together (TextIndentBounds::KeepsOwn): kept, the
  // value stands; else it is bounded by the column. Left and right are then moved by the paragraph
  // text's indents; nothing goes left of the page's margin.
  [[nodiscard]] int32_t Indent(IndentWord which, int32_t value, const char* p, const char* end) {
    if (!paragraph_.looked_ahead) {
      LookAhead(p, end);
      paragraph_.looked_ahead = true;
    }
    paragraph_.Set(which, value);
    const int32_t lowest_left = left_offset_ > 0 ? -left_offset_ : 0;
    const int32_t lowest_right = right_offset_ > 0 ? -right_offset_ : 0;
    const int32_t left = std::max(paragraph_.left, lowest_left);
    const int32_t right = std::max(paragraph_.right, lowest_right);
    if (bounds_.KeepsOwn(left, right, ClampedSum(left, paragraph_.first))) {
      switch (which) {
        case IndentWord::kLeft:
          return ClampedSum(left, left_offset_);
        case IndentWord::kRight:
          return ClampedSum(right, right_offset_);
        case IndentWord::kFirst:
          return static_cast<int32_t>(std::max<int64_t>(value, int64_t{lowest_left} - left));
      }
    }
    if (which == IndentWord::kFirst) return std::clamp(value, -bounds_.left, bounds_.left);
    const bool is_left = which == IndentWord::kLeft;
    const int32_t offset = is_left ? left_offset_ : right_offset_;
    const int32_t bound = is_left ? bounds_.left : bounds_.right;
    const int32_t lowest = is_left ? lowest_left : lowest_right;
    return ClampedSum(std::clamp(value, std::min(lowest, bound), bound), offset);
  }

  // Reads the indent words that stand together from `p` on (control words, their blanks and line
  // ends) into the paragraph's indents; stops at the paragraph's text, a group, a control symbol or
  // a paragraph's end or reset, so each byte is looked at once for the paragraph it belongs to.
  void LookAhead(const char* p, const char* end) {
    while (p < end) {
      if (*p == ' ' || *p == '\r' || *p == '\n') {
        ++p;
        continue;
      }
      if (*p != '\\' || p + 1 >= end || !IsLetter(p[1])) return;
      const char* name = p + 1;
      const char* q = name;
      while (q < end && IsLetter(*q)) ++q;
      const std::string_view word(name, static_cast<size_t>(q - name));
      if (word == "par" || word == "pard" || word == "bin") return;
      const bool negative = q < end && *q == '-';
      const char* digits = negative ? q + 1 : q;
      const char* r = digits;
      while (r < end && IsDigit(*r)) ++r;
      if (r > digits) {
        const int32_t value = ClampedNumber(digits, r, negative);
        if (word == "li" || word == "lin") paragraph_.Set(IndentWord::kLeft, value);
        if (word == "ri" || word == "rin") paragraph_.Set(IndentWord::kRight, value);
        if (word == "fi") paragraph_.Set(IndentWord::kFirst, value);
        p = r;
      } else {
        p = negative ? q + 1 : q;
      }
    }
  }

  // ---- The right indent giving way to the lines of its paragraphs ----
  // A right indent of the text's own, as written, opens a unit that runs to the next paragraph
  // reset, row or right indent: the lines of its paragraphs (ended by a paragraph or line end) are
  // measured in the fonts they print in. Where a line that the column without the text's own right
  // indent has room for is wider than the column the indent leaves, the indent gives way by as much
  // as the widest such line needs, and its numbers are rewritten in the result. Lines that no
  // indent could keep whole leave it as it is. A tab takes a line to its next stop as word
  // processors lay it out (the paragraph's own stops, then the default ones; TabbedEnd). A unit
  // with a tab whose stop lies beyond the line its indent leaves keeps the indent: tenders end their
  // lines with such tabs at the width the indent leaves. So does a unit with a picture or an
  // object, whose width is not known here. Without a text measurer every width is 0 and nothing
  // gives way.

  // The character format of a group of the input, as far as it sets a text's width.
  struct CharFormat {
    int32_t font = -1;  // the font number in the composer; -1 is the text's default font
    int32_t half_points = 24;
    TFontStyles styles = 0;
    int32_t unicode_skip = 1;  // "\uc": fallback characters after a "\u"
    bool hidden = false;
    bool skipped = false;  // a destination that prints nothing of the text (or prints a picture)
  };
  // Text of one format on the line being measured; a tab is a tab character in it.
  struct TextRun {
    int32_t font = -1;
    int32_t half_points = 24;
    TFontStyles styles = 0;
    QString text;
  };
  enum class TabKind : uint8_t { kLeft, kRight, kCenter, kDecimal };
  // A tab stop of the paragraph being read: where the text after a tab goes to, in twips from the
  // page's margin ("\tx", with the column's left indent), and how it stands there.
  struct TabStop {
    int32_t at = 0;
    TabKind kind = TabKind::kLeft;
  };
  struct GiveWay {
    std::vector<std::pair<size_t, size_t>> digits;  // the unit's right indent numbers in the result: start, length
    int32_t right = 0;                              // their value, twips from the column's right edge outward
    int32_t least = 0;                              // the least they may become: the paragraph text's own right indent
    int32_t wanted = 0;  // the largest right indent that keeps every line that can stand whole
    bool text_seen = false;
    bool measurable = true;
  };

  [[nodiscard]] bool MeasuresText() const {
    return !give_way_.digits.empty() && give_way_.measurable && !in_row_ && Target() == Sink::kResult &&
           !formats_.back().skipped && !formats_.back().hidden;
  }

  // Room the measured width of a line leaves for the word processor's and the preview's own
  // rounding and hinting (twips).
  [[nodiscard]] static int32_t Slack(int32_t width) { return width / 50 + 20; }

  // Adds text bytes (code page 1252) of the input to the line; the blank that ends a control word
  // (`after_word`) and line ends are no text.
  void CollectBytes(const char* p, const char* end, bool after_word) {
    if (Target() == Sink::kResult) give_way_.text_seen = true;
    if (after_word && p < end && *p == ' ') ++p;
    QByteArray bytes;
    for (; p < end; ++p) {
      if (*p == '\r' || *p == '\n') continue;
      if (pending_skip_ > 0) {
        --pending_skip_;
        continue;
      }
      bytes.append(*p);  // a tab character is a tab
    }
    if (!bytes.isEmpty()) CollectText(AnsiStrToStr(bytes));
  }

  void CollectText(const QString& text) {
    give_way_.text_seen = true;
    const CharFormat& f = formats_.back();
    if (line_.empty() || line_.back().font != f.font || line_.back().half_points != f.half_points ||
        line_.back().styles != f.styles)
      line_.push_back(TextRun{f.font, f.half_points, f.styles, QString()});
    line_.back().text += text;
  }

  // The character format, line and paragraph words of the input, in and outside the result.
  void TrackWord(std::string_view word, bool has_number, int32_t number, bool group_start) {
    CharFormat& f = formats_.back();
    const auto toggle = [&](bool& flag) { flag = !has_number || number != 0; };
    const auto style = [&](TFontStyles bit) {
      const bool on = !has_number || number != 0;
      f.styles = static_cast<TFontStyles>(on ? f.styles | bit : f.styles & ~bit);
    };
    if (word.starts_with('t')) {
      const bool stop = !f.skipped && Target() == Sink::kResult;
      TabWord(word, has_number, ClampedSum(number, left_offset_), tab_kind_, stop ? &stops_ : nullptr);
    }
    switch (word.size()) {
      case 1:
        if (word == "b") style(fsBold);
        if (word == "i") style(fsItalic);
        if (word == "v") toggle(f.hidden);
        if (word == "u" && has_number) {
          if (MeasuresText()) {
            CollectText(QString(QChar(static_cast<char16_t>(number < 0 ? number + 65536 : number))));
          }
          pending_skip_ = f.unicode_skip;
        }
        return;
      case 2:
        if (word == "fs" && has_number && number > 0) f.half_points = std::min(number, 3276);  // 1638 pt at most
        if (word == "uc" && has_number) f.unicode_skip = std::clamp(number, 0, 16);
        return;
      case 3:
        if (word == "par" && !f.skipped) EndLine(true);
        if (word == "tab" && MeasuresText()) CollectText(QStringLiteral("\t"));
        if (word == "shp") Picture();
        return;
      case 4:
        if (word == "deff" && has_number) default_font_ = number;
        if ((word == "line" || word == "page") && !f.skipped) EndLine(false);
        if (word == "sect" && !f.skipped) EndLine(true);
        if (word == "pict") Picture();
        return;
      case 5:
        if (word == "plain") {
          f.font = -1;
          f.half_points = 24;
          f.styles = 0;
          f.hidden = false;
        }
        return;
      case 6:
        if (word == "object") Picture();
        if (word == "emdash" && MeasuresText()) CollectText(QString(QChar(0x2014)));
        if (word == "endash" && MeasuresText()) CollectText(QString(QChar(0x2013)));
        if (word == "bullet" && MeasuresText()) CollectText(QString(QChar(0x2022)));
        if (word == "lquote" && MeasuresText()) CollectText(QString(QChar(0x2018)));
        if (word == "rquote" && MeasuresText()) CollectText(QString(QChar(0x2019)));
        if (group_start && (word == "header" || word == "footer" || word == "pntext")) f.skipped = true;
        return;
      default:
        if (group_start && (word == "footnote" || word == "fldinst" || word == "info" || word.starts_with("header") ||
                            word.starts_with("footer") || word == "listtable" || word == "listoverridetable"))
          f.skipped = true;
        if (word == "ldblquote" && MeasuresText()) CollectText(QString(QChar(0x201C)));
        if (word == "rdblquote" && MeasuresText()) CollectText(QString(QChar(0x201D)));
        if (word == "nonshppict") f.skipped = true;
        return;
    }
  }

  void Picture() {
    formats_.back().skipped = true;
    if (!in_row_) give_way_.measurable = false;
  }

  // An indent word of the text's own, outside rows, written with `value` (twips, the column's
  // indent included).
  void Emitted(IndentWord which, int32_t value) {
    if (Target() != Sink::kResult) return;
    if (which == IndentWord::kLeft) left_ = value;
    if (which == IndentWord::kFirst) first_ = value;
    if (which != IndentWord::kRight) return;
    if (!give_way_.digits.empty() && give_way_.text_seen) {
      EndLine(line_first_);
      FinishGiveWay();
    }
    const int32_t least = std::max(0, std::min(value, right_offset_));
    if (value <= least) {
      FinishGiveWay();
      return;
    }
    size_t length = 0;
    while (length < out_.size() && IsDigit(out_[out_.size() - 1 - length])) ++length;
    give_way_.digits.emplace_back(out_.size() - length, length);
    give_way_.right = value;
    give_way_.least = least;
    give_way_.wanted = value;
  }

  // Sets a stop of a paragraph: a stop set again where one is counts as set last; beyond
  // kMaxStops (as many as word processors keep) further ones are left out.
  static void AddStop(std::vector<TabStop>& stops, const TabStop& stop) {
    constexpr size_t kMaxStops = 64;
    const auto same = std::find_if(stops.begin(), stops.end(), [&stop](const TabStop& s) { return s.at == stop.at; });
    if (same != stops.end()) {
      *same = stop;
    } else if (stops.size() < kMaxStops) {
      stops.push_back(stop);
    }
  }

  // Takes a control word that sets tab stops: the alignment words set `kind` for the next stop;
  // "\tx" at `position` adds a stop of that kind to `stops` (none: it only takes the kind), and a
  // bar ("\tb"), which is no stop, takes it too.
  static void TabWord(std::string_view word, bool has_number, int32_t position, TabKind& kind,
                      std::vector<TabStop>* stops) {
    if (word == "tqr") kind = TabKind::kRight;
    if (word == "tqc") kind = TabKind::kCenter;
    if (word == "tqdec") kind = TabKind::kDecimal;
    if ((word == "tx" || word == "tb") && has_number) {
      if (word == "tx" && stops != nullptr) AddStop(*stops, TabStop{position, kind});
      kind = TabKind::kLeft;
    }
  }

  // The stops a paragraph format (the paragraph text's) sets, as it gives them.
  static void ReadStops(const QByteArray& format, std::vector<TabStop>& stops) {
    TabKind kind = TabKind::kLeft;
    const char* p = format.constData();
    const char* const end = p + format.size();
    while (p < end) {
      if (*p != '\\' || p + 1 >= end || !IsLetter(p[1])) {
        ++p;
        continue;
      }
      const char* q = p + 1;
      while (q < end && IsLetter(*q)) ++q;
      const std::string_view word(p + 1, static_cast<size_t>(q - p - 1));
      const bool negative = q < end && *q == '-';
      const char* digits = negative ? q + 1 : q;
      const char* r = digits;
      while (r < end && IsDigit(*r)) ++r;
      TabWord(word, r > digits, r > digits ? ClampedNumber(digits, r, negative) : 0, kind, &stops);
      p = r;
    }
  }

  // Ends the line being measured: what it needs of the unit's right indent is taken in.
  void EndLine(bool next_is_first) {
    if (!line_.empty() && !give_way_.digits.empty() && give_way_.measurable) {
      const int64_t start = int64_t{left_} + (line_first_ ? first_ : 0);
      const std::optional<int64_t> end = TabbedEnd(start);
      if (!end) {
        give_way_.measurable = false;
      } else if (const int64_t width = *end - start; width > 0) {
        const int64_t room = int64_t{client_} - *end - Slack(static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX)));
        if (room >= give_way_.least && room < give_way_.wanted) give_way_.wanted = static_cast<int32_t>(room);
      }
    }
    line_.clear();
    line_first_ = next_is_first;
  }

  // Where the line being measured ends when it starts at `start` (twips from the page's margin):
  // each tab takes it to the next stop past it, one of the paragraph's own, the left indent of a
  // hanging first line, or the document's default stops, every default_tab_ from the margin after
  // the last of the others; the text after a tab stands left of, right of, centred on or with its
  // first decimal comma at its stop. Without a tab it is the start and the width of the text.
  // nullopt where a tab's stop lies beyond the line the unit's right indent leaves: that tab ends
  // the line as its author ended it. Every tab moves the line on to a stop further right, so the
  // measuring ends at that edge however many tabs the line holds.
  std::optional<int64_t> TabbedEnd(int64_t start) {
    std::vector<TabStop> stops;  // in order of position, from the first tab on
    bool stops_read = false;
    int64_t last = 0;  // the default stops follow it
    const int64_t edge = int64_t{client_} - give_way_.right;
    int64_t x = start;
    std::optional<TabStop> stop;  // where the text being measured stands; none before the first tab
    int64_t tmm = 0;              // its width, measured at twice the size in points (half points stay exact)
    int64_t before_comma = 0;     // the width of its text before a decimal comma, while none is found
    bool comma = false;
    const auto place = [&] {
      const int64_t width = TMMToTwips(static_cast<int32_t>(std::min<int64_t>(tmm / 2, INT32_MAX)));
      const int64_t at = stop ? stop->at : x;
      switch (stop ? stop->kind : TabKind::kLeft) {
        case TabKind::kLeft:
          x = at + width;
          break;
        case TabKind::kRight:
          x = std::max(x, at - width) + width;
          break;
        case TabKind::kCenter:
          x = std::max(x, at - width / 2) + width;
          break;
        case TabKind::kDecimal:
          x = std::max(x, at - (comma ? TMMToTwips(static_cast<int32_t>(std::min<int64_t>(before_comma / 2, INT32_MAX)))
                                      : width)) +
              width;
          break;
      }
      tmm = 0;
      before_comma = 0;
      comma = false;
    };
    for (const TextRun& run : line_) {
      const QString font = FontName(run.font);
      for (qsizetype from = 0;;) {
        const qsizetype tab = run.text.indexOf(u'\t', from);
        const qsizetype to = tab < 0 ? run.text.size() : tab;
        if (to > from) {
          const QString piece = run.text.mid(from, to - from);
          const int64_t width = GetTextWidthTMM(piece, font, run.half_points, run.styles);
          if (stop && stop->kind == TabKind::kDecimal && !comma) {
            const qsizetype at = piece.indexOf(u',');
            comma = at >= 0;
            before_comma += comma ? GetTextWidthTMM(piece.left(at), font, run.half_points, run.styles) : width;
          }
          tmm += width;
        }
        if (tab < 0) break;
        place();
        if (!stops_read) {
          stops_read = true;
          stops = stops_;
          if (first_ < 0) AddStop(stops, TabStop{left_, TabKind::kLeft});
          std::sort(stops.begin(), stops.end(), [](const TabStop& a, const TabStop& b) { return a.at < b.at; });
          if (!stops.empty()) last = std::max<int64_t>(0, stops.back().at);
        }
        const auto own = std::find_if(stops.begin(), stops.end(), [x](const TabStop& s) { return s.at > x; });
        if (own != stops.end()) {
          stop = *own;
        } else {
          const int64_t after = std::max(x, last);  // never left of the margin
          stop = TabStop{static_cast<int32_t>(std::min<int64_t>((after / default_tab_ + 1) * default_tab_, INT32_MAX)),
                         TabKind::kLeft};
        }
        if (stop->at > edge) return std::nullopt;
        from = tab + 1;
      }
    }
    place();
    return x;
  }

  // Ends the unit: its right indent numbers give way as far as its lines need.
  void FinishGiveWay() {
    if (!give_way_.digits.empty() && give_way_.measurable && give_way_.wanted < give_way_.right) {
      char text[16];
      const std::to_chars_result r = std::to_chars(text, text + sizeof text, give_way_.wanted);
      const std::string_view number(text, static_cast<size_t>(r.ptr - text));
      for (auto it = give_way_.digits.rbegin(); it != give_way_.digits.rend(); ++it) {
        const auto [start, length] = *it;
        out_.replace(start, length, number);
        const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(number.size()) - static_cast<std::ptrdiff_t>(length);
        for (size_t& open : open_at_) {
          if (open > start) open = static_cast<size_t>(static_cast<std::ptrdiff_t>(open) + shift);
        }
      }
    }
    give_way_ = GiveWay();
  }

  // The name of a font of the composer's table as text: its RTF escapes ("Arial\'20Narrow") read.
  QString FontName(int32_t font) {
    const int32_t number = font >= 0 ? font : Lookup(font_map_, default_font_);
    for (const auto& [known, name] : font_names_) {
      if (known == number) return name;
    }
    const QByteArray name = filer_.Fonts().Names(number);
    QByteArray plain;
    for (qsizetype i = 0; i < name.size(); ++i) {
      if (name.at(i) == '\\' && i + 3 < name.size() && name.at(i + 1) == '\'' && IsHex(name.at(i + 2)) &&
          IsHex(name.at(i + 3))) {
        plain.append(static_cast<char>(HexValue(name.at(i + 2)) * 16 + HexValue(name.at(i + 3))));
        i += 3;
      } else if (name.at(i) == '\\' && i + 1 < name.size()) {
        plain.append(name.at(++i));
      } else {
        plain.append(name.at(i));
      }
    }
    font_names_.emplace_back(number, AnsiStrToStr(plain));
    return font_names_.back().second;
  }

  // "\s" and "\cs" are dropped with the blank that ends them; a control word of the result before
  // them keeps a delimiter when text follows.
  const char* DropStyleWord(const char* q, bool ends_in_blank) {
    if (Target() == Sink::kResult && word_open_) need_delimiter_ = true;
    return ends_in_blank ? q + 1 : q;
  }

  TRTFFiler& filer_;
  const QByteArray& after_pard_;
  std::string out_;
  QByteArray pard_text_;  // the paragraph reset outside table rows
  QByteArray row_pard_;   // the paragraph reset inside a table row
  bool after_pard_ends_delimited_ = false;
  int32_t left_offset_ = 0;
  int32_t right_offset_ = 0;
  TextIndentBounds bounds_;  // of the fragment's own indents

  // Scan state.
  int depth_ = 0;
  int font_count_ = 0;  // the table counters: 0 outside their table
  int color_count_ = 0;
  int style_count_ = 0;
  bool output_ = false;  // set when the font table ends
  bool in_row_ = false;
  ParagraphIndents paragraph_;
  std::vector<CharFormat> formats_{CharFormat()};  // per open group of the input, the current last
  bool group_start_ = false;                       // nothing of the group that was opened last has been read yet
  bool after_word_ = false;                        // a control word was read last: a blank now is its delimiter
  int32_t default_font_ = 0;                       // "\deff", as numbered in the text
  int32_t pending_skip_ = 0;                       // fallback characters of a "\u" still to pass
  int32_t client_ = 0;                             // the page's usable width, twips
  int32_t left_ = 0;                               // the indents the paragraph being read has in the result, twips
  int32_t first_ = 0;
  GiveWay give_way_;
  std::vector<TabStop> pard_stops_;    // the paragraph text's own stops, which each paragraph reset sets
  std::vector<TabStop> stops_;         // the stops of the paragraph being read, in the order given
  TabKind tab_kind_ = TabKind::kLeft;  // how the stop of the next "\tx" stands
  int32_t default_tab_ = 720;          // twips
  std::vector<TextRun> line_;          // the line being measured
  std::vector<std::pair<int32_t, QString>> font_names_;  // the names FontName read, by font number
  bool line_first_ = true;                               // the line is its paragraph's first
  std::string font_text_;
  std::string color_text_;
  FastMap font_map_;
  FastMap color_map_;

  // Result state.
  int out_depth_ = 0;            // groups of the result still open
  std::vector<size_t> open_at_;  // where each of them begins in the result
  bool word_open_ = false;       // the result ends in a control word without delimiter
  bool need_delimiter_ = false;  // that word lost its delimiter with a dropped style word
};

void CopyWhole(Stream& source, Stream& target) {
  source.SetPosition(0);
  QByteArray block(64 * 1024, Qt::Uninitialized);
  while (true) {
    const int64_t n = source.Read(block.data(), block.size());
    if (n <= 0) break;
    target.WriteBuffer(block.constData(), n);
  }
}

}  // namespace

// ---- TCustomList ----------------------------------------------------------------------------

TCustomList::~TCustomList() = default;
QByteArray TCustomList::GetRTFStr() const { return {}; }
void TCustomList::Clear() { FItems.clear(); }
void TCustomList::Default() { Clear(); }

// ---- TFontList ------------------------------------------------------------------------------

TFontList::TFontList() { Default(); }
TFontList::~TFontList() = default;

QByteArray TFontList::GetRTFStr() const {
  QByteArray out = QByteArrayLiteral("{\\fonttbl");
  for (int i = 0; i < Count(); ++i) {
    if (i > 0) out += kCrLf;
    // Stored entries are clean already; cleaning again keeps the table balanced whatever a caller stored.
    out += "{\\f" + QByteArray::number(i) + CleanFontFamily(FFamilies[static_cast<size_t>(i)]) + " " +
           CleanFontName(FItems[i]) + ";}";
  }
  out += '}';
  return out;
}

void TFontList::Clear() {
  TCustomList::Clear();
  FFamilies.clear();
  FLastValid = false;
}

void TFontList::Default() {
  Clear();
  GetItems("Arial", "\\fnil");
}

int TFontList::Find(const QByteArray& name, const QByteArray& family) const {
  const QByteArray clean_name = CleanFontName(name);
  const QByteArray clean_family = CleanFontFamily(family);
  for (int i = 0; i < Count(); ++i) {
    if (SameTextAnsi(FItems[i], clean_name) && SameTextAnsi(FFamilies[static_cast<size_t>(i)], clean_family)) return i;
  }
  return -1;
}

int TFontList::GetItems(const QByteArray& name, const QByteArray& family) {
  const int found = Find(name, family);
  if (found >= 0) return found;
  FItems.append(CleanFontName(name));
  FFamilies.push_back(CleanFontFamily(family));
  return Count() - 1;
}

QByteArray TFontList::Names(int index) const { return (index >= 0 && index < Count()) ? FItems[index] : QByteArray(); }

void TFontList::SetNames(int index, const QByteArray& name) {
  if (index < 0 || index >= Count()) return;
  FItems[index] = CleanFontName(name);
  FLastValid = false;
}

QByteArray TFontList::Families(int index) const {
  return (index >= 0 && index < Count()) ? FFamilies[static_cast<size_t>(index)] : QByteArray();
}

void TFontList::SetFamilies(int index, const QByteArray& family) {
  if (index < 0 || index >= Count()) return;
  FFamilies[static_cast<size_t>(index)] = CleanFontFamily(TrimAnsi(family));
  FLastValid = false;
}

void TFontList::Merge(const QByteArray& table, TMergeMap& map) {
  if (FLastValid && table == FLastMerged) {
    map = FLastMap;
    return;
  }
  map.clear();
  for (const QByteArray& entry : SplitTable(table)) {
    int32_t number = -1;
    qsizetype start = 1;  // behind the opening brace
    qsizetype word_end = 0;
    if (FindNumberedWord(entry, "f", number, nullptr, &word_end)) {
      start = word_end;
    } else {
      number = -1;
    }
    // The family is the run of control words at the start, the name the rest up to the ";".
    const char* s = entry.constData();
    const qsizetype n = entry.size();
    qsizetype i = start;
    while (i + 1 < n && s[i] == '\\' && IsLetter(s[i + 1])) {
      ++i;
      while (i < n && IsLetter(s[i])) ++i;
      qsizetype j = i;
      if (j < n && s[j] == '-') ++j;
      const qsizetype digits = j;
      while (j < n && IsDigit(s[j])) ++j;
      if (j > digits) i = j;
    }
    const QByteArray family = entry.mid(start, i - start);
    qsizetype name_end = i;
    int nested = 0;
    for (; name_end < n; ++name_end) {
      const char c = s[name_end];
      if (c == '\\' && name_end + 1 < n) {
        ++name_end;
      } else if (c == '{') {
        ++nested;
      } else if (c == '}') {
        --nested;
      } else if (c == ';' && nested <= 0) {
        break;
      }
    }
    const QByteArray name = entry.mid(i, name_end - i);
    map.push_back({QByteArray::number(number), QByteArray::number(GetItems(name, family))});
  }
  FLastMerged = table;
  FLastMap = map;
  FLastValid = true;
}

// ---- TColorList -----------------------------------------------------------------------------

TColorList::TColorList() { Default(); }
TColorList::~TColorList() = default;

QByteArray TColorList::GetRTFStr() const {
  QByteArray out = QByteArrayLiteral("{\\colortbl");
  for (const QByteArray& digits : FItems) {
    out += "\\red" + digits.mid(0, 3) + "\\green" + digits.mid(3, 3) + "\\blue" + digits.mid(6, 3) + ";";
  }
  out += '}';
  return out;
}

void TColorList::Clear() {
  TCustomList::Clear();
  FLastValid = false;
}

void TColorList::Default() {
  Clear();
  GetItems(0x000000);
  GetItems(0xFFFFFF);
}

int TColorList::Find(TColor color) const {
  const QByteArray digits = ColorToRGBDigits(color);
  for (int i = 0; i < Count(); ++i) {
    if (FItems[i] == digits) return i;
  }
  return -1;
}

int TColorList::GetItems(TColor color) {
  const int found = Find(color);
  if (found >= 0) return found;
  FItems.append(ColorToRGBDigits(color));
  return Count() - 1;
}

void TColorList::Merge(const QByteArray& table, TMergeMap& map) {
  if (FLastValid && table == FLastMerged) {
    map = FLastMap;
    return;
  }
  map.clear();
  int position = 0;
  for (const QByteArray& entry : SplitTable(table)) {
    map.push_back({QByteArray::number(position++), QByteArray::number(GetItems(RTFColorEntryToColor(entry)))});
  }
  FLastMerged = table;
  FLastMap = map;
  FLastValid = true;
}

// ---- TStyleSheet ----------------------------------------------------------------------------

TStyleSheet::TStyleSheet(TStyleSheetsList* parent) : FParent(parent) {}

void TStyleSheet::Assign(const TStyleSheet& source) {
  if (&source == this) return;
  TStyleSheetsList* const parent = FParent;
  Name = source.Name;
  Index = source.Index;
  Next = source.Next;
  FontName = source.FontName;
  FontFamilly = source.FontFamilly;
  Font = source.Font;
  FontSize = source.FontSize;
  FontStyles = source.FontStyles;
  Left = source.Left;
  Right = source.Right;
  Tabs = source.Tabs;
  Import = source.Import;
  Imported = source.Imported;
  BasedOn = source.BasedOn;
  Language = source.Language;
  BackGround = source.BackGround;
  ForeGround = source.ForeGround;
  WidCtl = source.WidCtl;
  AdjustRight = source.AdjustRight;
  Level = source.Level;
  Keep = source.Keep;
  FParent = parent;
}

int TStyleSheet::AddTab(int32_t position, TTabAlign alignment, TTabLetter leader) {
  Tabs.push_back(TTabRec{position, alignment, leader, 0});
  return TabCount() - 1;
}

TTabRec TStyleSheet::GetTab(int index) const {
  return (index >= 0 && index < TabCount()) ? Tabs[static_cast<size_t>(index)] : TTabRec{};
}

void TStyleSheet::SetTab(int index, const TTabRec& tab) {
  if (index < 0 || index >= TabCount()) return;
  TTabRec& target = Tabs[static_cast<size_t>(index)];
  target.Pos = tab.Pos;
  target.Align = tab.Align;
  target.Letter = tab.Letter;
}

QByteArray TStyleSheet::StyleStr() const { return "\\s" + QByteArray::number(Index); }

QByteArray TStyleSheet::TabStr() const {
  QByteArray out;
  for (const TTabRec& tab : Tabs) {
    switch (tab.Align) {
      case taRight:
        out += "\\tqr";
        break;
      case taCenter:
        out += "\\tqc";
        break;
      case taDecimal:
        out += "\\tqdec";
        break;
      case taLeft:
        break;
    }
    switch (tab.Letter) {
      case tlDot:
        out += "\\tldot";
        break;
      case tlHyphen:
        out += "\\tlhyphen";
        break;
      case tlUnderline:
        out += "\\tlul";
        break;
      case tlLine:
        out += "\\tlth";
        break;
      case tlVertical:
        out += "\\tb" + Twips(tab.Vertical);
        break;
      case tlNone:
        break;
    }
    out += "\\tx" + Twips(tab.Pos);
  }
  return out;
}

QByteArray TStyleSheet::ParaStr() const {
  QByteArray out;
  if (WidCtl) out += "\\widctlpar";
  if (Left > 0) out += "\\li" + Twips(Left);
  if (Right > 0) out += "\\ri" + Twips(Right);
  if (AdjustRight) out += "\\adjustright";
  if (Level >= 0) out += "\\outlinelevel" + QByteArray::number(Level);
  if (Keep) out += "\\keep";
  return out;
}

QByteArray TStyleSheet::FontStr() const {
  QByteArray out = FontStylesToRTF(FontStyles);
  if (Font >= 0) out += "\\f" + QByteArray::number(Font);
  if (FontSize >= 0) out += "\\fs" + QByteArray::number(int64_t{FontSize} * 2);
  if (BackGround >= 0) out += "\\cb" + QByteArray::number(BackGround);
  if (ForeGround >= 0) out += "\\cf" + QByteArray::number(ForeGround);
  out += "\\lang" + QByteArray::number(Language);
  return out;
}

QByteArray TStyleSheet::AttrStr() const {
  QByteArray out;
  if (BasedOn >= 0) out += "\\sbasedon" + QByteArray::number(BasedOn);
  if (Next >= 0) out += "\\snext" + QByteArray::number(Next);
  return out;
}

QByteArray TStyleSheet::Format() const {
  QByteArray out = TabStr();
  JoinBlankAnsiVar(out, ParaStr());
  JoinBlankAnsiVar(out, FontStr());
  return out;
}

QByteArray TStyleSheet::RTFStr() const {
  if (Imported) return Import;
  QByteArray out = "{" + StyleStr() + Format() + " ";
  const QByteArray attributes = AttrStr();
  if (!attributes.isEmpty()) out += attributes + " ";
  out += Name + ";}";
  return out;
}

void TStyleSheet::SetRTFStr(const QByteArray& entry) {
  QByteArray text = entry;
  if (text.startsWith('{')) text.remove(0, 1);
  if (text.endsWith('}')) text.chop(1);
  if (text.endsWith(';')) text.chop(1);
  qsizetype cut = 0;
  const QByteArray name = TextBehindLastWord(text, cut);
  if (!name.isEmpty()) {
    Name = name;
    text.truncate(cut);
  }
  // Alignment and leader words wait for the "\tx" of their tab stop.
  TTabAlign align = taLeft;
  TTabLetter letter = tlNone;
  int32_t vertical = 0;
  const char* s = text.constData();
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    if (s[i] != '\\' || i + 1 >= n || !(s[i + 1] >= 'a' && s[i + 1] <= 'z')) {
      ++i;
      continue;
    }
    const qsizetype word = i + 1;
    qsizetype j = word;
    while (j < n && s[j] >= 'a' && s[j] <= 'z') ++j;
    const QByteArray w = text.mid(word, j - word);
    const qsizetype digits = j;
    while (j < n && IsDigit(s[j])) ++j;
    const bool has_number = j > digits;
    const int32_t value = has_number ? ClampedNumber(s + digits, s + j, false) : 0;
    i = j;
    if (w == "b") {
      FontStyles |= fsBold;
    } else if (w == "i") {
      FontStyles |= fsItalic;
    } else if (w == "ul") {
      FontStyles |= fsUnderline;
    } else if (w == "strike") {
      FontStyles |= fsStrikeOut;
    } else if (w == "tqr") {
      align = taRight;
    } else if (w == "tqc") {
      align = taCenter;
    } else if (w == "tqdec") {
      align = taDecimal;
    } else if (w == "tql") {
      align = taLeft;
    } else if (w == "tldot") {
      letter = tlDot;
    } else if (w == "tlhyphen") {
      letter = tlHyphen;
    } else if (w == "tlul") {
      letter = tlUnderline;
    } else if (w == "tlth") {
      letter = tlLine;
    } else if (!has_number) {
      continue;
    } else if (w == "tb") {
      letter = tlVertical;
      vertical = TwipsToTMM(value);
    } else if (w == "tx") {
      Tabs.push_back(TTabRec{TwipsToTMM(value), align, letter, letter == tlVertical ? vertical : 0});
      align = taLeft;
      letter = tlNone;
      vertical = 0;
    } else if (w == "lang") {
      Language = value;
    } else if (w == "f") {
      Font = value;
    } else if (w == "cf") {
      ForeGround = value;
    } else if (w == "cb") {
      BackGround = value;
    } else if (w == "fs") {
      FontSize = value / 2;
    } else if (w == "snext") {
      Next = value;
    } else if (w == "sbasedon") {
      BasedOn = value;
    } else if (w == "li") {
      Left = TwipsToTMM(value);
    } else if (w == "ri") {
      Right = TwipsToTMM(value);
    }
  }
}

void TStyleSheet::SetImport(const QByteArray& text) {
  Import = TrimAnsi(text);
  Imported = !Import.isEmpty();
}

// ---- TStyleSheetsList -----------------------------------------------------------------------

TStyleSheetsList::TStyleSheetsList() { Default(); }
TStyleSheetsList::~TStyleSheetsList() = default;

QByteArray TStyleSheetsList::GetRTFStr() const {
  QByteArray out = QByteArrayLiteral("{\\stylesheet");
  for (size_t i = 0; i < FStyles.size(); ++i) {
    if (i > 0) out += kCrLf;
    out += FStyles[i]->RTFStr();
  }
  out += '}';
  return out;
}

void TStyleSheetsList::Clear() {
  TCustomList::Clear();
  FStyles.clear();
}

void TStyleSheetsList::Default() {
  Clear();
  AddStyle("Normal", "Arial", 0, 10, 0, "\\fnil");
}

TStyleSheet& TStyleSheetsList::AddStyle(const QByteArray& name, const QByteArray& font_name, int font, int size,
                                        TFontStyles styles, const QByteArray& family) {
  auto style = std::make_unique<TStyleSheet>(this);
  style->Name = name;
  style->Index = Count();
  style->FontName = font_name;
  style->FontFamilly = family;
  style->Font = font;
  style->FontSize = size;
  style->FontStyles = styles;
  FItems.append(name);
  FStyles.push_back(std::move(style));
  return *FStyles.back();
}

int TStyleSheetsList::Find(const QByteArray& name) const {
  for (int i = 0; i < Count(); ++i) {
    if (SameTextAnsi(FItems[i], name)) return i;
  }
  return -1;
}

int TStyleSheetsList::GetItems(const QByteArray& name) {
  const int found = Find(name);
  if (found >= 0) return found;
  return AddStyle(name, "Arial", 0, 10, 0, "\\fnil").Index;
}

TStyleSheet* TStyleSheetsList::GetStyleSheet(int index) const {
  return (index >= 0 && index < Count()) ? FStyles[static_cast<size_t>(index)].get() : nullptr;
}

void TStyleSheetsList::MergeFonts(TFontList* fonts) {
  if (!fonts) return;
  for (const auto& style : FStyles) style->Font = fonts->GetItems(style->FontName, style->FontFamilly);
}

void TStyleSheetsList::Merge(const QByteArray& table, const TMergeMap& font_map, const TMergeMap& color_map,
                             TMergeMap& map) {
  map.clear();
  std::vector<TStyleSheet*> imported;
  for (QByteArray entry : SplitTable(table)) {
    int32_t number = 0;
    qsizetype begin = 0;
    qsizetype end = 0;
    const char* word = "s";
    if (!FindNumberedWord(entry, "s", number, &begin, &end)) {
      word = "cs";
      if (!FindNumberedWord(entry, "cs", number, &begin, &end)) {
        entry.insert(1, "\\s0");
        number = 0;
        begin = 1;
        end = 4;
        word = "s";
      }
    }
    qsizetype cut = 0;
    const QByteArray name = TextBehindLastWord(entry.chopped(2), cut);  // without ";}"
    const int existing = Find(name);
    if (existing >= 0) {
      map.push_back({QByteArray::number(number), QByteArray::number(existing)});
      continue;
    }
    TStyleSheet& style = AddStyle(name, "Arial", 0, 10, 0, "\\fnil");
    entry.replace(begin, end - begin, "\\" + QByteArray(word) + QByteArray::number(style.Index));
    style.SetImport(entry);
    imported.push_back(&style);
    map.push_back({QByteArray::number(number), QByteArray::number(style.Index)});
  }
  for (TStyleSheet* style : imported) {
    QByteArray text = style->Import;
    RenumberRTFControlWords(text, "\\sbasedon", map);
    RenumberRTFControlWords(text, "\\snext", map);
    RenumberRTFControlWords(text, "\\cf", color_map);
    RenumberRTFControlWords(text, "\\cb", color_map);
    RenumberRTFControlWords(text, "\\f", font_map);
    style->SetImport(text);
  }
}

// ---- TSection -------------------------------------------------------------------------------

TSection::TSection(TRTFFiler* parent) : FParent(parent) {
  if (!parent) throw Exception(TextSectionNeedsFiler());
  Page = parent->Page();
  FooterY = parent->FooterY();
  HeaderY = parent->HeaderY();
  StartPage = parent->StartPage();
  PageNrStyle = parent->PageNrStyle();
  FFile = std::make_unique<output::internal::SpillStream>();
}

TSection::~TSection() = default;

int64_t TSection::Write(const QByteArray& bytes) {
  if (bytes.isEmpty()) return 0;
  FFile->Seek(0, SeekOrigin::kEnd);
  FFile->WriteBuffer(bytes.constData(), bytes.size());
  return bytes.size();
}

int64_t TSection::WriteStr(Stream& source) {
  QByteArray block(64 * 1024, Qt::Uninitialized);
  int64_t total = 0;
  FFile->Seek(0, SeekOrigin::kEnd);
  while (true) {
    const int64_t n = source.Read(block.data(), block.size());
    if (n <= 0) break;
    FFile->WriteBuffer(block.constData(), n);
    total += n;
  }
  return total;
}

void TSection::PageBreak() { Write(QByteArrayLiteral("\r\n\\page\r\n")); }

int64_t TSection::CopyToStream(Stream& target) {
  const TRTFFiler& filer = *FParent;
  QByteArray head = "\\pard\\plain" + kCrLf + "{";
  if (Page != filer.Page()) {
    head += "\\paperh" + Twips(Page.Height) + "\\paperw" + Twips(Page.Width) + "\\margl" + Twips(Page.Left) +
            "\\margt" + Twips(Page.Top) + "\\margr" + Twips(Page.Right) + "\\margb" + Twips(Page.Bottom);
  }
  if (HeaderY != filer.HeaderY()) head += "\\headery" + Twips(HeaderY);
  if (FooterY != filer.FooterY()) head += "\\footery" + Twips(FooterY);
  head += PageNrReset ? "\\pgnrestart\\pgnstarts" + QByteArray::number(StartPage) : QByteArrayLiteral("\\pgncont");
  if (PageNrStyle != filer.PageNrStyle()) head += PageNrStyleToRTF(PageNrStyle);
  if (filer.DefFontSize() > 0) head += "\\fs" + QByteArray::number(int64_t{filer.DefFontSize()} * 2);
  head += kCrLf + "{";
  target.WriteBytes(head);
  const int64_t body = FFile->Size();
  CopyWhole(*FFile, target);
  const QByteArray tail = "}\\sect}" + kCrLf;
  target.WriteBytes(tail);
  return head.size() + body + tail.size();
}

// ---- TRTFFiler ------------------------------------------------------------------------------

TRTFFiler::TRTFFiler() = default;

TRTFFiler::~TRTFFiler() {
  try {
    Close();
  } catch (...) {  // a caller that must know of a failed close closes before
    LogDroppedException("TRTFFiler::~TRTFFiler");
  }
}

void TRTFFiler::SetActive(bool active) {
  if (active == Active()) return;
  FSections.clear();
  FHeader.reset();
  FFooter.reset();
  if (active) {
    FHeader = std::make_unique<output::internal::SpillStream>();
    FFooter = std::make_unique<output::internal::SpillStream>();
  }
}

void TRTFFiler::Reset() {
  FHeaderY = 12700;
  FFooterY = 12700;
  FDefFontSize = 0;
}

TSection& TRTFFiler::Add() {
  FSections.push_back(std::make_unique<TSection>(this));
  return *FSections.back();
}

void TRTFFiler::WriteToStream(Stream& stream) {
  if (!Active()) throw Exception(TextNotOpen());
  QByteArray head = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deftab720" + kCrLf;
  FStyles.MergeFonts(&FFonts);
  head += FFonts.RTFStr() + kCrLf;
  if (FColors.Count() > 0) head += FColors.RTFStr() + kCrLf;
  if (FStyles.Count() > 0) head += FStyles.RTFStr() + kCrLf;
  head += "\\paperh" + Twips(FPage.Height) + "\\paperw" + Twips(FPage.Width) + "\\margl" + Twips(FPage.Left) +
          "\\margt" + Twips(FPage.Top) + "\\margr" + Twips(FPage.Right) + "\\margb" + Twips(FPage.Bottom);
  if (FDefaultTab > 0 && FDefaultTab != 12700) head += "\\deftab" + Twips(FDefaultTab);
  head += "\\headery" + Twips(FHeaderY) + "\\footery" + Twips(FFooterY);
  if (FStartPage != 1) head += "\\pgnrestart\\pgnstarts" + QByteArray::number(FStartPage);
  head += PageNrStyleToRTF(FPageNrStyle);
  head += kCrLf + "\\widowctl\\pard\\plain" + kCrLf;
  if (FDefFontSize > 0) head += "\\fs" + QByteArray::number(int64_t{FDefFontSize} * 2);
  stream.WriteBytes(head);
  for (const auto& section : FSections) section->CopyToStream(stream);
  stream.WriteBytes(QByteArrayLiteral("}"));
}

void TRTFFiler::WriteTarget() {
  if (!Active()) throw Exception(TextNotOpen());
  AtomicSaveStream target(FFileName);
  WriteToStream(target);
  target.Commit();
}

QByteArray TRTFFiler::AsString() {
  MemoryStream stream;
  WriteToStream(stream);
  return stream.Bytes();
}

TextIndentBounds TextIndentBounds::ForColumn(const TPageRect& page, int32_t left_twips, int32_t right_twips) {
  const int64_t client = TMMToTwips(page.GetClientWidth());
  int64_t column = client - std::max(0, left_twips) - std::max(0, right_twips);
  if (column <= 0) column = std::max<int64_t>(client, 0);
  const int64_t margin = std::min<int64_t>(column / 5, kMaxMarginTwips);
  TextIndentBounds bounds;
  bounds.column = static_cast<int32_t>(std::min<int64_t>(column, INT32_MAX));
  bounds.left = static_cast<int32_t>(margin * 3 / 4);
  bounds.right = static_cast<int32_t>(margin - margin * 3 / 4);
  return bounds;
}

bool TextIndentBounds::KeepsOwn(int32_t left_indent, int32_t right_indent, int32_t first_line) const {
  const int64_t narrowest = int64_t{column} - std::max(left_indent, first_line) - right_indent;
  return narrowest >= std::min(column, kMinLineTwips);
}

void TRTFFiler::MergeRTFText(const QByteArray& sRTF, const QByteArray& sAfterPard, QByteArray& result) {
  result = FragmentMerger(*this, sAfterPard).Run(sRTF);
}
