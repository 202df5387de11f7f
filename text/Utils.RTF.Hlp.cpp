/*
 * Builds RTF source for pictures, lines, text boxes, table rows, bookmarks and escaped text, and
 * edits existing RTF in place. Lengths come in as TMM, thousandths of a millimetre, and mostly
 * leave through TMMToTwips. The drawing functions have two outputs: with RTFUseShapes they fill a
 * TRTFshape and take its RTF, otherwise they write older \do drawing objects by hand. Functions
 * offered for both QByteArray and QString share one template. The screen resolution, the program's
 * picture options and the text measurer are shared state set through their setters; text measuring
 * yields only a default size until a measurer is set.
 */
#include "text/Utils.RTF.Hlp.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <type_traits>

#include "foundation/Stream.h"
#include "text/Utils.RTF.Shape.h"
#include "text/internal/Pictures.h"

namespace {

// The decimal places of the conversion factors: the program keeps its inch factor (0.039370078)
// in single precision, which is why 96 pixels at 96 per inch give exactly 25400 TMM.
constexpr long double kInchPerMm = static_cast<long double>(0.039370078f);
// A shorter factor than kInchPerMm, used only between TMM and twips. The two are not
// interchangeable: swapping them shifts results by one unit wherever the value is truncated.
constexpr double kHelperInchPerMm = 0.03937;

// Cuts towards zero, so 56.9 becomes 56 and -56.9 becomes -56. The value must fit into 32 bits
// after that.
int32_t Trunc(long double v) { return static_cast<int32_t>(std::trunc(v)); }
// Follows the current floating-point rounding mode; in the default mode halves go to the even
// neighbour, so 2.5 gives 2 and 3.5 gives 4.
int32_t RoundEven(long double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// The start value equals the fallback that the pixel conversions use for a resolution of 0, so
// results agree before and after SetScreenPixelsPerInch gets an unusable value.
std::atomic<int32_t> g_screen_ppi_x{96};
std::atomic<int32_t> g_screen_ppi_y{96};

// Guards g_picture_options as a whole, so a reader cannot get half old and half new fields.
std::mutex g_picture_options_mutex;
RtfPictureOptions g_picture_options;

std::atomic<RtfTextMeasurer*> g_measurer{nullptr};

bool IsAsciiLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// The cast to unsigned char keeps bytes from 128 upwards positive. With a signed char they would
// be negative and pass tests such as "code < 33" in RemoveLastPar.
inline int CodeAt(const QByteArray& s, qsizetype i) { return static_cast<unsigned char>(s.at(i)); }
inline int CodeAt(const QString& s, qsizetype i) { return s.at(i).unicode(); }

// "\rtf" within the first 20 characters at a position after the first.
template <typename S>
bool HasHeader(const S& s) {
  const qsizetype n = std::min<qsizetype>(s.size(), 20);
  // At least five characters are needed: one before the backslash and the four of the word. For
  // shorter or empty strings the body does not run, so no index leaves the string.
  for (qsizetype i = 1; i + 4 <= n; ++i) {
    if (CodeAt(s, i) == '\\' && CodeAt(s, i + 1) == 'r' && CodeAt(s, i + 2) == 't' && CodeAt(s, i + 3) == 'f')
      return true;
  }
  return false;
}

// Windows' default colours of the system colour indexes, as RGB with red in the low byte.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }
// Ordered by system colour index, because ColorToRGB uses the low byte of a colour as the
// subscript. An entry added or removed in the middle would shift the colours behind it.
constexpr uint32_t kSystemColors[] = {
    Rgb(200, 200, 200),  // scroll bar
    Rgb(0, 0, 0),        // background
    Rgb(153, 180, 209),  // active caption
    Rgb(191, 205, 219),  // inactive caption
    Rgb(240, 240, 240),  // menu
    Rgb(255, 255, 255),  // window
    Rgb(100, 100, 100),  // window frame
    Rgb(0, 0, 0),        // menu text
    Rgb(0, 0, 0),        // window text
    Rgb(0, 0, 0),        // caption text
    Rgb(180, 180, 180),  // active border
    Rgb(244, 247, 252),  // inactive border
    Rgb(171, 171, 171),  // application workspace
    Rgb(0, 120, 215),    // highlight
    Rgb(255, 255, 255),  // highlight text
    Rgb(240, 240, 240),  // button face
    Rgb(160, 160, 160),  // button shadow
    Rgb(109, 109, 109),  // grey text
    Rgb(0, 0, 0),        // button text
    Rgb(0, 0, 0),        // inactive caption text
    Rgb(255, 255, 255),  // button highlight
    Rgb(105, 105, 105),  // 3D dark shadow
    Rgb(227, 227, 227),  // 3D light
    Rgb(0, 0, 0),        // info text
    Rgb(255, 255, 225),  // info background
};

// Strips bytes up to and including the space (32) at both ends. Input made up only of such bytes
// ends with b equal to e and gives an empty result.
QByteArray TrimControls(const QByteArray& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s.at(b)) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s.at(e - 1)) <= 32) --e;
  return s.mid(b, e - b);
}

// Stricter than toInt: a leading plus and any space are refused, while a minus passes. On failure
// `value` keeps what it held, which lets callers test a candidate without losing an earlier
// number.
bool ParseInteger(const QByteArray& s, int& value) {
  bool ok = false;
  const int v = s.toInt(&ok);
  if (!ok || s.isEmpty() || s.at(0) == '+' || s.contains(' ')) return false;
  value = v;
  return true;
}

// Gives the shared templates a literal in their own string type; the branch is chosen at compile
// time.
template <typename S>
S Lit(const char* text) {
  if constexpr (std::is_same_v<S, QString>) {
    return QString::fromLatin1(text);
  } else {
    return QByteArray(text);
  }
}

// Scans once from left to right and returns the number of bookmark tags, so a start and its end
// count as two. With `remove`, "{\rtf1 {\*\bkmkstart a}x{\*\bkmkend a}}" becomes "{\rtf1 x}",
// `names` is "a" and the result is 2. Without the RTF header the text stays as it is, but `names`
// is still cleared.
template <typename S>
int ExtractBookmarks(S& rtf, S& names, bool remove, const S& insert, const S& prefix) {
  names.clear();
  if (!HasHeader(rtf)) return 0;
  int count = 0;
  // Text is inserted only where a tag is taken out, and only with both a prefix and a text given.
  // An empty prefix therefore switches insertion off instead of matching each name.
  const bool insert_active = remove && !prefix.isEmpty() && !insert.isEmpty();
  const S upper_prefix = prefix.toUpper();
  // Position of the last opening brace seen, or -1 if none is pending. Removal starts there, so
  // that "{\*" in front of the bookmark word goes too.
  qsizetype group_start = -1;
  qsizetype i = 0;
  auto is_word_char = [](int c) { return c == '*' || c == '-' || IsDigit(c) || IsAsciiLetter(c); };
  while (i < rtf.size()) {
    const int c = CodeAt(rtf, i);
    if (c == '{') {
      group_start = i++;
      continue;
    }
    if (c != '\\') {
      ++i;
      continue;
    }
    // A doubled backslash is literal text. Skipping both characters keeps the second from being
    // read as the start of a control word, as in "\\bkmkstart".
    if (i + 1 < rtf.size() && CodeAt(rtf, i + 1) == '\\') {
      i += 2;
      continue;
    }
    qsizetype j = i + 1;
    while (j < rtf.size() && is_word_char(CodeAt(rtf, j))) ++j;
    // The asterisk counts as a word character, so "\*" is read as a word of its own, passed over,
    // and the scan goes on at the following "\bkmkstart".
    const S word = rtf.mid(i + 1, j - i - 1);
    const bool is_start = word == Lit<S>("bkmkstart");
    if (!is_start && word != Lit<S>("bkmkend")) {
      i = j;
      continue;
    }
    // The name starts after the run of spaces behind the word and reaches to the closing brace, so
    // it may contain spaces itself.
    qsizetype k = j;
    while (k < rtf.size() && CodeAt(rtf, k) != ' ') ++k;
    while (k < rtf.size() && CodeAt(rtf, k) == ' ') ++k;
    const qsizetype name_start = k;
    while (k < rtf.size() && CodeAt(rtf, k) != '}') ++k;
    const S name = rtf.mid(name_start, k - name_start);
    if (is_start) {
      // Only start tags add a name, otherwise each bookmark would be listed twice. The separator
      // goes in front of later names, so the list has no trailing line break.
      if (!names.isEmpty()) names += Lit<S>("\r\n");
      names += name;
    }
    ++count;
    // A tag whose closing brace is not found before the end of the text is counted but left in
    // place.
    if (remove && group_start >= 0 && k < rtf.size()) {
      rtf.remove(group_start, k + 1 - group_start);
      // The text behind the removed group has moved up to group_start, so the scan resumes there.
      // The brace is gone as well, hence the reset to -1.
      i = group_start;
      group_start = -1;
      // Both sides are in upper case, which makes the prefix test ignore case. It applies to start
      // and end tags alike, so a matching bookmark gets the text at both of its ends.
      if (insert_active && name.toUpper().startsWith(upper_prefix)) {
        rtf.insert(i, insert);
        // Steps over the inserted text so that bookmarks inside it are neither counted nor
        // removed.
        i += insert.size();
      }
      continue;
    }
    i = k;
  }
  return count;
}

// Works backwards: over trailing blanks and control characters, over the closing braces, then over
// line breaks, and checks for "\par" there. "{\rtf1 a\par\r\n}" becomes "{\rtf1 a}". The braces
// stay, so the groups remain balanced; "\pard" does not match, because the text must end in "par".
// At most one "\par" goes per call.
template <typename S>
void RemoveLastPar(S& s) {
  if (!HasHeader(s)) return;
  qsizetype e = s.size() - 1;
  while (e >= 0 && CodeAt(s, e) < 33) --e;
  if (e < 0 || CodeAt(s, e) != '}') return;
  while (e >= 0 && CodeAt(s, e) == '}') --e;
  qsizetype f = e;
  while (f >= 0 && (CodeAt(s, f) == '\r' || CodeAt(s, f) == '\n')) --f;
  // The comparison below reads three characters back from f, so f must be at least 3.
  if (f < 3) return;
  if (CodeAt(s, f - 3) == '\\' && CodeAt(s, f - 2) == 'p' && CodeAt(s, f - 1) == 'a' && CodeAt(s, f) == 'r') {
    // The count runs from the backslash up to e, which takes the line breaks behind "\par" along
    // with it.
    s.remove(f - 3, e - (f - 3) + 1);
  }
}

constexpr char kHexDigits[] = "0123456789abcdef";

// RTF notation for a byte by its code: 0xE4 is written as \'e4, high half first.
void AppendHexByte(unsigned char b, QByteArray& out) {
  out.append("\\'", 2);
  out.append(kHexDigits[b >> 4]);
  out.append(kHexDigits[b & 15]);
}

}  // namespace

// --- Unit conversions -------------------------------------------------------------------------

int32_t TMMToTwips(int32_t value) {
  // The product is formed in 64 bits, since value * 1440 overflows 32 bits from about 1.5 million
  // TMM. The result is cut, not rounded: 25400 TMM comes to 1439.997 and gives 1439.
  return Trunc(static_cast<long double>(static_cast<int64_t>(value) * 1440) / 1000 * kHelperInchPerMm);
}

int32_t TwipsToTMM(int32_t value) {
  if (value == 0) return 0;
  // 1440 twips give 1000 / 0.03937 = 25400.05, cut to 25400. Because both directions truncate,
  // converting there and back can lose a unit.
  return Trunc(static_cast<long double>(static_cast<int64_t>(value) * 1000) / 1440 / kHelperInchPerMm);
}

int32_t TMMToPixels(int32_t value, int32_t log_pix) {
  if (log_pix == 0) log_pix = 96;
  // Rounds, unlike PixelsToTMM, so that a result just below a whole pixel still reaches it: 25400
  // TMM at 96 per inch give 96.
  return RoundEven(static_cast<long double>(value) / 1000 * log_pix * kInchPerMm);
}

int32_t PixelsToTMM(int32_t value, int32_t log_pix) {
  // A resolution of 0 means "unknown" and would otherwise be a division by zero below.
  if (log_pix == 0) log_pix = 96;
  return Trunc(static_cast<long double>(value) / log_pix / kInchPerMm * 1000);
}

void SetScreenPixelsPerInch(int32_t horizontal, int32_t vertical) {
  // Zero and negative resolutions are replaced here, so the stored values are positive for each
  // later reader.
  g_screen_ppi_x = horizontal > 0 ? horizontal : 96;
  g_screen_ppi_y = vertical > 0 ? vertical : 96;
}
int32_t ScreenLogPixX() { return g_screen_ppi_x; }
int32_t ScreenLogPixY() { return g_screen_ppi_y; }

int32_t ScreenPixelsToTMM(int32_t value, bool horizontal) {
  return PixelsToTMM(value, horizontal ? ScreenLogPixX() : ScreenLogPixY());
}

int32_t AddPercent(int32_t value, double percent) {
  // The percentage is added on top of the value: 200 with 10 percent gives 220, and -100 percent
  // gives 0.
  return RoundEven((static_cast<long double>(percent) / 100 + 1) * value);
}

int32_t GetPhysicalOffsetYMM(int32_t physical_offset_y, int32_t vertical_resolution) {
  if (vertical_resolution == 0) return 0;
  // Device dots over dots per inch, times 25.4, is whole millimetres, not TMM: an offset of 100
  // dots at 600 per inch is 4.23 and gives 4.
  return RoundEven(static_cast<long double>(physical_offset_y) * 25.4L / vertical_resolution);
}

// --- Small formatters -------------------------------------------------------------------------

QByteArray PageNrStyleToRTF(TPageNrStyle style) {
  switch (style) {
    case psDec:
      return QByteArrayLiteral("\\pgndec");
    case psURoman:
      return QByteArrayLiteral("\\pgnucrm");
    case psLRoman:
      return QByteArrayLiteral("\\pgnlcrm");
    case psUpper:
      return QByteArrayLiteral("\\pgnucltr");
    case psLower:
      return QByteArrayLiteral("\\pgnlcltr");
  }
  // A value outside the listed styles ends here and adds nothing to the RTF.
  return {};
}

QByteArray FontStylesToRTF(TFontStyles styles) {
  QByteArray out;
  if (styles & fsBold) out += "\\b";
  if (styles & fsItalic) out += "\\i";
  if (styles & fsUnderline) out += "\\ul";
  if (styles & fsStrikeOut) out += "\\strike";
  return out;
}

QByteArray FontInfoToRTF(const TFontInfo& info) {
  // \fs counts half points, so size 12 is written as \fs24. The result ends in a control word
  // without a delimiter; text put directly behind it would be read as part of that word.
  return "\\f" + QByteArray::number(info.RTFNr) + "\\fs" + QByteArray::number(static_cast<int64_t>(info.Size) * 2) +
         FontStylesToRTF(info.Styles);
}

uint32_t ColorToRGB(TColor color) {
  // Negative values are system colours with the index in the low byte: 0xFF000005 is index 5, the
  // window colour. An index beyond the table gives black. Other values are already RGB and pass
  // unchanged.
  if (color < 0) {
    const uint32_t index = static_cast<uint32_t>(color) & 0xFF;
    return index < std::size(kSystemColors) ? kSystemColors[index] : 0;
  }
  return static_cast<uint32_t>(color);
}

QByteArray ColorToRGBDigits(TColor color) {
  const uint32_t rgb = ColorToRGB(color);
  // Three decimal digits each for red, green and blue, nine in all. The zero padding keeps the
  // fields at fixed places: red 255, green 128, blue 0 is "255128000".
  return QByteArray::number(rgb & 0xFF).rightJustified(3, '0') +
         QByteArray::number((rgb >> 8) & 0xFF).rightJustified(3, '0') +
         QByteArray::number((rgb >> 16) & 0xFF).rightJustified(3, '0');
}

// Reads each component by searching for its word, so their order in the entry does not matter and
// a missing one counts as 0. "\red255\green0\blue16" gives 255 + 0 + 16 * 65536 = 1048831.
TColor RTFColorEntryToColor(const QByteArray& entry) {
  auto component = [&entry](const char* word) -> int32_t {
    const qsizetype at = entry.indexOf(word);
    if (at < 0) return 0;
    qsizetype i = at + static_cast<qsizetype>(qstrlen(word));
    // Reading stops as soon as the value passes 255, so a long row of digits cannot overflow; the
    // cap below then makes it 255 and keeps it out of the next component's bits.
    int64_t v = 0;
    while (i < entry.size() && IsDigit(entry.at(i)) && v <= 255) v = v * 10 + (entry.at(i++) - '0');
    return static_cast<int32_t>(std::min<int64_t>(v, 255));
  };
  return component("\\red") + component("\\green") * 256 + component("\\blue") * 65536;
}

bool HasRTFHeaderA(const QByteArray& s) { return HasHeader(s); }
bool HasRTFHeader(const QString& s) { return HasHeader(s); }

// --- Merging ----------------------------------------------------------------------------------

QByteArray MergeMapLookup(const QByteArray& old_value, const TMergeMap& map) {
  // The first record with a matching Old wins. A missing record and a New that is blank after
  // trimming both give "0", so the caller has a number to write behind its control word.
  for (const TMergeRec& rec : map) {
    if (rec.Old == old_value) {
      const QByteArray result = TrimControls(rec.New);
      return result.isEmpty() ? QByteArrayLiteral("0") : result;
    }
  }
  return QByteArrayLiteral("0");
}

void SpliceAnsi(const QByteArray& insert, int from, int to, QByteArray& s) {
  const qsizetype n = s.size();
  // `from` and `to` are positions counted from 1, and `to` is the first character kept. With
  // "abcdef", 2 and 4, "bc" is replaced. Both are clamped, so positions outside the string or in
  // reverse order replace nothing beyond its bounds.
  const qsizetype left = std::clamp<qsizetype>(from - 1, 0, n);
  const qsizetype right = std::clamp<qsizetype>(to - 1, left, n);
  s = s.left(left) + insert + s.mid(right);
}

// Looks from `pos`, counted from 1, for `word` followed directly by an integer. It returns the
// position behind the number and sets `pos` to the backslash; 0 means not found, with `pos` and
// `number` unchanged. For "\f" in "{\f12 x}" starting at 1 it returns 6, with pos 2 and number 12.
// These positions fit SpliceAnsi as they are.
int FindRTFControlWordNumber(const QByteArray& rtf, const QByteArray& word, int& pos, int& number) {
  if (word.isEmpty() || word.at(0) != '\\') return 0;
  const int n = static_cast<int>(rtf.size());
  bool open = false;
  int token_start = 0;
  QByteArray token;
  auto check = [&](int end_pos) -> int {
    // The whole token is collected before the test, so a longer word with the same beginning is
    // refused: for "\f", the token "\fs24" leaves "s24", which is no integer.
    if (!token.startsWith(word)) return 0;
    int value = 0;
    if (!ParseInteger(token.mid(word.size()), value)) return 0;
    number = value;
    pos = token_start;
    return end_pos;
  };
  auto is_token_char = [](char c) { return c == '*' || c == '-' || IsDigit(c) || IsAsciiLetter(c); };
  for (int i = std::max(pos, 1); i <= n; ++i) {
    const char c = rtf.at(i - 1);
    if (open) {
      if (is_token_char(c)) {
        token.append(c);
        // A token that reaches the end of the text has no closing character to trigger the check,
        // so it is checked here, with the end one behind the last character.
        if (i == n) {
          open = false;
          if (const int r = check(n + 1)) return r;
        }
        continue;
      }
      open = false;
      if (const int r = check(i)) return r;
    }
    // Reached also by the character that has just closed a token, so in "\b\f1" the second
    // backslash ends one word and opens the next.
    if (c == '\\') {
      open = true;
      token_start = i;
      token = QByteArrayLiteral("\\");
    }
  }
  return 0;
}

// Replaces the number behind each occurrence of `word` by its mapping. A number without a mapping
// becomes 0. Since the search goes on behind the new text, each number is mapped once: with 1 to 2
// and 2 to 3 in the map, a 1 ends as 2.
void RenumberRTFControlWords(QByteArray& rtf, const QByteArray& word, const TMergeMap& map) {
  int pos = 1;
  int number = 0;
  while (true) {
    const int end = FindRTFControlWordNumber(rtf, word, pos, number);
    if (end == 0) break;
    const QByteArray replacement = word + MergeMapLookup(QByteArray::number(number), map);
    SpliceAnsi(replacement, pos, end, rtf);
    // Continue behind the replacement (a shorter number must not make us skip the next word).
    pos += static_cast<int>(replacement.size());
  }
}

// --- Bookmarks --------------------------------------------------------------------------------

QByteArray MakeRTFBookmark(const QByteArray& text, const QByteArray& name) {
  // `text` goes in as RTF and `name` as it stands; a closing brace in the name would end it early
  // for ExtractBookmarks, which reads names up to that character.
  return "{\\*\\bkmkstart " + name + "}" + text + "{" + "\\*" + "\\bkmkend" + " " + name + "}";
}

int ExtractRTFBookmarksA(QByteArray& rtf, QByteArray& names, bool remove, const QByteArray& insert,
                         const QByteArray& prefix) {
  return ExtractBookmarks(rtf, names, remove, insert, prefix);
}

int ExtractRTFBookmarks(QString& rtf, QString& names, bool remove, const QString& insert, const QString& prefix) {
  return ExtractBookmarks(rtf, names, remove, insert, prefix);
}

void RemoveRTFBookmarksA(QByteArray& rtf) {
  QByteArray names;
  // The list of names is needed by the call but not by the caller, so it is dropped here.
  ExtractRTFBookmarksA(rtf, names, true);
}

void RemoveRTFBookmarks(QString& rtf) {
  QString names;
  ExtractRTFBookmarks(rtf, names, true);
}

// Turns placeholders made of plain letters into bookmark groups: "hhbkmkstart 12h" becomes
// "{\bkmkstart 12}". Letters and digits pass through the escaping functions unchanged, so
// placeholders can be put into text before escaping and resolved afterwards. Characters are
// overwritten one for one, and the length stays the same.
void ResolveBookmarkPlaceholders(QByteArray& rtf) {
  for (const QByteArray& marker : {QByteArrayLiteral("hhbkmkstart "), QByteArrayLiteral("hhbkmkend ")}) {
    qsizetype at = 0;
    while ((at = rtf.indexOf(marker, at)) >= 0) {
      rtf[at] = '{';
      rtf[at + 1] = '\\';
      // The next "h" behind the marker ends the name, so a name must not contain that letter in
      // lower case.
      const qsizetype close = rtf.indexOf('h', at + marker.size());
      if (close >= 0) rtf[close] = '}';
      at += marker.size();
    }
  }
}

// --- Escaping ---------------------------------------------------------------------------------

void AppendEscapedRTFTextA(const QByteArray& s, QByteArray& out) {
  const char* p = s.constData();
  const qsizetype n = s.size();
  // Start of the stretch not yet copied. Plain characters only move i on and are appended in one
  // go when a special one or the end is reached: "a{b" is written as "a", "\{" and "b".
  qsizetype run = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c >= 32 && c < 128 && c != '\\' && c != '{' && c != '}') continue;
    // Control characters other than tab, CR and LF stay in the run and are copied unchanged.
    if (c < 32 && c != '\t' && c != '\r' && c != '\n') continue;
    out.append(p + run, i - run);
    run = i + 1;
    switch (c) {
      case '\t':
        out.append("\\tab ", 5);
        break;
      case '\r':
        // CR LF, a lone CR and a lone LF are all one line break.
        if (i + 1 < n && p[i + 1] == '\n') {
          ++i;
          // The run must start behind the LF as well, or the LF would be copied after the \line
          // that already stands for it.
          run = i + 1;
        }
        out.append("\\line\r\n", 7);
        break;
      case '\n':
        out.append("\\line\r\n", 7);
        break;
      case '\\':
      case '{':
      case '}':
        out.append('\\');
        out.append(static_cast<char>(c));
        break;
      default:
        // Only bytes from 128 upwards get here. They are written by code, so the output stays
        // ASCII and what they mean depends on the code page of the document.
        AppendHexByte(c, out);
        break;
    }
  }
  // Appends what follows the last special character, which is the whole input if there was none.
  out.append(p + run, n - run);
}

QByteArray EscapeRTFTextA(const QByteArray& s) {
  QByteArray out;
  out.reserve(s.size() + 16);
  AppendEscapedRTFTextA(s, out);
  return out;
}

QByteArray EscapeRTFText(const QString& s) {
  QByteArray out;
  out.reserve(s.size() + 16);
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char16_t c = s.at(i).unicode();
    if (c == '\t') {
      out.append("\\tab ", 5);
    } else if (c == '\r') {
      // A lone CR is a line break too (paragraph texts join their lines with CR).
      if (i + 1 < s.size() && s.at(i + 1) == u'\n') ++i;
      out.append("\\line\r\n", 7);
    } else if (c == '\n') {
      out.append("\\line\r\n", 7);
    } else if (c == '\\' || c == '{' || c == '}') {
      out.append('\\');
      out.append(static_cast<char>(c));
    } else if (c < 128) {
      out.append(static_cast<char>(c));
    } else if (c < 256 && c >= 0xA0) {
      AppendHexByte(static_cast<unsigned char>(c), out);
    } else {
      // From 256 (and the C1 controls, whose bytes mean other letters in code page 1252).
      out.append("{\\uc0\\u", 7);
      out.append(QByteArray::number(static_cast<int16_t>(c)));
      out.append('}');
    }
  }
  return out;
}

void RemoveLastRTFPar(QByteArray& s) { RemoveLastPar(s); }
void RemoveLastRTFPar(QString& s) { RemoveLastPar(s); }

// --- Pictures ---------------------------------------------------------------------------------

RtfPictureOptions ProgramPictureOptions() {
  // The caller gets a copy taken under the lock and can use it without holding the lock; later
  // changes do not reach it.
  std::lock_guard lock(g_picture_options_mutex);
  return g_picture_options;
}

void SetProgramPictureOptions(const RtfPictureOptions& options) {
  std::lock_guard lock(g_picture_options_mutex);
  g_picture_options = options;
}

RtfGraphic RtfGraphic::FromBytes(const QByteArray& bytes) { return text::internal::ReadPictureHeader(bytes); }

QByteArray RtfGraphic::Extension() const {
  switch (format) {
    case PictureFormat::kPng:
      return QByteArrayLiteral("PNG");
    case PictureFormat::kJpeg:
      return QByteArrayLiteral("JPG");
    case PictureFormat::kGif:
      return QByteArrayLiteral("GIF");
    case PictureFormat::kBmp:
      return QByteArrayLiteral("BMP");
    case PictureFormat::kWmf:
      return QByteArrayLiteral("WMF");
    case PictureFormat::kUnknown:
      break;
  }
  return {};
}

void WritePictureData(const QByteArray& bytes, bool as_hex, QByteArray& out) {
  if (as_hex) {
    // The line break ends the control word in front. Without a delimiter, hex digits would be read
    // as part of that word or its number.
    out.append("\r\n", 2);
    out.reserve(out.size() + bytes.size() * 2);
    for (const char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      out.append(kHexDigits[b >> 4]);
      out.append(kHexDigits[b & 15]);
    }
  } else {
    // The count tells the reader how many raw bytes to take, which it needs because they may
    // include braces and backslashes. Exactly one space separates count and data; a second would
    // count as the first data byte.
    out.append("\\bin" + QByteArray::number(bytes.size()) + ' ');
    out.append(bytes);
  }
}

namespace {

// JPEG and PNG blips; a GIF is converted to PNG first (RTF readers know no GIF blip).
bool WriteBlip(const QByteArray& prefix, const RtfGraphic& graphic, const TMMRect& rect, bool scale,
               const RtfPictureOptions& options, QByteArray& out) {
  // Like the other two writers, it returns false before touching `out`, so the caller can try the
  // next format with the same buffer.
  if (!options.RTFPictUseBlips || graphic.Empty()) return false;
  QByteArray keyword;
  QByteArray data = graphic.bytes;
  switch (graphic.format) {
    case PictureFormat::kJpeg:
      keyword = QByteArrayLiteral("\\jpegblip");
      break;
    case PictureFormat::kPng:
      keyword = QByteArrayLiteral("\\pngblip");
      break;
    case PictureFormat::kGif:
      data = text::internal::GifToPng(graphic.bytes);
      // A failed conversion is reported as "not written" rather than leaving an empty picture
      // behind.
      if (data.isEmpty()) return false;
      keyword = QByteArrayLiteral("\\pngblip");
      break;
    default:
      return false;
  }
  // The size is given in hundredths of a millimetre, hence the division by 10: 96 pixels at 96 per
  // inch are 25400 TMM and give \picw2540. Width and height use their own screen resolution.
  out += prefix + "{\\pict" + keyword + "\\picw" + QByteArray::number(ScreenPixelsToTMM(graphic.width, true) / 10) +
         "\\pich" + QByteArray::number(ScreenPixelsToTMM(graphic.height, false) / 10);
  // The goal size, in twips, is what makes the picture fill `rect`; without `scale` only its own
  // size is stated.
  if (scale) {
    out += "\\picwgoal" + QByteArray::number(TMMToTwips(rect.Width)) + "\\pichgoal" +
           QByteArray::number(TMMToTwips(rect.Height));
  }
  WritePictureData(data, options.RTFPictAsHex, out);
  out += '}';
  return true;
}

bool WriteDib(const QByteArray& prefix, const RtfGraphic& graphic, const TMMRect& rect, bool scale,
              const RtfPictureOptions& options, QByteArray& out) {
  if (!options.RTFPictUseDIB || graphic.format != PictureFormat::kBmp || graphic.Empty()) return false;
  const int bits = graphic.bits_per_pixel;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
  // There must be data behind the 14-byte file header. The header is left out further down because
  // \dibitmap expects the bitmap to begin with its info header.
  if (graphic.bytes.size() <= 14) return false;
  out += prefix + "{\\pict\\dibitmap0\\wbmbitspixel" + QByteArray::number(bits) + "\\wbmplanes1\\wbmwidthbytes" +
         QByteArray::number((static_cast<int64_t>(bits) * graphic.width + 7) / 8) + "\\picw" +
         QByteArray::number(graphic.width) + "\\pich" + QByteArray::number(graphic.height);
  if (scale) {
    out += "\\picwgoal" + QByteArray::number(TMMToTwips(rect.Width)) + "\\pichgoal" +
           QByteArray::number(TMMToTwips(rect.Height));
  }
  WritePictureData(graphic.bytes.mid(14), options.RTFPictAsHex, out);
  out += '}';
  return true;
}

// Windows metafiles as they came (placeable header skipped). Drawing other pictures into a
// metafile needs the Windows graphics interface and is not available here.
bool WriteMetafile(const QByteArray& prefix, const RtfGraphic& graphic, const TMMRect& rect, bool scale,
                   const RtfPictureOptions& options, QByteArray& out) {
  // No option switches metafiles off, so this is the last resort in GraphicToRTF. The 22 bytes are
  // the placeable header, which does not belong into RTF.
  if (graphic.format != PictureFormat::kWmf || graphic.Empty() || graphic.bytes.size() <= 22) return false;
  // width and height of a placeable metafile are in its own units; keep them as hundredths of mm
  const int32_t w = graphic.width, h = graphic.height;
  out += prefix + "{\\pict\\wmetafile8\\picw" + QByteArray::number(w) + "\\pich" + QByteArray::number(h);
  if (scale && w > 0 && h > 0) {
    // Percent of the original size, where w * 10 turns hundredths of a millimetre into TMM: a
    // width of 2540 in a rect of 12700 gives 50. The check above keeps a zero size out of the
    // division.
    const int32_t sx = Trunc(static_cast<long double>(rect.Width) / (static_cast<long double>(w) * 10) * 100);
    const int32_t sy = Trunc(static_cast<long double>(rect.Height) / (static_cast<long double>(h) * 10) * 100);
    // 100 percent in both directions changes nothing and is left out.
    if (sx != 100 || sy != 100) out += "\\picscalex" + QByteArray::number(sx) + "\\picscaley" + QByteArray::number(sy);
  }
  WritePictureData(graphic.bytes.mid(22), options.RTFPictAsHex, out);
  out += '}';
  return true;
}

QByteArray Twips(int32_t tmm) { return QByteArray::number(TMMToTwips(tmm)); }

// Places the shape at `rect`, measured from the page.
void PlaceOnPage(TRTFshape& shape, const TMMRect& rect, bool in_header) {
  shape.RelationX = srPage;
  shape.RelationY = srPage;
  shape.Left = rect.Left;
  shape.Top = rect.Top;
  shape.Width = rect.Width;
  shape.Height = rect.Height;
  shape.IsInHeader = in_header;
}

// A shape at `rect` on the page with no inner margins, no line and no fill: the frame of a placed
// picture or text box.
void SetUpPlainPageShape(TRTFshape& shape, const TMMRect& rect, bool in_header) {
  PlaceOnPage(shape, rect, in_header);
  for (const char* name : {"dxTextLeft", "dyTextTop", "dxTextRight", "dyTextBottom"})
    static_cast<TRTFspEMU*>(shape.Properties().Ensure(QByteArray(name), TRTFshapeProp::kEMU))->Value = 0;
  // The kind passed to Ensure and the type in the cast must name the same property class; the
  // static cast itself checks nothing.
  static_cast<TRTFspBool*>(shape.Properties().Ensure(QByteArrayLiteral("fLine"), TRTFshapeProp::kBool))->Value = false;
  static_cast<TRTFspBool*>(shape.Properties().Ensure(QByteArrayLiteral("fFilled"), TRTFshapeProp::kBool))->Value =
      false;
}

}  // namespace

// Builds the complete RTF in memory and writes to the stream only when a picture writer has
// succeeded, so a false result leaves the stream untouched. `rect` gives the place if
// `positioned`, and the target size if `scale`.
bool GraphicToRTF(const RtfGraphic* graphic, Stream* stream, const TMMRect& rect, bool in_header, bool positioned,
                  bool scale, const RtfPictureOptions& options) {
  if (graphic == nullptr || stream == nullptr || graphic->Empty()) return false;
  QByteArray out;
  if (options.RTFUseShapes) {
    QByteArray picture;
    // The writers are tried in order: blip, bitmap, metafile. The first that accepts the format
    // and the options ends the chain.
    if (!WriteBlip({}, *graphic, rect, scale, options, picture) &&
        !WriteDib({}, *graphic, rect, scale, options, picture) &&
        !WriteMetafile({}, *graphic, rect, scale, options, picture))
      return false;
    // The finished picture becomes the text of a borderless shape, which gives it its place on the
    // page. An unpositioned one goes out bare and flows with the text.
    if (positioned) {
      TRTFshape shape;
      SetUpPlainPageShape(shape, rect, in_header);
      shape.IsBelowText = true;
      shape.Wrap = swNone;
      shape.SetText(picture);
      picture = shape.RTF();
    }
    out = picture;
  } else {
    // Opens two groups, the drawing object and its text box. Both are closed by the code below
    // that adds position and size, so prefix and tail have to be changed together.
    const QByteArray prefix =
        positioned ? QByteArrayLiteral("{\\*\\do\\dobypage\\dobxpage\\dodhgt8192\\dptxbx{\\dptxbxtext\\plain\\qc ")
                   : QByteArray();
    // The prefix is handed down instead of written first, because each writer adds it only once it
    // is sure to succeed.
    if (!WriteBlip(prefix, *graphic, rect, scale, options, out) &&
        !WriteMetafile(prefix, *graphic, rect, scale, options, out))
      return false;
    if (positioned) {
      out += " \\par }\r\n\\dpx" + Twips(rect.Left) + "\\dpy" + Twips(rect.Top) + "\\dpxsize" + Twips(rect.Width) +
             "\\dpysize" + Twips(rect.Height) +
             "\\dplinehollow\\dplinecor0\\dplinecog0\\dplinecob0\\dplinew0\\dpfillfgcr0\\dpfillfgcg0\\dpfillfgcb0"
             "\\dpfillbgcr0\\dpfillbgcg0\\dpfillbgcb0\\dpfillpat0}\r\n";
    }
  }
  stream->WriteBytes(out);
  return true;
}

void LineToRTF(const TMMRect& rect, bool in_header, int vert_relation, QByteArray& rtf, int horz_relation,
               const RtfPictureOptions& options) {
  // `rect` holds left, top, right, bottom here.
  const int32_t left = rect.Left, top = rect.Top, right = rect.Width, bottom = rect.Height;
  if (options.RTFUseShapes) {
    TRTFshape shape;
    shape.SetBounds(left, top, right, bottom);
    shape.IsInHeader = in_header;
    shape.SetShpType(stLine);
    // 1 is the margin, 2 the surrounding text and any other value the page, for both directions.
    auto relation = [](int r) { return r == 1 ? srMargin : r == 2 ? srContext : srPage; };
    shape.RelationY = relation(vert_relation);
    shape.RelationX = relation(horz_relation);
    static_cast<TRTFspEMU*>(shape.Properties().Ensure(QByteArrayLiteral("lineWidth"), TRTFshapeProp::kEMU))->Value =
        265;
    static_cast<TRTFspBool*>(shape.Properties().Ensure(QByteArrayLiteral("fFilled"), TRTFshapeProp::kBool))->Value =
        false;
    shape.Wrap = swNone;
    rtf = shape.RTF();
    return;
  }
  static const char* const kVert[] = {"\\dobypage", "\\dobymargin", "\\dobypara"};
  static const char* const kHorz[] = {"\\dobxpage", "\\dobxmargin", "\\dobxcolumn"};
  // Both edges belong to the line, hence the 1: from 100 to 5100 is 5001 TMM, which gives 283
  // twips.
  const QByteArray width = Twips(right - left + 1);
  const QByteArray height = Twips(bottom - top + 1);
  rtf = QByteArrayLiteral("{\\*\\do");
  // A relation outside 0 to 2 writes no keyword; the test also keeps the subscript inside the
  // table.
  if (vert_relation >= 0 && vert_relation <= 2) rtf += kVert[vert_relation];
  if (horz_relation >= 0 && horz_relation <= 2) rtf += kHorz[horz_relation];
  rtf += "\\dodhgt12288\\dpline\\dpx" + Twips(left) + "\\dpy" + Twips(top) + "\\dpptx" + width + "\\dppty" + height +
         "\\dpxsize" + width + "\\dpysize" + height +
         "\\dplinesolid\\dplinecor0\\dplinecog0\\dplinecob0\\dplinew15}\r\n";
}

// `text` is taken as RTF, so its braces must balance and plain text has to be escaped beforehand.
// The old content of `rtf` is replaced, not extended.
void TextBoxToRTF(const TMMRect& rect, const QByteArray& text, bool in_header, QByteArray& rtf,
                  const RtfPictureOptions& options) {
  if (options.RTFUseShapes) {
    TRTFshape shape;
    SetUpPlainPageShape(shape, rect, in_header);
    shape.SetText(text);
    rtf = shape.RTF();
    return;
  }
  // The text gets a group of its own, so formatting set inside it ends before the closing \par.
  rtf = "{\\*\\do\\dobxpage\\dobypage\\dodhgt8192\\dptxbx{\\dptxbxtext\\pard\\plain{" + text + "\\par}}\\dpy" +
        Twips(rect.Top) + "\\dpx" + Twips(rect.Left) + "\\dpysize" + Twips(rect.Height) + "\\dpxsize" +
        Twips(rect.Width) +
        "\\dpfillfgcr255\\dpfillfgcg255\\dpfillfgcb255\\dpfillbgcr255\\dpfillbgcg255\\dpfillbgcb255"
        "\\dpfillpat0\\dplinehollow}";
}

// Here `rect` holds a real width and height, unlike in LineToRTF, where the same fields carry the
// right and bottom edges.
void RectangleToRTF(const TMMRect& rect, bool in_header, QByteArray& rtf, const RtfPictureOptions& options) {
  if (options.RTFUseShapes) {
    TRTFshape shape;
    PlaceOnPage(shape, rect, in_header);
    static_cast<TRTFspEMU*>(shape.Properties().Ensure(QByteArrayLiteral("lineWidth"), TRTFshapeProp::kEMU))->Value =
        265;
    static_cast<TRTFspBool*>(shape.Properties().Ensure(QByteArrayLiteral("fFilled"), TRTFshapeProp::kBool))->Value =
        false;
    shape.Wrap = swNone;
    shape.SetShpType(stRectangle);
    rtf = shape.RTF();
    return;
  }
  rtf = "{\\*\\do\\dobypage\\dobxpage\\dodhgt8192\\dprect\\dpx" + Twips(rect.Left) + "\\dpy" + Twips(rect.Top) +
        "\\dpxsize" + Twips(rect.Width) + "\\dpysize" + Twips(rect.Height) +
        "\\dpfillfgcr255\\dpfillfgcg255\\dpfillfgcb255\\dpfillbgcr255\\dpfillbgcg255\\dpfillbgcb255"
        "\\dpfillpat0\\dplinew15\\dplinecor0\\dplinecog0\\dplinecob0}\r\n";
}

// --- Table rows -------------------------------------------------------------------------------

namespace {

// Keeps at most one border per position: a second call for the same side overwrites the entry and
// returns its index, otherwise the new entry goes to the end.
int AddBorderTo(std::vector<TBorder>& borders, TBorderPos pos, TBorderKind kind, int32_t width) {
  for (size_t i = 0; i < borders.size(); ++i) {
    if (borders[i].Pos == pos) {
      borders[i] = TBorder{pos, kind, width};
      return static_cast<int>(i);
    }
  }
  borders.push_back(TBorder{pos, kind, width});
  return static_cast<int>(borders.size()) - 1;
}

void WriteBorders(const std::vector<TBorder>& borders, const char* kind, bool is_row, QByteArray& out) {
  for (const TBorder& border : borders) {
    // An entry of kind bkNone writes nothing, so setting that kind is the way to take a border off
    // again.
    if (border.Kind == bkNone) continue;
    const char* side = nullptr;
    switch (border.Pos) {
      case bpLeft:
        side = "l";
        break;
      case bpTop:
        side = "t";
        break;
      case bpRight:
        side = "r";
        break;
      case bpBottom:
        side = "b";
        break;
      case bpHorizontal:
        // Inner borders exist only for rows; for a cell they are skipped.
        side = is_row ? "h" : nullptr;
        break;
      case bpVertical:
        side = is_row ? "v" : nullptr;
        break;
    }
    if (side == nullptr) continue;
    // Limited to 10 to 75 twips: 1000 TMM give 56, 100 TMM would give 5 and become 10. A width of
    // zero or less also means 10.
    const int32_t width = border.Width > 0 ? std::clamp(TMMToTwips(border.Width), 10, 75) : 10;
    out += QByteArray("\\") + kind + "brdr" + side + "\\brdrs\\brdrw" + QByteArray::number(width);
  }
}

void WritePosition(const TAbsPosition& pos, bool horizontal, QByteArray& out) {
  if (pos.Relation == prNone) return;
  // These four tables are indexed by the numeric values of Relation and Frame, so their order has
  // to follow the enums.
  static const char* const kHorRel[] = {"", "\\phmrg", "\\phpg", "\\phcol"};
  static const char* const kVertRel[] = {"", "\\pvmrg", "\\pvpg", "\\pvcol"};
  static const char* const kHorFrame[] = {"", "\\posxc", "\\posxi", "\\posxo", "\\posxr", "\\posxl"};
  static const char* const kVertFrame[] = {"", "\\posyc", "\\posyi", "\\posyo", "\\posyr", "\\posyl"};
  out += (horizontal ? kHorRel : kVertRel)[pos.Relation];
  out += (horizontal ? kHorFrame : kVertFrame)[pos.Frame];
  const int32_t d = TMMToTwips(pos.Distance);
  // The sign is carried by the keyword and the number is written without it: -1000 TMM become
  // \posnegx56.
  if (d < 0)
    out += horizontal ? "\\posnegx" : "\\posnegy";
  else
    out += horizontal ? "\\posx" : "\\posy";
  out += QByteArray::number(std::abs(static_cast<int64_t>(d)));
}

}  // namespace

int TTableCell::AddBorder(TBorderPos pos, TBorderKind kind, int32_t width) {
  return AddBorderTo(Border, pos, kind, width);
}

int TTableRow::AddBorder(TBorderPos pos, TBorderKind kind, int32_t width) {
  return AddBorderTo(Border, pos, kind, width);
}

int TTableRow::AddCellBorder(TBorderPos pos, TBorderKind kind, int32_t width) {
  // With several cells the index comes from the last one; a row without cells gives -1.
  int result = -1;
  for (TTableCell& cell : Cells) result = cell.AddBorder(pos, kind, width);
  return result;
}

void TableRowToRTF(const TTableRow& row, QByteArray& rtf) {
  // Config follows the gap number directly, so it must not begin with a digit, which would be read
  // as part of that number.
  rtf = "{\\trowd\\trgaph" + QByteArray::number(TMMToTwips(row.CellGap)) + row.Config;
  // Measured behind Config, so a difference in size shows that WritePosition has written
  // something. The lock is added only then.
  const qsizetype before = rtf.size();
  WritePosition(row.Pos.HorPos, true, rtf);
  WritePosition(row.Pos.VertPos, false, rtf);
  if (row.Pos.Lock && rtf.size() > before) rtf += "\\abslock1";
  rtf += "\\trleft" + QByteArray::number(TMMToTwips(row.Left));
  WriteBorders(row.Border, "tr", true, rtf);
  rtf += ' ';
  int64_t x = TMMToTwips(row.Left);
  for (const TTableCell& cell : row.Cells) {
    // \cellx wants the right edge counted from the left origin, not the width, so widths add up:
    // with Left 0 and two cells of 25400 TMM the edges are 1439 and 2878.
    x += TMMToTwips(cell.Width);
    WriteBorders(cell.Border, "cl", false, rtf);
    rtf += "\\cellx" + QByteArray::number(x) + ' ';
  }
  rtf += "\r\n\\intbl";
  // The second pass writes the contents once all edges are defined. Both passes run over the same
  // cells, so there is one \cell for each \cellx.
  for (const TTableCell& cell : row.Cells) {
    rtf += '{';
    rtf += cell.Align == caRight ? "\\qr " : cell.Align == caCenter ? "\\qc " : "\\ql ";
    // The cell text is inserted as RTF. The group around it keeps its alignment and formatting out
    // of the next cell.
    rtf += cell.Text + "\\cell}";
  }
  rtf += "\\row}\r\n";
}

// --- Measuring --------------------------------------------------------------------------------

void SetRtfTextMeasurer(RtfTextMeasurer* measurer) { g_measurer = measurer; }

void MeasureTextsTMM(const QStringList& texts, const QString& font_name, TFontStyles style, int size, TMMSize& result) {
  // Reset first, so an empty list or a missing measurer yields the default size and not the
  // caller's old values.
  result = TMMSize();
  if (texts.isEmpty()) return;
  // Loaded once, so that the null test and the call see the same pointer even if another thread
  // sets a new one in between.
  RtfTextMeasurer* measurer = g_measurer;
  if (measurer == nullptr) return;
  const RtfTextMeasurer::Result r = measurer->Measure(texts, font_name, style, size);
  // The measurer reports pixels together with the resolution it measured at, so the result does
  // not depend on the screen resolution stored here. A resolution of 0 is taken as 96.
  result.cx = PixelsToTMM(r.width, r.log_pix_x);
  result.cy = PixelsToTMM(r.height, r.log_pix_y);
}

void MeasureTextTMM(const QString& text, const QString& font_name, int size, TMMSize& result, TFontStyles style) {
  MeasureTextsTMM(QStringList{text}, font_name, style, size, result);
}

int32_t GetTextWidthTMM(const QString& text, const QString& font_name, int size, TFontStyles style) {
  TMMSize s;
  MeasureTextTMM(text, font_name, size, s, style);
  return s.cx;
}

int32_t GetTextHeightTMM(const QString& text, const QString& font_name, int size, TFontStyles style) {
  TMMSize s;
  MeasureTextTMM(text, font_name, size, s, style);
  return s.cy;
}
