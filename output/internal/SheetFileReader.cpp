/*
 * Loads an .xlsx or .ods workbook into a LoadedBook by pulling its XML parts out of the zip
 * archive. ReadXlsxBook and ReadOdsBook open a ZipInput, read the styles first and then walk the
 * sheets, whose cells refer to formats and texts by number. One Budget for the whole workbook and
 * fixed caps bound cells, characters and list entries. Content the book cannot hold is noted
 * through LoadedBook::Unheld and loading goes on; damaged or oversized input throws, and the book
 * then keeps what was added up to that point.
 */
#include "output/internal/SheetFileReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>

#include <QFile>
#include <QHash>

#include <zip.h>

#include "foundation/Exceptions.h"
#include "foundation/Utils.StrFct.h"

namespace output::internal {

namespace sheet_file_reader {

// Held in 64 bits, so counts from the file can be compared with them and subtracted without a cast
// or an overflow.
constexpr int64_t kSheetColumns = MemorySheetDriver::kMaxColumns;
constexpr int64_t kSheetRows = MemorySheetDriver::kMaxRows;
// The most relationships of one part, entries of one style list and defined names of a workbook.
constexpr size_t kMaxRelations = 100000;
// Applies to each list by itself: number formats, fonts, fills, borders and cell formats of an
// .xlsx, and one style list or the page styles of an .ods.
constexpr size_t kMaxStyleEntries = 65536;
constexpr size_t kMaxDefinedNames = 65536;
constexpr size_t kMaxColumnEntries = 16384;  // <col> of one sheet, as many as the format has columns
// The longest header or footer text and configuration value read.
constexpr qint64 kMaxSmallText = 65536;

// Does not return, so callers may use a value right after the test that leads here, such as an
// optional that was just checked.
[[noreturn]] void Damaged(const QString& what) {
  throw Exception(SafeFormat(QStringLiteral("Die Arbeitsmappe ist beschädigt: %s"), {what}));
}

// Raised for content outside the grid, and in an .ods also for a row with stored cells whose
// copies run past the last row.
[[noreturn]] void Oversized(const QString& sheet) {
  throw Exception(SafeFormat(QStringLiteral("Das Arbeitsblatt \"%s\" ist größer als %d Spalten und %d Zeilen."),
                             {sheet, kSheetColumns, kSheetRows}));
}

QString Utf8(QByteArrayView text) { return QString::fromUtf8(text); }

// ---- What the workbook cannot keep, as the user reads it ----

QString UnheldMerged() { return QStringLiteral("verbundene Zellen"); }
// The phrases come from functions, so a table such as kUnheld in XlsxSheetElement can hold their
// addresses and build a string only on a hit.
QString UnheldComments() { return QStringLiteral("Kommentare"); }
QString UnheldObjects() { return QStringLiteral("Bilder, Diagramme oder andere Objekte"); }
QString UnheldLinks() { return QStringLiteral("Hyperlinks"); }
QString UnheldConditional() { return QStringLiteral("bedingte Formatierungen"); }
QString UnheldValidation() { return QStringLiteral("Gültigkeitsprüfungen"); }
QString UnheldFilter() { return QStringLiteral("Filter oder Datenbankbereiche"); }
QString UnheldProtection() { return QStringLiteral("Blattschutz"); }
QString UnheldPivot() { return QStringLiteral("Pivot-Tabellen"); }
QString UnheldTables() { return QStringLiteral("formatierte Tabellen"); }
QString UnheldNames() { return QStringLiteral("benannte Bereiche oder Druckbereiche"); }
QString UnheldExternal() { return QStringLiteral("Verknüpfungen mit anderen Dateien"); }
QString UnheldDecoration() { return QStringLiteral("Rahmen oder Hintergründe"); }
QString UnheldRichText() { return QStringLiteral("Teilformatierungen in Zellen"); }
QString UnheldRowHeights() { return QStringLiteral("Zeilenhöhen"); }
QString UnheldHidden() { return QStringLiteral("ausgeblendete Zeilen, Spalten oder Arbeitsblätter"); }
QString UnheldNumberFormats() { return QStringLiteral("Datums-, Zeit- und andere Zahlenformate"); }
QString UnheldTitleRanges() { return QStringLiteral("Drucktitel über mehrere Zeilen oder Spalten"); }
QString UnheldColumnBreaks() { return QStringLiteral("Seitenumbrüche zwischen Spalten"); }
QString UnheldOtherSheets() { return QStringLiteral("Diagrammblätter"); }
QString UnheldSharedFormulas() { return QStringLiteral("gemeinsame Formeln oder Matrixformeln"); }
// Only a note: the text is still loaded, up to kMaxCellChars.
QString UnheldLongTexts() { return QStringLiteral("Texte mit mehr als 32767 Zeichen"); }
QString UnheldSheetNameField() { return QStringLiteral("Namen des Arbeitsblatts in Kopf- oder Fußzeilen"); }
QString UnheldOtherPages() { return QStringLiteral("eigene Kopf- oder Fußzeilen für linke oder erste Seiten"); }
QString UnheldLongHeaders() { return QStringLiteral("Kopf- oder Fußzeilen mit mehr als 255 Zeichen"); }
QString UnheldOutside() { return QStringLiteral("Formate außerhalb von 256 Spalten"); }
QString UnheldOther() { return QStringLiteral("weitere Inhalte"); }

// ---- Numbers and counts of the file ----

QByteArrayView Trimmed(QByteArrayView text) {
  // Only the four blank characters of XML are cut. Any other stray character stays and makes Count
  // or Number refuse the text.
  while (!text.isEmpty() &&
         (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
    text = text.sliced(1);
  while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
    text.chop(1);
  return text;
}

// A whole number without sign ("12", " 7 "); values above `cap` become `cap`, so nothing overflows.
// nullopt for anything else.
std::optional<int64_t> Count(std::optional<QByteArrayView> text, int64_t cap = std::numeric_limits<int64_t>::max()) {
  // A missing attribute and an unreadable one give the same nullopt, so callers can cover both
  // with one value_or.
  if (!text) return std::nullopt;
  const QByteArrayView digits = Trimmed(*text);
  if (digits.isEmpty()) return std::nullopt;
  int64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    // The test comes before the multiplication. With cap 257, "300" runs 3, 30, and then 30 > 257
    // / 10 = 25 makes it 257; further digits keep it there.
    value = value > (cap - (c - '0')) / 10 ? cap : value * 10 + (c - '0');
  }
  return value;
}

// `count` added to `at` (0 <= at <= cap), at most `cap`: counts from the file never overflow.
int64_t BoundedSum(int64_t at, int64_t count, int64_t cap) { return count > cap - at ? cap : at + count; }

// A finite number of the file's notation; nullopt for anything else.
std::optional<double> Number(QByteArrayView text) {
  text = Trimmed(text);
  // from_chars accepts a minus sign but no leading plus sign.
  if (!text.isEmpty() && text.front() == '+') text = text.sliced(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Comparing end with the end of the text refuses trailing characters, as in "12abc". isfinite is
  // needed because from_chars reads "inf" and "nan" as numbers.
  if (error != std::errc() || end != text.data() + text.size() || text.isEmpty() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

bool IsTrue(std::optional<QByteArrayView> text) {
  // Only these two spellings count as true; a missing attribute and "TRUE" are false.
  return text && (Trimmed(*text) == QByteArrayView("1") || Trimmed(*text) == QByteArrayView("true"));
}

// Sorts the rows of page breaks, each once.
void SortBreaks(std::vector<int>& breaks) {
  // Sorting has to come first, since unique removes only equal neighbours: 21, 5, 21 becomes 5,
  // 21.
  std::sort(breaks.begin(), breaks.end());
  breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
}

// ---- Limits of the whole workbook ----

// Raises when a workbook that has `sheets` sheets gets one more.
void CheckSheetCount(size_t sheets) {
  // Called before the sheet is added, hence >=: with kMaxSheets sheets there is no room for
  // another.
  if (sheets >= static_cast<size_t>(MemorySheetDriver::kMaxSheets))
    throw Exception(SafeFormat(QStringLiteral("Die Arbeitsmappe hat mehr als %d Arbeitsblätter."),
                               {int64_t{MemorySheetDriver::kMaxSheets}}));
}

// Raises when a style list that has `entries` entries gets one more.
void CheckStyleEntries(size_t entries) {
  if (entries >= kMaxStyleEntries)
    Damaged(SafeFormat(QStringLiteral("Die Formatvorlagen haben mehr als %d Einträge."), {int64_t{kMaxStyleEntries}}));
}

// Counts the cells and characters of the whole workbook. One object is passed through all sheets,
// so many small sheets weigh as much as one large one. Each method compares with the room that is
// left before it adds, so a sum can neither pass its limit nor overflow.
class Budget {
 public:
  // Requires: count >= 0.
  void Cells(int64_t count) {
    if (count > kMaxLoadedCells - cells_)
      throw Exception(
          SafeFormat(QStringLiteral("Die Arbeitsmappe hat mehr als %d Zellen."), {int64_t{kMaxLoadedCells}}));
    cells_ += count;
  }
  // Counts UTF-16 units, as QString::size gives them. Callers charge a text for each cell that
  // shows it; a shared string is charged once more when its list is read.
  void Chars(int64_t count) {
    if (count > kMaxLoadedChars - chars_)
      throw Exception(SafeFormat(QStringLiteral("Die Texte der Arbeitsmappe sind zusammen länger als %d Zeichen."),
                                 {int64_t{kMaxLoadedChars}}));
    chars_ += count;
  }

 private:
  int64_t cells_ = 0;
  int64_t chars_ = 0;
};

// Used by both formats while a text is still being gathered, so an overlong one stops before it is
// complete in memory.
[[noreturn]] void CellTooLong() {
  throw Exception(
      SafeFormat(QStringLiteral("Der Text einer Zelle ist länger als %d Zeichen."), {int64_t{kMaxCellChars}}));
}

// The text inside the current start element, in UTF-8, at most `limit` characters; reads to its end.
QByteArray ElementText(XmlPull& x, qint64 limit = kMaxCellChars) {
  QByteArray out;
  // NextIn runs until the element at this depth ends, so text inside nested elements is gathered
  // as well.
  const int depth = x.Depth();
  while (x.NextIn(depth)) {
    if (x.Current() != XmlPull::kText) continue;
    // A character takes one to four bytes: the count is certain to be too long beyond four per character.
    if (out.size() + x.Text().size() > 4 * limit) CellTooLong();
    out.append(x.Text());
  }
  // UTF-8 needs at least one byte per UTF-16 unit, so a text of at most `limit` bytes is accepted
  // without being decoded for counting.
  if (out.size() > limit && QString::fromUtf8(out).size() > limit) CellTooLong();
  return out;
}

// True when the current start element has an element inside; reads to its end.
bool HasChildElements(XmlPull& x) {
  const int depth = x.Depth();
  bool any = false;
  // Goes on after the first hit, because callers rely on the element being used up and do not call
  // Skip after this.
  while (x.NextIn(depth))
    if (x.Current() == XmlPull::kStartElement) any = true;
  return any;
}

// ---- .xlsx ----

// "_xHHHH_" escapes of the format back to their characters.
QString XlsxUnescape(const QString& text) {
  if (!text.contains(u"_x")) return text;
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    // An escape takes seven characters: "_x0041_" becomes "A". i moves on by 6 and the loop adds
    // the seventh. When the four characters are no hexadecimal number, the underscore is copied as
    // ordinary text.
    if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
      bool ok = false;
      const ushort code = QStringView(text).mid(i + 2, 4).toUShort(&ok, 16);
      if (ok) {
        out += QChar(code);
        i += 6;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// A string item (<si>, <is>): the text of its <t> and of its runs' <t>, phonetic runs left out;
// `rich` when a run has formatting of its own.
QString StringItem(XmlPull& x, bool& rich) {
  QByteArray bytes;
  rich = false;
  // The depth of the t element being read, 0 outside one. Text elsewhere in the item, such as line
  // breaks between runs, is dropped.
  int text_depth = 0;
  const int depth = x.Depth();
  while (x.NextIn(depth)) {
    switch (x.Current()) {
      case XmlPull::kStartElement:
        // Phonetic runs have t elements of their own; unless skipped whole, their reading aid
        // would be mixed into the text.
        if (x.Is("rPh") || x.Is("phoneticPr")) {
          x.Skip();
        } else if (x.Is("rPr")) {
          rich = true;
          x.Skip();
        } else if (x.Is("t")) {
          text_depth = x.Depth();
        }
        break;
      case XmlPull::kEndElement:
        if (x.Depth() == text_depth) text_depth = 0;
        break;
      case XmlPull::kText:
        if (text_depth == 0) break;
        // A rough test in bytes while reading, as in ElementText. The exact one follows after
        // XlsxUnescape, which can only shorten the text.
        if (bytes.size() + x.Text().size() > 4 * kMaxCellChars) CellTooLong();
        bytes.append(x.Text());
        break;
      default:
        break;
    }
  }
  QString text = XlsxUnescape(Utf8(bytes));
  if (text.size() > kMaxCellChars) CellTooLong();
  return text;
}

// The column of the letters ("A" 1, "AA" 27), bounded at kSheetColumns + 1; 0 when there are none.
int64_t ColumnNumber(QByteArrayView letters) {
  int64_t column = 0;
  for (const char c : letters) {
    // Clearing bit 0x20 turns lower case into upper case: 'b' 0x62 becomes 'B' 0x42. A digit ends
    // up below 'A' and gives 0, so "1" is no column.
    const char upper = static_cast<char>(c & ~0x20);
    if (upper < 'A' || upper > 'Z') return 0;
    // "IV" is 9 * 26 + 22 = 256 and "IW" 257, one past a sheet of 256 columns. The bound applies
    // in each round, so a long run of letters cannot overflow.
    column = std::min(column * 26 + (upper - 'A' + 1), kSheetColumns + 1);
  }
  return column;
}

// "B12" to column 2, row 12, each bounded at the sheet's size + 1; false when it is no cell reference.
bool ParseCellRef(QByteArrayView ref, int64_t& column, int64_t& row) {
  // "$B$12" reads like "B12". A range or a sheet name in front is refused, since Count takes
  // nothing but digits after the letters. `column` may already be written when false comes back.
  ref = Trimmed(ref);
  qsizetype i = 0;
  if (i < ref.size() && ref[i] == '$') ++i;
  const qsizetype letters = i;
  while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) ++i;
  if (i == letters) return false;
  column = ColumnNumber(ref.sliced(letters, i - letters));
  if (i < ref.size() && ref[i] == '$') ++i;
  const std::optional<int64_t> number = Count(ref.sliced(i), kSheetRows + 1);
  if (!number || *number < 1) return false;
  row = *number;
  return true;
}

// A path inside the package from a relationship's target, relative to the folder of the part that
// names it; empty when it leaves the package.
QString PackagePath(const QString& base_folder, const QString& target) {
  QStringList parts;
  // With base "xl/", "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml" and
  // "../docProps/app.xml" becomes "docProps/app.xml"; "/xl/styles.xml" ignores the base.
  const QString joined = target.startsWith(u'/') ? target.mid(1) : base_folder + target;
  for (const QString& piece : joined.split(u'/')) {
    if (piece.isEmpty() || piece == u".") continue;
    if (piece == u"..") {
      // A step above the root makes the whole path empty. OfType passes over such a relationship,
      // and ReadXlsxBook reports it when a sheet depends on it.
      if (parts.isEmpty()) return {};
      parts.removeLast();
      continue;
    }
    parts << piece;
  }
  return parts.join(u'/');
}

// One link from a part to another, with its path already resolved against the folder of the naming
// part, so it can be given to ZipInput as it is.
struct Relation {
  QString id;
  QString type;  // the last segment of the type ("worksheet")
  QString path;  // in the package; "" for an external target or one outside the package
};

// The relationships of a part, in their order and by id (the first of an id counts).
struct Relations {
  std::vector<Relation> list;
  QHash<QString, size_t> by_id;

  // by_id holds positions, which stay right while the list grows. The returned pointer does not,
  // so use it only once the list is complete.
  [[nodiscard]] const Relation* Find(const QString& id) const {
    const auto found = by_id.constFind(id);
    return found != by_id.cend() ? &list[*found] : nullptr;
  }
  // The first of the type with a path in the package.
  [[nodiscard]] const Relation* OfType(const char* type) const {
    for (const Relation& r : list)
      if (r.type == QLatin1StringView(type) && !r.path.isEmpty()) return &r;
    return nullptr;
  }
};

Relations ReadRelations(ZipInput& zip, const QString& rels_name, const QString& base_folder) {
  Relations relations;
  const std::unique_ptr<XmlPull> x = zip.Xml(rels_name);
  // A part without relationships simply has no such file. That is no error here: lookups then find
  // nothing and the caller decides.
  if (!x) return relations;
  while (x->Next() != XmlPull::kEndOfPart) {
    if (!x->IsStart("Relationship")) continue;
    if (relations.list.size() >= kMaxRelations)
      Damaged(SafeFormat(QStringLiteral("%s hat mehr als %d Beziehungen."), {rels_name, int64_t{kMaxRelations}}));
    Relation r;
    r.id = x->AttrText("Id");
    const QString type = x->AttrText("Type");
    // Keeping only the text after the last slash lets the transitional and the strict form of a
    // type compare alike. Without a slash lastIndexOf gives -1 and the whole text stays.
    r.type = type.mid(type.lastIndexOf(u'/') + 1);
    // An external target keeps an empty path, so its address is not looked up in the package.
    if (x->Attr("TargetMode") != QByteArrayView("External")) r.path = PackagePath(base_folder, x->AttrText("Target"));
    if (!relations.by_id.contains(r.id)) relations.by_id.insert(r.id, relations.list.size());
    relations.list.push_back(std::move(r));
  }
  return relations;
}

// The number formats the format has built in, as far as they are used for numbers, per cent and text.
QString BuiltinNumberFormat(int64_t id) {
  // A number not listed gives an empty text, and ReadXlsxStyles then sets no mask. That includes
  // 0, the general format.
  switch (id) {
    case 1:
      return QStringLiteral("0");
    case 2:
      return QStringLiteral("0.00");
    case 3:
      return QStringLiteral("#,##0");
    case 4:
      return QStringLiteral("#,##0.00");
    case 9:
      return QStringLiteral("0%");
    case 10:
      return QStringLiteral("0.00%");
    case 11:
      return QStringLiteral("0.00E+00");
    case 14:
      return QStringLiteral("dd.mm.yyyy");
    case 20:
      return QStringLiteral("hh:mm");
    case 22:
      return QStringLiteral("dd.mm.yyyy hh:mm");
    case 49:
      return QStringLiteral("@");
    default:
      return {};
  }
}

// A sheet's header or footer text ("&L..&C..&R..") in its three sections; text before any section
// code is centred, as the spreadsheet programs show it.
HeaderFooter SplitHeaderFooter(const QString& codes) {
  HeaderFooter out;
  // Points at the section being filled and moves on at each section code. "Page &P&RDraft" gives
  // center "Page &P" and right "Draft". Text is appended, so a section named twice keeps both
  // pieces.
  QString* section = &out.center;
  qsizetype start = 0;
  // An ampersand as the very last character has no code behind it; the loop stops before it and it
  // stays text.
  for (qsizetype i = 0; i + 1 < codes.size(); ++i) {
    if (codes[i] != u'&') continue;
    const QChar code = codes[i + 1];
    if (code == u'L' || code == u'C' || code == u'R') {
      *section += QStringView(codes).mid(start, i - start);
      section = code == u'L' ? &out.left : code == u'C' ? &out.center : &out.right;
      start = i + 2;
    }
    ++i;  // "&&" and every other code keep their second character
  }
  *section += QStringView(codes).mid(start);
  return out;
}

// The print titles of "'Tabelle 1'!$A:$A,'Tabelle 1'!$1:$1" (a sheet name may also stand without
// quotes or not at all): the first title column and row.
void ReadPrintTitles(const QString& value, SheetLayout& layout, LoadedBook& book) {
  QStringList refs;
  qsizetype start = 0;
  bool quoted = false;
  // Runs one step past the end, so the last reference is taken like those before a comma. A comma
  // inside quotes belongs to a sheet name; a doubled quote inside a name flips the flag twice and
  // so changes nothing.
  for (qsizetype i = 0; i <= value.size(); ++i) {
    if (i < value.size() && value[i] == u'\'') quoted = !quoted;
    if (i == value.size() || (!quoted && value[i] == u',')) {
      refs << value.mid(start, i - start);
      start = i + 1;
    }
  }
  for (QString ref : refs) {
    // The last exclamation mark counts, as a quoted sheet name may contain one itself.
    const qsizetype bang = ref.lastIndexOf(u'!');
    if (bang >= 0) ref = ref.mid(bang + 1);
    ref.remove(u'$');
    const QStringList ends = ref.trimmed().split(u':');
    // Only a range with two ends can be a print title. A deleted reference such as "#REF!" leaves
    // an empty text and is passed over.
    if (ends.size() != 2) continue;
    const QByteArray first = ends[0].toLatin1(), last = ends[1].toLatin1();
    bool digits = false;
    const std::optional<int64_t> first_row = Count(first, kSheetRows + 1), last_row = Count(last, kSheetRows + 1);
    // Digits at both ends mean rows: "1:3" sets title_row to 1 and adds a note, since the layout
    // holds one title row only.
    if (first_row && last_row) {
      digits = true;
      if (*first_row >= 1 && *first_row <= kSheetRows) layout.title_row = static_cast<int>(*first_row);
      if (*last_row != *first_row) book.Unheld(UnheldTitleRanges());
    }
    const int64_t first_column = ColumnNumber(first), last_column = ColumnNumber(last);
    // "A:C" sets title_column to 1 with a note. Ends that mix letters and digits give column 0 and
    // are ignored.
    if (!digits && first_column > 0 && last_column > 0) {
      if (first_column <= kSheetColumns) layout.title_column = static_cast<int>(first_column);
      if (last_column != first_column) book.Unheld(UnheldTitleRanges());
    }
  }
}

// The sheet list in the order of the workbook part, chart sheets still included. Positions in
// `sheets` are the keys of print_titles.
struct XlsxWorkbook {
  struct Sheet {
    QString name;
    QString relation;
  };
  std::vector<Sheet> sheets;
  std::map<int64_t, QString> print_titles;  // by sheet index from 0
};

XlsxWorkbook ReadXlsxWorkbook(XmlPull& x, LoadedBook& book) {
  XlsxWorkbook out;
  size_t names = 0;
  while (x.Next() != XmlPull::kEndOfPart) {
    if (x.Current() != XmlPull::kStartElement) continue;
    // The name of the root element decides whether this is a workbook part, before anything inside
    // is used.
    if (x.Depth() == 1 && !x.Is("workbook"))
      throw Exception(QStringLiteral("Die Datei ist keine Excel-Arbeitsmappe (.xlsx)."));
    // Depth 3 is the path workbook, sheets, sheet; an element of that name deeper down is no entry
    // of the list.
    if (x.Is("sheet") && x.Depth() == 3) {
      CheckSheetCount(out.sheets.size());
      const std::optional<QByteArrayView> state = x.Attr("state");
      // A hidden sheet is loaded like the others; only its state is lost, which the note tells.
      if (state && *state != QByteArrayView("visible")) book.Unheld(UnheldHidden());
      out.sheets.push_back({x.AttrText("name"), x.AttrText("id", true)});
    } else if (x.Is("definedName")) {
      if (++names > kMaxDefinedNames)
        Damaged(SafeFormat(QStringLiteral("Die Arbeitsmappe hat mehr als %d Namen."), {int64_t{kMaxDefinedNames}}));
      // Name and localSheetId are taken first, because ElementText moves the reader off the start
      // element they belong to.
      const QString name = x.AttrText("name");
      const std::optional<int64_t> sheet = Count(x.Attr("localSheetId"), MemorySheetDriver::kMaxSheets);
      const QString value = Utf8(ElementText(x, kMaxSmallText));
      // localSheetId counts the positions of the workbook's sheet list from 0. Print titles
      // without it have no sheet to go to and end up in the last branch, noted as an ordinary
      // name.
      if (name.compare(u"_xlnm.Print_Titles", Qt::CaseInsensitive) == 0 && sheet)
        out.print_titles[*sheet] = value;
      else if (name.compare(u"_xlnm._FilterDatabase", Qt::CaseInsensitive) == 0)
        book.Unheld(UnheldFilter());
      else
        book.Unheld(UnheldNames());
    } else if (x.Is("pivotCaches")) {
      book.Unheld(UnheldPivot());
      x.Skip();
    } else if (x.Is("externalReferences")) {
      book.Unheld(UnheldExternal());
      x.Skip();
    }
  }
  return out;
}

// Translates a cell format number of the file into a number in LoadedBook::formats. Both vectors
// have one entry per xf, so one index serves both.
struct XlsxStyles {
  std::vector<int32_t> formats;  // by cell format number: the number in LoadedBook::formats
  std::vector<bool> decorated;   // by cell format number: a fill or border the workbook cannot keep
  [[nodiscard]] int32_t Format(std::optional<QByteArrayView> s, LoadedBook& book) const {
    // A missing, unreadable or too large number gives -1, no format. Decoration is noted here and
    // not while the styles are read, so a style that nothing uses causes no note.
    const std::optional<int64_t> index = Count(s, static_cast<int64_t>(formats.size()));
    if (!index || *index >= static_cast<int64_t>(formats.size())) return -1;
    if (decorated[static_cast<size_t>(*index)]) book.Unheld(UnheldDecoration());
    return formats[static_cast<size_t>(*index)];
  }
};

// A flag element of a font ("<b/>", '<i val="0"/>').
bool FontFlag(const XmlPull& x) {
  // The element alone switches the property on; only one of these values switches it off.
  const std::optional<QByteArrayView> val = x.Attr("val");
  return !val || (*val != QByteArrayView("0") && *val != QByteArrayView("false") && *val != QByteArrayView("none"));
}

Underline FontUnderline(const XmlPull& x) {
  const std::optional<QByteArrayView> val = x.Attr("val");
  // A u element without val means a single line. A value not listed here gives kNone.
  if (!val || *val == QByteArrayView("single")) return Underline::kSingle;
  if (*val == QByteArrayView("double")) return Underline::kDouble;
  if (*val == QByteArrayView("singleAccounting")) return Underline::kSingleAccounting;
  if (*val == QByteArrayView("doubleAccounting")) return Underline::kDoubleAccounting;
  return Underline::kNone;
}

// Reads the style part in a single pass. An xf refers to number formats by id and to fonts, fills
// and borders by position; the format puts those lists before cellXfs, so they are complete when
// the xf entries are resolved.
XlsxStyles ReadXlsxStyles(XmlPull& x, LoadedBook& book) {
  XlsxStyles out;
  std::map<int64_t, QString> masks;
  std::vector<SheetFormat> fonts;
  std::vector<bool> fills, borders;  // true: shows something
  QString default_name;
  int default_size = 0;
  QByteArray section;
  while (x.Next() != XmlPull::kEndOfPart) {
    if (x.Current() != XmlPull::kStartElement) continue;
    const int depth = x.Depth();
    if (depth == 1 && !x.Is("styleSheet")) Damaged(QStringLiteral("Die Formatvorlagen fehlen."));
    if (depth == 2) {
      // The list at depth 2 decides how its entries are read: xf occurs in cellStyleXfs too, but
      // only those in cellXfs are numbered by cells. The name is copied, as it must last while the
      // entries are read.
      section = x.Name().toByteArray();
      continue;
    }
    // Fonts and fills of conditional formats lie one level deeper, inside dxf. Taken in here, they
    // would shift the positions of the real lists.
    if (depth != 3) continue;
    if (section == "numFmts" && x.Is("numFmt")) {
      CheckStyleEntries(masks.size());
      const std::optional<int64_t> id = Count(x.Attr("numFmtId"), 1000000);
      // A later entry with the same id replaces the earlier one.
      if (id) masks[*id] = x.AttrText("formatCode");
    } else if (section == "fonts" && x.Is("font")) {
      CheckStyleEntries(fonts.size());
      SheetFormat font;
      QString name;
      int size = 0;
      while (x.NextIn(depth)) {
        if (x.Current() != XmlPull::kStartElement) continue;
        if (x.Is("b")) font.bold = FontFlag(x);
        if (x.Is("i")) font.italic = FontFlag(x);
        if (x.Is("strike")) font.strike_out = FontFlag(x);
        if (x.Is("u")) font.underline = FontUnderline(x);
        if (x.Is("name")) name = x.AttrText("val");
        // Sizes become whole points, so 10.5 gives 11. Unreadable text gives 0, which below means
        // that no size is set.
        if (x.Is("sz"))
          size = static_cast<int>(std::lround(std::clamp(Number(x.Attr("val").value_or("0")).value_or(0), 0.0, 409.0)));
        if (x.Is("color")) {
          const QByteArrayView rgb = x.Attr("rgb").value_or(QByteArrayView());
          bool ok = false;
          // "FF112233" starts with the alpha value; its last six digits give 0x112233. A theme
          // colour has no rgb and leaves the colour unset.
          const uint value = rgb.last(std::min<qsizetype>(6, rgb.size())).toByteArray().toUInt(&ok, 16);
          if (ok && rgb.size() >= 6) font.color = static_cast<int32_t>(value & 0xFFFFFF);
        }
      }
      // Font 0 is the default of the workbook. Later fonts store a name or size only where it
      // differs, so a cell in the default font carries neither.
      if (fonts.empty()) {
        default_name = name;
        default_size = size;
      } else {
        if (!name.isEmpty() && name != default_name) font.font = book.Text(name);
        if (size > 0 && size != default_size) font.font_size = static_cast<int16_t>(size);
      }
      fonts.push_back(font);
    } else if (section == "fills" && x.Is("fill")) {
      CheckStyleEntries(fills.size());
      // Pattern and colours are not kept; for the note it is enough to know whether anything is
      // visible.
      bool shows = false;
      while (x.NextIn(depth)) {
        if (x.Current() != XmlPull::kStartElement) continue;
        if (x.Is("gradientFill")) shows = true;
        if (x.Is("patternFill")) {
          const std::optional<QByteArrayView> pattern = x.Attr("patternType");
          if (pattern && *pattern != QByteArrayView("none")) shows = true;
        }
      }
      // The second fill is the format's reserved pattern that no cell shows.
      fills.push_back(shows && fills.size() != 1);
    } else if (section == "borders" && x.Is("border")) {
      CheckStyleEntries(borders.size());
      bool shows = false;
      while (x.NextIn(depth)) {
        // The line style stands on the sides, directly below border. Their colour elements lie
        // deeper and do not count.
        if (x.Current() != XmlPull::kStartElement || x.Depth() != depth + 1) continue;
        const std::optional<QByteArrayView> style = x.Attr("style");
        if (style && *style != QByteArrayView("none")) shows = true;
      }
      borders.push_back(shows);
    } else if (section == "cellXfs" && x.Is("xf")) {
      CheckStyleEntries(out.formats.size());
      SheetFormat format;
      bool decorated = false;
      if (!out.formats.empty()) {  // the default format leaves everything to the program
        const std::optional<int64_t> font = Count(x.Attr("fontId"), static_cast<int64_t>(kMaxStyleEntries));
        // This assignment replaces the whole format, so it must come before mask, alignment and
        // wrapping are set. Font 0 needs no copy, and a number past the list changes nothing.
        if (font && *font > 0 && *font < static_cast<int64_t>(fonts.size())) format = fonts[static_cast<size_t>(*font)];
        const int64_t mask_id = Count(x.Attr("numFmtId"), 1000000).value_or(0);
        const auto custom = masks.find(mask_id);
        // A format code defined in the file wins over the built-in one of the same number.
        const QString mask = custom != masks.end() ? custom->second : BuiltinNumberFormat(mask_id);
        if (!mask.isEmpty()) format.mask = book.Text(mask);
        const int64_t fill = Count(x.Attr("fillId"), static_cast<int64_t>(kMaxStyleEntries)).value_or(0);
        const int64_t border = Count(x.Attr("borderId"), static_cast<int64_t>(kMaxStyleEntries)).value_or(0);
        decorated = (fill < static_cast<int64_t>(fills.size()) && fills[static_cast<size_t>(fill)]) ||
                    (border < static_cast<int64_t>(borders.size()) && borders[static_cast<size_t>(border)]);
      }
      while (x.NextIn(depth)) {
        // The loop also runs for the default format, whose alignment is ignored, so that the
        // reader gets to the end of the xf.
        if (!x.IsStart("alignment") || out.formats.empty()) continue;
        const std::optional<QByteArrayView> horizontal = x.Attr("horizontal");
        if (horizontal == QByteArrayView("left")) format.align = TAlignment::taLeftJustify;
        if (horizontal == QByteArrayView("right")) format.align = TAlignment::taRightJustify;
        if (horizontal == QByteArrayView("center")) format.align = TAlignment::taCenter;
        if (IsTrue(x.Attr("wrapText"))) format.wrap = true;
        if (x.Attr("vertical") == QByteArrayView("top")) format.top = true;
      }
      // Every xf gets an entry of its own, even if it equals another one. Skipping one would shift
      // the numbers the cells use.
      out.formats.push_back(static_cast<int32_t>(book.formats.size()));
      book.formats.push_back(format);
      out.decorated.push_back(decorated);
    }
  }
  return out;
}

// The shared strings into book.strings from number 0 on; `rich` marks those with formatted runs.
void ReadSharedStrings(XmlPull& x, LoadedBook& book, std::vector<bool>& rich, Budget& budget) {
  while (x.Next() != XmlPull::kEndOfPart) {
    if (!x.IsStart("si")) continue;
    // Tested before the string is added. The list has to go in while book.strings is still empty,
    // as cells name a shared string by its position in the file.
    if (book.strings.Count() >= kMaxSharedStrings)
      throw Exception(
          SafeFormat(QStringLiteral("Die Arbeitsmappe hat mehr als %d Texte."), {int64_t{kMaxSharedStrings}}));
    bool formatted = false;
    const QString text = StringItem(x, formatted);
    budget.Chars(text.size());
    book.strings.Add(text);
    // One flag per string in the same order, so the number of a string also finds its flag.
    rich.push_back(formatted);
  }
}

// What a sheet holds beside its cells that the workbook cannot keep; "" for what it reads or needs
// not keep.
QString XlsxSheetElement(QByteArrayView name) {
  // An element in neither table is noted as other content, so nothing unknown vanishes silently.
  // An element that XlsxSheetReader::Read handles must stand in kKept, or it is noted and skipped
  // before its branch is reached.
  static const std::pair<const char*, QString (*)()> kUnheld[] = {
      {"mergeCells", UnheldMerged},
      {"hyperlinks", UnheldLinks},
      {"conditionalFormatting", UnheldConditional},
      {"dataValidations", UnheldValidation},
      {"autoFilter", UnheldFilter},
      {"sortState", UnheldFilter},
      {"sheetProtection", UnheldProtection},
      {"protectedRanges", UnheldProtection},
      {"drawing", UnheldObjects},
      {"legacyDrawing", UnheldComments},
      {"legacyDrawingHF", UnheldObjects},
      {"drawingHF", UnheldObjects},
      {"picture", UnheldObjects},
      {"oleObjects", UnheldObjects},
      {"controls", UnheldObjects},
      {"tableParts", UnheldTables},
      {"colBreaks", UnheldColumnBreaks},
  };
  static const char* const kKept[] = {"sheetPr",      "dimension",   "sheetViews",   "sheetFormatPr", "cols",
                                      "sheetData",    "sheetCalcPr", "printOptions", "pageMargins",   "pageSetup",
                                      "headerFooter", "rowBreaks",   "phoneticPr",   "ignoredErrors"};
  for (const auto& [element, what] : kUnheld)
    if (name == QByteArrayView(element)) return what();
  for (const char* element : kKept)
    if (name == QByteArrayView(element)) return {};
  return UnheldOther();
}

// Reads one worksheet part from front to back into `sheet`. Read passes each element at depth 2 to
// a method that uses it up to its end. An object serves one sheet; it holds only references to the
// book, the styles and the budget, which the sheets share and which must outlive it.
class XlsxSheetReader {
 public:
  XlsxSheetReader(XmlPull& x, const XlsxStyles& styles, const std::vector<bool>& rich, LoadedBook& book,
                  LoadedSheet& sheet, Budget& budget)
      : x_(x),
        styles_(styles),
        rich_(rich),
        book_(book),
        sheet_(sheet),
        budget_(budget),
        shared_(book.strings.Count()) {}

  void Read() {
    while (x_.Next() != XmlPull::kEndOfPart) {
      if (x_.Current() != XmlPull::kStartElement) continue;
      if (x_.Depth() == 1) {
        if (!x_.Is("worksheet")) Damaged(SafeFormat(QStringLiteral("%s ist kein Arbeitsblatt."), {x_.Part()}));
        continue;
      }
      if (x_.Depth() != 2) continue;
      // This test comes before the branches below: what cannot be kept is noted and skipped whole,
      // without a look inside.
      if (const QString what = XlsxSheetElement(x_.Name()); !what.isEmpty()) {
        book_.Unheld(what);
        x_.Skip();
      } else if (x_.Is("sheetViews")) {
        Views();
      } else if (x_.Is("cols")) {
        Columns();
      } else if (x_.Is("sheetData")) {
        Rows();
      } else if (x_.Is("pageMargins")) {
        Margins();
      } else if (x_.Is("headerFooter")) {
        HeadersAndFooters();
      } else if (x_.Is("rowBreaks")) {
        Breaks();
      } else {
        // Elements of kKept without a branch, such as dimension or pageSetup, are passed over
        // without a note.
        x_.Skip();
      }
    }
  }

 private:
  // The first view: frozen panes and the current cell.
  void Views() {
    const int depth = x_.Depth();
    bool first = true;
    while (x_.NextIn(depth)) {
      if (!x_.IsStart("sheetView")) continue;
      // A further view belongs to another window on the same sheet; the layout has room for one.
      if (!first) {
        x_.Skip();
        continue;
      }
      first = false;
      const int view = x_.Depth();
      QByteArray active_pane;
      bool selected = false;
      while (x_.NextIn(view)) {
        if (x_.IsStart("pane")) {
          const QByteArrayView state = x_.Attr("state").value_or(QByteArrayView());
          // Copied, because it is still needed when the reader has moved on to the selections.
          active_pane = x_.Attr("activePane").value_or(QByteArrayView()).toByteArray();
          // Covers "frozen" and "frozenSplit". In a plain split the two positions are lengths, so
          // they must not be taken for counts of columns and rows.
          if (state.startsWith("frozen")) {
            const double columns = Number(x_.Attr("xSplit").value_or("0")).value_or(0);
            const double rows = Number(x_.Attr("ySplit").value_or("0")).value_or(0);
            // xSplit 2 freezes columns A and B. At most 255 of 256 columns are frozen, which
            // leaves one to scroll.
            sheet_.layout.freeze_column =
                static_cast<int>(std::clamp(std::round(columns), 0.0, double{kSheetColumns - 1}));
            sheet_.layout.freeze_row = static_cast<int>(std::clamp(std::round(rows), 0.0, double{kSheetRows - 1}));
          }
        } else if (x_.IsStart("selection")) {
          // The selection of the pane that has the focus, else the first.
          const QByteArrayView pane = x_.Attr("pane").value_or(QByteArrayView());
          // The first readable selection is taken and later replaced by that of the active pane,
          // if one follows.
          if (selected && pane != active_pane) continue;
          int64_t column = 0, row = 0;
          if (ParseCellRef(x_.Attr("activeCell").value_or(QByteArrayView()), column, row) && column >= 1 &&
              column <= kSheetColumns && row <= kSheetRows) {
            sheet_.layout.select_column = static_cast<int>(column);
            sheet_.layout.select_row = static_cast<int>(row);
            selected = true;
          }
        }
      }
    }
  }

  void Columns() {
    const int depth = x_.Depth();
    size_t count = 0;
    while (x_.NextIn(depth)) {
      if (!x_.IsStart("col")) continue;
      // Each may span every column: their count is bounded, not only the columns.
      if (++count > kMaxColumnEntries)
        Damaged(
            SafeFormat(QStringLiteral("%s hat mehr als %d Spaltenangaben."), {x_.Part(), int64_t{kMaxColumnEntries}}));
      // min is bounded one past the sheet but max at the sheet, so an entry wholly outside has
      // first > last and is dropped below. min 250 with max 16384 fills columns 250 to 256.
      const int64_t first = std::max<int64_t>(Count(x_.Attr("min"), kSheetColumns + 1).value_or(1), 1);
      const int64_t last = std::min(Count(x_.Attr("max"), kSheetColumns + 1).value_or(first), kSheetColumns);
      if (IsTrue(x_.Attr("hidden"))) book_.Unheld(UnheldHidden());
      const double width = Number(x_.Attr("width").value_or("0")).value_or(0);
      const bool custom = IsTrue(x_.Attr("customWidth"));
      const int32_t format = styles_.Format(x_.Attr("style"), book_);
      // An entry without a width of its own and without a format says nothing, so the vector is
      // not grown for it.
      if (first > last || (!custom && format < 0)) continue;
      // Grows only as far as this entry reaches; columns left out in between get default entries.
      if (static_cast<int64_t>(sheet_.columns.size()) < last) sheet_.columns.resize(static_cast<size_t>(last));
      for (int64_t c = first; c <= last; ++c) {
        SheetColumn& column = sheet_.columns[static_cast<size_t>(c - 1)];
        // A width of 10.71 less 5/7 gives about 10 characters, or 19.6 mm. Zero or a width from
        // 256 on leaves the column's width as it was.
        if (custom && width > 0 && width < 256) {
          // The file's width holds the cell's padding beside the characters.
          column.width_chars = std::max(width - 5.0 / 7.0, 0.0);
          column.width_mm = column.width_chars * 1.96;
        }
        if (format >= 0) column.format = book_.formats[static_cast<size_t>(format)];
      }
    }
  }

  void Rows() {
    const int depth = x_.Depth();
    // The number of the row read last. A row without a number of its own follows it; a stated
    // number sets the count anew.
    int64_t row_number = 0;
    while (x_.NextIn(depth)) {
      if (!x_.IsStart("row")) continue;
      const std::optional<QByteArrayView> r = x_.Attr("r");
      if (r) {
        // A row beyond the sheet becomes kSheetRows + 1. ParseCellRef bounds its rows in the same
        // way, so the two can still be compared in Cells.
        const std::optional<int64_t> number = Count(r, kSheetRows + 1);
        if (!number || *number < 1)
          Damaged(SafeFormat(QStringLiteral("Eine Zeile in %s hat keine gültige Nummer."), {x_.Part()}));
        row_number = *number;
      } else {
        // Stops one past the sheet, where Cells refuses content and drops mere formats.
        row_number = std::min(row_number + 1, kSheetRows + 1);
      }
      if (IsTrue(x_.Attr("customHeight"))) book_.Unheld(UnheldRowHeights());
      if (IsTrue(x_.Attr("hidden"))) book_.Unheld(UnheldHidden());
      Cells(row_number);
    }
  }

  void Cells(int64_t row) {
    const int depth = x_.Depth();
    // The column read last; a cell without a reference goes into the next one.
    int64_t column = 0;
    while (x_.NextIn(depth)) {
      if (!x_.IsStart("c")) continue;
      if (const std::optional<QByteArrayView> ref = x_.Attr("r")) {
        int64_t ref_row = 0;
        // "B12" inside row 12 is accepted. Inside row 13 the file contradicts itself and neither
        // place can be relied on, so it is refused.
        if (!ParseCellRef(*ref, column, ref_row) || ref_row != row)
          Damaged(SafeFormat(QStringLiteral("Die Zelle \"%s\" in %s liegt nicht in ihrer Zeile."),
                             {Utf8(ref->first(std::min<qsizetype>(20, ref->size()))), x_.Part()}));
      } else {
        column = std::min(column + 1, kSheetColumns + 1);
      }
      LoadedCell cell;
      cell.format = styles_.Format(x_.Attr("s"), book_);
      // Taken before the children are read, which moves the reader off the cell. Without a type
      // the cell holds a number.
      const QByteArray type = x_.Attr("t").value_or("n").toByteArray();
      // The children are gathered first and weighed afterwards, since formula, value and inline
      // text may each be missing.
      QByteArray value, formula;
      bool has_value = false, has_inline = false;
      QString inline_text;
      const int cell_depth = x_.Depth();
      while (x_.NextIn(cell_depth)) {
        if (x_.Current() != XmlPull::kStartElement) continue;
        if (x_.Is("v")) {
          value = ElementText(x_);
          has_value = true;
        } else if (x_.Is("f")) {
          const QByteArrayView kind = x_.Attr("t").value_or(QByteArrayView());
          if (kind == QByteArrayView("shared") || kind == QByteArrayView("array")) book_.Unheld(UnheldSharedFormulas());
          formula = ElementText(x_);
        } else if (x_.Is("is")) {
          bool formatted = false;
          inline_text = StringItem(x_, formatted);
          if (formatted) book_.Unheld(UnheldRichText());
          has_inline = true;
        } else {
          x_.Skip();
        }
      }
      // A formula wins over its stored result, which is dropped. A cell that only points to a
      // shared formula has no formula text, so it goes on below and keeps the stored result as a
      // plain value.
      if (!formula.isEmpty()) {
        cell.kind = SheetCell::kFormula;
        cell.text = Add(Utf8(formula));
      } else if (type == "s") {
        if (has_value) {
          const std::optional<int64_t> index = Count(value, shared_);
          if (!index || *index >= shared_)
            Damaged(SafeFormat(QStringLiteral("Eine Zelle in %s verweist auf einen Text, den es nicht gibt."),
                               {x_.Part()}));
          cell.kind = SheetCell::kText;
          cell.text = static_cast<int32_t>(*index);
          // Charged per use, so a long text shown by many cells counts many times although it is
          // stored once.
          budget_.Chars(book_.strings.At(cell.text).size());
          if (rich_[static_cast<size_t>(*index)]) book_.Unheld(UnheldRichText());
          if (book_.strings.At(cell.text).size() > 32767) book_.Unheld(UnheldLongTexts());
        }
      } else if (type == "inlineStr") {
        if (has_inline) {
          cell.kind = SheetCell::kText;
          cell.text = Add(inline_text);
        }
      } else if (type == "str" || type == "e" || type == "d") {
        // "str" is the text result of a formula, "e" an error such as "#DIV/0!" and "d" a date in
        // ISO notation. All three are kept as text.
        if (has_value) {
          cell.kind = SheetCell::kText;
          cell.text = Add(XlsxUnescape(Utf8(value)));
        }
      } else if (has_value) {
        // Booleans of type "b" come here too: their 1 or 0 becomes the number.
        const std::optional<double> number = Number(value);
        if (!number) Damaged(SafeFormat(QStringLiteral("Eine Zelle in %s enthält keine gültige Zahl."), {x_.Part()}));
        cell.kind = SheetCell::kNumber;
        cell.number = *number;
      }
      // Neither content nor format: there is nothing to store, and `column` still holds the
      // position for the next cell.
      if (cell.kind == SheetCell::kEmpty && cell.format < 0) continue;
      if (column > kSheetColumns || row > kSheetRows) {
        // Dropping content would falsify the sheet, so it throws; an empty cell with a format is
        // left out with a note.
        if (cell.kind != SheetCell::kEmpty) Oversized(sheet_.name);
        book_.Unheld(UnheldOutside());
        continue;
      }
      budget_.Cells(1);
      cell.column = static_cast<int32_t>(column);
      cell.row = static_cast<int32_t>(row);
      sheet_.cells.push_back(cell);
    }
  }

  void Margins() {
    PageMargins& margins = sheet_.layout.margins;
    const auto read = [this](const char* name, double& target) {
      // A missing, unreadable or out-of-range margin leaves the layout's own value in place.
      const std::optional<double> value = Number(x_.Attr(name).value_or(QByteArrayView()));
      if (value && *value >= 0 && *value <= 100) target = *value;
    };
    read("left", margins.left);
    read("right", margins.right);
    read("top", margins.top);
    read("bottom", margins.bottom);
    read("header", margins.header);
    read("footer", margins.footer);
    x_.Skip();
  }

  void HeadersAndFooters() {
    const int depth = x_.Depth();
    while (x_.NextIn(depth)) {
      if (!x_.IsStart("oddHeader") && !x_.IsStart("oddFooter")) continue;
      HeaderFooter& target = x_.Is("oddHeader") ? sheet_.header : sheet_.footer;
      // Escapes are undone before the text is measured and split, so both steps see the characters
      // themselves.
      const QString codes = XlsxUnescape(Utf8(ElementText(x_, kMaxSmallText)));
      // The format takes 255 characters; a longer text would not be written again.
      if (CharacterCount(codes) > MemorySheetDriver::kMaxHeaderFooterChars) book_.Unheld(UnheldLongHeaders());
      target = SplitHeaderFooter(codes);
    }
  }

  void Breaks() {
    const int depth = x_.Depth();
    std::vector<int>& breaks = sheet_.layout.page_breaks;
    while (x_.NextIn(depth)) {
      if (!x_.IsStart("brk")) continue;
      // A break after a row is a break above the next one.
      const std::optional<int64_t> after = Count(x_.Attr("id"), kSheetRows);
      // id 20 is stored as 21. A break after the last row is dropped, since no row follows it.
      if (after && *after >= 1 && *after < kSheetRows) breaks.push_back(static_cast<int>(*after + 1));
      // There are fewer possible breaks than rows, so a longer list must hold repeats. It is
      // stopped here, as SortBreaks removes them only after the loop.
      if (breaks.size() > static_cast<size_t>(kSheetRows))
        Damaged(SafeFormat(QStringLiteral("%s hat zu viele Seitenumbrüche."), {x_.Part()}));
    }
    SortBreaks(breaks);
  }

  // Stores a text that comes with the cell itself: a formula, an inline string or a text result.
  // Length and budget are tested before it enters the book.
  int32_t Add(const QString& text) {
    if (text.size() > kMaxCellChars) CellTooLong();
    if (text.size() > 32767) book_.Unheld(UnheldLongTexts());
    budget_.Chars(text.size());
    return book_.strings.Add(text);
  }

  XmlPull& x_;
  const XlsxStyles& styles_;
  const std::vector<bool>& rich_;
  LoadedBook& book_;
  LoadedSheet& sheet_;
  Budget& budget_;
  const int32_t shared_;  // the count of shared strings, numbered from 0 in book_.strings
};

// ---- .ods ----

// A length of the format ("2.54cm", "25mm", "1in", "72pt") in millimetres; 0 when unreadable.
double OdsLengthMm(QByteArrayView text) {
  // All unit names have two letters, so chopped(2) leaves the number: "72pt" gives 72 * 25.4 / 72
  // = 25.4 mm.
  static const std::pair<const char*, double> kUnits[] = {
      {"mm", 1.0}, {"cm", 10.0}, {"in", 25.4}, {"pt", 25.4 / 72}, {"pc", 25.4 / 6}};
  text = Trimmed(text);
  for (const auto& [unit, factor] : kUnits) {
    if (!text.endsWith(unit)) continue;
    const std::optional<double> value = Number(text.chopped(2));
    // Zero, negative values and those from 10000 on in their own unit give 0 as well, so callers
    // need only the test > 0.
    return value && *value > 0 && *value < 10000 ? *value * factor : 0;
  }
  return 0;
}

// The lines under a text from the three properties of the current text properties element, the .ods
// program's codes; nullopt when it sets none.
std::optional<Underline> OdsUnderline(const XmlPull& x) {
  const QByteArrayView style = x.Attr("text-underline-style", true).value_or(QByteArrayView());
  const QByteArrayView type = x.Attr("text-underline-type", true).value_or(QByteArrayView());
  const QByteArrayView width = x.Attr("text-underline-width", true).value_or(QByteArrayView());
  // nullopt says nothing about a line, while "none" states that there is none.
  if (style.isEmpty()) return std::nullopt;
  if (style == QByteArrayView("none")) return Underline::kNone;
  const bool bold = width == QByteArrayView("bold");
  const bool dbl = type == QByteArrayView("double");
  if (style == QByteArrayView("dotted")) return bold ? Underline::kBoldDotted : Underline::kDotted;
  if (style == QByteArrayView("dash")) return bold ? Underline::kBoldDash : Underline::kDash;
  if (style == QByteArrayView("long-dash")) return bold ? Underline::kBoldLongDash : Underline::kLongDash;
  if (style == QByteArrayView("dot-dash")) return bold ? Underline::kBoldDashDot : Underline::kDashDot;
  if (style == QByteArrayView("dot-dot-dash")) return bold ? Underline::kBoldDashDotDot : Underline::kDashDotDot;
  // A wave tests bold before double, a plain line double before bold: a wave with both becomes
  // kBoldWave, a plain line with both kDouble.
  if (style == QByteArrayView("wave")) {
    if (bold) return Underline::kBoldWave;
    if (dbl) return Underline::kDoubleWave;
    return width == QByteArrayView("thin") ? Underline::kSmallWave : Underline::kWave;
  }
  if (dbl) return Underline::kDouble;
  return bold ? Underline::kBold : Underline::kSingle;
}

// A number style of the file as a mask of the drivers' notation ("#,##0.00", '0.00 "€"', "0%", "@");
// nullopt for one the notation has no words for (dates, times, fractions, conditions ...).
class OdsDataStyle {
 public:
  // At the style's start element; reads to its end.
  static std::optional<QString> Read(XmlPull& x) {
    const bool percent = x.Is("percentage-style");
    const bool known = x.Is("number-style") || x.Is("currency-style") || percent || x.Is("text-style");
    QString mask;
    // A kind without a mask, such as a date style, is still read to its end, so the caller can go
    // on behind it; only the result is dropped.
    bool convertible = known;
    const int depth = x.Depth();
    while (x.NextIn(depth)) {
      // Only direct children make up the mask. Text embedded in a number lies one level deeper and
      // is left out.
      if (x.Current() != XmlPull::kStartElement || x.Depth() != depth + 1) continue;
      if (x.Is("number")) {
        mask += NumberPart(x);
      } else if (x.Is("text")) {
        mask += Literal(Utf8(ElementText(x, kMaxSmallText)), percent);
      } else if (x.Is("currency-symbol")) {
        // A quotation mark inside the symbol would end the quoted part too early, so it is
        // removed.
        mask += u'"' + Utf8(ElementText(x, kMaxSmallText)).remove(u'"') + u'"';
      } else if (x.Is("text-content")) {
        mask += u'@';
      } else if (!x.Is("text-properties")) {
        convertible = false;  // scientific numbers, fractions, conditions (style:map) ...
        x.Skip();
      }
    }
    if (!convertible) return std::nullopt;
    return mask;
  }

 private:
  static QString NumberPart(const XmlPull& x) {
    const int64_t decimals = Count(x.Attr("decimal-places", true), 30).value_or(0);
    // Places beyond the minimum appear only when needed: 3 places with a minimum of 1 give ".0##".
    // The outer min keeps the count of '#' from going below zero.
    const int64_t min_decimals = std::min(Count(x.Attr("min-decimal-places", true), 30).value_or(decimals), decimals);
    const int64_t min_integers = Count(x.Attr("min-integer-digits", true), 30).value_or(1);
    QString whole;
    if (IsTrue(x.Attr("grouping", true))) {
      // At least four places: "#,##0" for one required digit.
      const int64_t places = std::max<int64_t>(min_integers, 4);
      // With one required digit there are four places, written as '#', a comma, then "##0". Five
      // required digits give "00,000".
      for (int64_t i = 0; i < places; ++i) {
        if (i == places - 3) whole += u',';
        whole += i >= places - min_integers ? u'0' : u'#';
      }
    } else {
      // Without a required digit the mask would be empty, so a single '#' stands for the whole
      // part.
      whole = min_integers == 0 ? QStringLiteral("#") : QString(min_integers, u'0');
    }
    if (decimals > 0) whole += u'.' + QString(min_decimals, u'0') + QString(decimals - min_decimals, u'#');
    return whole;
  }

  // Blanks stand as they are, other text in quotes; in a per-cent style its "%" is the sign itself.
  static QString Literal(QString text, bool percent) {
    text.remove(u'"');
    QString out;
    QString quoted;
    const auto flush = [&] {
      if (!quoted.isEmpty()) out += u'"' + quoted + u'"';
      quoted.clear();
    };
    for (const QChar c : text) {
      // These characters stay outside the quotes: " EUR" becomes a blank followed by the quoted
      // word. A quoted "%" would be mere text.
      if (c == u' ' || (percent && c == u'%')) {
        flush();
        out += c;
      } else {
        quoted += c;
      }
    }
    flush();
    return out;
  }
};

// A cell style: its format, the name of its number style and what of it the workbook cannot keep.
struct OdsCellStyle {
  SheetFormat format;
  QString data_style;
  QStringList unheld;
};

// Reads one table-cell style. A property the style does not state keeps the default of SheetFormat
// and is not turned into an explicit "off". What cannot be kept is collected in style.unheld and
// reaches the book only when something uses the style.
OdsCellStyle ReadOdsCellStyle(XmlPull& x, LoadedBook& book) {
  OdsCellStyle style;
  style.data_style = x.AttrText("data-style-name", true);
  SheetFormat& format = style.format;
  const int depth = x.Depth();
  while (x.NextIn(depth)) {
    if (x.Current() != XmlPull::kStartElement) continue;
    if (x.Is("text-properties")) {
      const QByteArrayView weight = x.Attr("font-weight", true).value_or(QByteArrayView());
      // "bold" and numbers from 600 on count as bold. "normal" is no number, becomes 0 and so
      // gives false.
      if (!weight.isEmpty()) format.bold = weight == QByteArrayView("bold") || Count(weight, 1000).value_or(0) >= 600;
      const QByteArrayView posture = x.Attr("font-style", true).value_or(QByteArrayView());
      if (!posture.isEmpty()) format.italic = posture != QByteArrayView("normal");
      format.underline = OdsUnderline(x);
      const QByteArrayView strike = x.Attr("text-line-through-style", true).value_or(QByteArrayView());
      if (!strike.isEmpty()) format.strike_out = strike != QByteArrayView("none");
      // "12pt" becomes 4.23 mm and is turned back into 12 below. A relative size such as "120%"
      // gives 0 and is ignored.
      const double size_mm = OdsLengthMm(x.Attr("font-size", true).value_or(QByteArrayView()));
      if (size_mm > 0)
        format.font_size = static_cast<int16_t>(std::clamp<long>(std::lround(size_mm * 72 / 25.4), 1, 409));
      QString family = x.AttrText("font-family", true);
      if (family.isEmpty()) family = x.AttrText("font-name", true);
      // The file may put a family name with blanks into single quotes; it is stored without them.
      family.remove(u'\'');
      if (!family.isEmpty()) format.font = book.Text(family);
      const QByteArrayView color = x.Attr("color", true).value_or(QByteArrayView());
      bool ok = false;
      // min keeps sliced within range when there is no colour. Only '#' with six digits is taken:
      // "#112233" gives 0x112233.
      const uint rgb = color.sliced(std::min<qsizetype>(1, color.size())).toByteArray().toUInt(&ok, 16);
      if (ok && color.size() == 7 && color.front() == '#') format.color = static_cast<int32_t>(rgb);
    } else if (x.Is("paragraph-properties")) {
      const QByteArrayView align = x.Attr("text-align", true).value_or(QByteArrayView());
      // "start" and "end" are taken as left and right. Other values, such as "justify", set no
      // alignment.
      if (align == QByteArrayView("start") || align == QByteArrayView("left")) format.align = TAlignment::taLeftJustify;
      if (align == QByteArrayView("end") || align == QByteArrayView("right")) format.align = TAlignment::taRightJustify;
      if (align == QByteArrayView("center")) format.align = TAlignment::taCenter;
    } else if (x.Is("table-cell-properties")) {
      if (x.Attr("wrap-option", true) == QByteArrayView("wrap")) format.wrap = true;
      if (x.Attr("vertical-align", true) == QByteArrayView("top")) format.top = true;
      const QByteArrayView background = x.Attr("background-color", true).value_or(QByteArrayView("transparent"));
      bool border = false;
      for (const char* side : {"border", "border-left", "border-right", "border-top", "border-bottom", "diagonal-tl-br",
                               "diagonal-bl-tr"}) {
        const QByteArrayView line = x.Attr(side, true).value_or(QByteArrayView("none"));
        // A line of zero width is not visible, so "0pt" or "0cm" at the front does not count;
        // "0.06pt solid" does.
        if (line != QByteArrayView("none") && !line.startsWith("0pt") && !line.startsWith("0cm")) border = true;
      }
      if (border || background != QByteArrayView("transparent")) style.unheld << UnheldDecoration();
    } else if (x.Is("map")) {
      // A map element switches to another style under a condition. The base style is loaded, the
      // condition is lost.
      style.unheld << UnheldConditional();
    }
  }
  return style;
}

// The styles of both parts an .ods has: cell, column, row and table styles, number styles, the text
// styles of headers and footers and the headers and footers of the page styles.
struct OdsStyles {
  std::map<QString, OdsCellStyle> cells;
  std::map<QString, std::optional<QString>> data;  // number style -> mask; nullopt when it has none
  std::map<QString, double> column_widths;         // mm
  std::map<QString, bool> row_breaks;              // row style -> a page starts at the row
  std::map<QString, bool> row_heights;             // row style -> a height of its own
  std::map<QString, QString> table_pages;          // table style -> page style
  std::map<QString, bool> hidden_tables;           // table style -> not shown
  struct Text {
    bool bold = false, italic = false, underline = false, double_underline = false, strike = false, super = false,
         sub = false;
    QString font;
    int size = 0;
  };
  std::map<QString, Text> texts;
  struct Page {
    HeaderFooter header, footer;
    QStringList unheld;  // what of them the workbook cannot keep
  };
  std::map<QString, Page> pages;  // by page style
  // Cell formats by style name, made once: the number in LoadedBook::formats, or -1.
  std::map<QString, int32_t> formats;

  // The format number of a cell style, and what of it the workbook cannot keep noted.
  int32_t Format(const QString& name, LoadedBook& book) {
    // As in XlsxStyles::Format, -1 means no format; an unknown name gives it too.
    if (name.isEmpty()) return -1;
    // Later uses get the number from here, so a style adds one entry to book.formats however many
    // cells use it. Because results are kept, call this only after the style lists of both parts
    // have been read.
    if (const auto found = formats.find(name); found != formats.end()) {
      if (found->second >= 0) NoteUnheld(name, book);
      return found->second;
    }
    const auto style = cells.find(name);
    int32_t number = -1;
    if (style != cells.end()) {
      SheetFormat format = style->second.format;
      if (!style->second.data_style.isEmpty()) {
        const auto data_style = data.find(style->second.data_style);
        if (data_style != data.end()) {
          // A number style without a mask leaves the mask unset and adds a note to the cell style.
          // This happens once per style, as later calls end at the lookup above.
          if (data_style->second)
            format.mask = book.Text(*data_style->second);
          else
            style->second.unheld << UnheldNumberFormats();
        }
      }
      number = static_cast<int32_t>(book.formats.size());
      book.formats.push_back(format);
    }
    // -1 is kept as well, so an unknown name is searched for in `cells` only once.
    formats[name] = number;
    if (number >= 0) NoteUnheld(name, book);
    return number;
  }

 private:
  void NoteUnheld(const QString& name, LoadedBook& book) const {
    const auto style = cells.find(name);
    if (style == cells.end()) return;
    for (const QString& what : style->second.unheld) book.Unheld(what);
  }
};

// Reads a style list (office:styles or office:automatic-styles) of either part.
void ReadOdsStyleList(XmlPull& x, OdsStyles& styles, LoadedBook& book) {
  const int depth = x.Depth();
  size_t count = 0;
  while (x.NextIn(depth)) {
    if (x.Current() != XmlPull::kStartElement) continue;
    // Counts each element the loop meets, whatever its kind, so skipped ones are bounded too.
    CheckStyleEntries(count++);
    const QString name = x.AttrText("name", true);
    // Number, date and currency styles end in "-style"; cell, row and text styles are plain
    // "style" elements told apart by their family. default-style falls to the Skip below, so the
    // defaults of the document do not show up in the formats.
    if (QByteArrayView(x.Name()).endsWith("-style") && !x.Is("default-style")) {
      styles.data[name] = OdsDataStyle::Read(x);
      continue;
    }
    if (!x.Is("style")) {
      x.Skip();
      continue;
    }
    const QByteArrayView family = x.Attr("family", true).value_or(QByteArrayView());
    if (family == QByteArrayView("table-cell")) {
      styles.cells[name] = ReadOdsCellStyle(x, book);
    } else if (family == QByteArrayView("table")) {
      // Only the name of the page style is stored. Its header and footer are looked up when a
      // table with this style is read.
      styles.table_pages[name] = x.AttrText("master-page-name", true);
      const int style_depth = x.Depth();
      while (x.NextIn(style_depth))
        if (x.IsStart("table-properties") && x.Attr("display", true) == QByteArrayView("false"))
          styles.hidden_tables[name] = true;
    } else if (family == QByteArrayView("table-column") || family == QByteArrayView("table-row") ||
               family == QByteArrayView("text")) {
      const int style_depth = x.Depth();
      OdsStyles::Text text;
      while (x.NextIn(style_depth)) {
        if (x.Current() != XmlPull::kStartElement) continue;
        if (x.Is("table-column-properties")) {
          const double mm = OdsLengthMm(x.Attr("column-width", true).value_or(QByteArrayView()));
          if (mm > 0) styles.column_widths[name] = mm;
        } else if (x.Is("table-row-properties")) {
          if (x.Attr("break-before", true) == QByteArrayView("page")) styles.row_breaks[name] = true;
          if (x.Attr("use-optimal-row-height", true) == QByteArrayView("false")) styles.row_heights[name] = true;
        } else if (x.Is("text-properties")) {
          text.bold = x.Attr("font-weight", true) == QByteArrayView("bold");
          text.italic = x.Attr("font-style", true) == QByteArrayView("italic");
          const std::optional<Underline> underline = OdsUnderline(x);
          text.double_underline = underline == Underline::kDouble;
          // The codes know a single and a double line only, so dotted, wavy and other kinds count
          // as single.
          text.underline = underline && *underline != Underline::kNone && *underline != Underline::kDouble;
          const QByteArrayView strike = x.Attr("text-line-through-style", true).value_or(QByteArrayView("none"));
          text.strike = strike != QByteArrayView("none");
          const QByteArrayView position = x.Attr("text-position", true).value_or(QByteArrayView());
          // The value starts with a word or with a percentage to shift by: "super 58%" and "33%
          // 58%" are raised, "sub 58%" and "-33% 58%" lowered, "0% 100%" is neither.
          text.super = position.startsWith("super") ||
                       (!position.isEmpty() && position.front() >= '1' && position.front() <= '9');
          text.sub = position.startsWith("sub") || position.startsWith("-");
          text.font = x.AttrText("font-family", true).remove(u'\'');
          if (text.font.isEmpty()) text.font = x.AttrText("font-name", true);
          const double size_mm = OdsLengthMm(x.Attr("font-size", true).value_or(QByteArrayView()));
          if (size_mm > 0) text.size = static_cast<int>(std::clamp<long>(std::lround(size_mm * 72 / 25.4), 1, 999));
        }
      }
      if (family == QByteArrayView("text")) styles.texts[name] = text;
    } else {
      x.Skip();
    }
  }
}

// The text of a header or footer region back in the code language: literal text with "&" doubled,
// fields as their codes, the switches of its spans as the codes that turn them on and off.
class OdsHeaderFooterText {
 public:
  // `unheld` collects what the codes cannot hold.
  OdsHeaderFooterText(const OdsStyles& styles, QStringList& unheld) : styles_(styles), unheld_(unheld) {}

  // At a region's start element (or the header's own paragraph); reads to its end.
  QString Read(XmlPull& x) {
    QString out;
    // Switches left on by one region do not carry over into the next.
    state_ = {};
    // The styles of the open spans, by depth.
    std::vector<std::pair<int, const OdsStyles::Text*>> spans;
    static const OdsStyles::Text kPlain;
    bool first_paragraph = true;
    const int depth = x.Depth();
    // The innermost open span decides alone; settings of an outer span are not added to it.
    const auto style = [&]() -> const OdsStyles::Text& { return spans.empty() ? kPlain : *spans.back().second; };
    while (x.NextIn(depth)) {
      switch (x.Current()) {
        case XmlPull::kStartElement:
          if (x.Is("p") || x.Is("h")) {
            if (!first_paragraph) out += u'\n';
            first_paragraph = false;
          } else if (x.Is("span")) {
            const auto found = styles_.texts.find(x.AttrText("style-name", true));
            // A span with an unknown style still goes on the stack, as plain, so its end removes
            // this entry and not that of an outer span.
            spans.emplace_back(x.Depth(), found != styles_.texts.end() ? &found->second : &kPlain);
          } else if (x.Is("s")) {
            // Blanks take the style too, since an underline or strike shows on them.
            Switch(out, style());
            out += QString(Count(x.Attr("c", true), 1024).value_or(1), u' ');
          } else if (x.Is("tab")) {
            Switch(out, style());
            out += u'\t';
          } else if (x.Is("line-break")) {
            out += u'\n';
          } else if (const char* code = FieldCode(x)) {
            Switch(out, style());
            out += QLatin1StringView(code);
            if (x.Is("page-number")) {
              const std::optional<int64_t> adjust = Count(x.Attr("page-adjust", true), 99999);
              if (adjust && *adjust > 0) out += u'&' + QString::number(*adjust);
            }
            // The .ods driver writes no field for the sheet's name (its code adds nothing there).
            if (x.Is("sheet-name")) unheld_ << UnheldSheetNameField();
            // The text inside is the value at the time of saving. The code takes its place, so
            // keeping both would show it twice.
            x.Skip();
          } else {
            unheld_ << UnheldOther();  // a field of another kind: its text is kept
          }
          break;
        case XmlPull::kEndElement:
          // Spans are matched by depth, so the end of another element leaves the stack alone.
          if (!spans.empty() && spans.back().first == x.Depth()) spans.pop_back();
          break;
        case XmlPull::kText:
          Switch(out, style());
          out += TSpreadSheet::StrToExH(Utf8(x.Text()));
          break;
        default:
          break;
      }
      if (out.size() > kMaxSmallText) Damaged(QStringLiteral("Eine Kopf- oder Fußzeile ist zu lang."));
    }
    return out;
  }

 private:
  static const char* FieldCode(const XmlPull& x) {
    if (x.Is("page-number")) return "&P";
    if (x.Is("page-count")) return "&N";
    if (x.Is("date")) return "&D";
    if (x.Is("time")) return "&T";
    if (x.Is("file-name")) return "&F";
    if (x.Is("sheet-name")) return "&A";
    return nullptr;
  }

  // The codes that turn the switches in force into those of `want`.
  void Switch(QString& out, const OdsStyles::Text& want) {
    // The same code switches on and off, so it is written only on a change: a plain a, a bold b
    // and a plain c give "a&Bb&Bc".
    const auto toggle = [&out](bool& have, bool target, const char* code) {
      if (have == target) return;
      out += QLatin1StringView(code);
      have = target;
    };
    if (!want.font.isEmpty() && want.font != state_.font) {
      // The font name stands between quotes, so quotes inside it are doubled.
      out += QStringLiteral("&\"") + QString(want.font).replace(u'"', QStringLiteral("\"\"")) + u'"';
      state_.font = want.font;
    }
    if (want.size > 0 && want.size != state_.size) {
      out += u'&' + QString::number(want.size);
      state_.size = want.size;
    }
    toggle(state_.bold, want.bold, "&B");
    toggle(state_.italic, want.italic, "&I");
    toggle(state_.underline, want.underline, "&U");
    toggle(state_.double_underline, want.double_underline, "&E");
    toggle(state_.strike, want.strike, "&S");
    toggle(state_.super, want.super, "&X");
    toggle(state_.sub, want.sub, "&Y");
  }

  const OdsStyles& styles_;
  QStringList& unheld_;
  OdsStyles::Text state_;
};

// styles.xml: the styles and the page styles' headers and footers.
void ReadOdsStylesPart(XmlPull& x, OdsStyles& styles, LoadedBook& book) {
  while (x.Next() != XmlPull::kEndOfPart) {
    if (x.Current() != XmlPull::kStartElement || x.Depth() != 2) continue;
    if (x.Is("styles") || x.Is("automatic-styles")) {
      // Both style lists stand before master-styles, so span styles are known when the headers are
      // read. The texts must become codes within this part, because the list in content.xml is
      // read later into the same maps and may reuse style names.
      ReadOdsStyleList(x, styles, book);
    } else if (x.Is("master-styles")) {
      const int depth = x.Depth();
      size_t pages = 0;
      while (x.NextIn(depth)) {
        if (!x.IsStart("master-page")) continue;
        if (++pages > kMaxStyleEntries) Damaged(QStringLiteral("Die Arbeitsmappe hat zu viele Seitenvorlagen."));
        OdsStyles::Page& page_style = styles.pages[x.AttrText("name", true)];
        const int page = x.Depth();
        while (x.NextIn(page)) {
          if (x.Current() != XmlPull::kStartElement) continue;
          if (!x.Is("header") && !x.Is("footer")) {
            // Headers and footers of left or first pages that differ.
            if (QByteArrayView(x.Name()).startsWith("header") || QByteArrayView(x.Name()).startsWith("footer")) {
              // One with display set to "false" changes nothing on paper, so leaving it out needs
              // no note.
              if (x.Attr("display", true) != QByteArrayView("false")) page_style.unheld << UnheldOtherPages();
            }
            x.Skip();
            continue;
          }
          HeaderFooter& target = x.Is("header") ? page_style.header : page_style.footer;
          if (x.Attr("display", true) == QByteArrayView("false")) {
            x.Skip();
            continue;
          }
          const int region = x.Depth();
          // A header holds either regions or paragraphs of its own; the latter go into the centre
          // section.
          while (x.NextIn(region)) {
            if (x.Current() != XmlPull::kStartElement) continue;
            // Regions share the page style's list of notes, which reaches the book only when a
            // table uses that page style.
            OdsHeaderFooterText text(styles, page_style.unheld);
            if (x.Is("region-left"))
              target.left = text.Read(x);
            else if (x.Is("region-center"))
              target.center = text.Read(x);
            else if (x.Is("region-right"))
              target.right = text.Read(x);
            else if (x.Is("p") || x.Is("h"))
              target.center += text.Read(x);
            else
              x.Skip();
          }
        }
      }
    } else {
      x.Skip();
    }
  }
}

// What a table holds beside its columns and rows; "" for what is read or needs not be kept.
QString OdsTableElement(const XmlPull& x) {
  if (x.Is("shapes")) return UnheldObjects();
  if (x.Is("named-expressions")) return UnheldNames();
  if (x.Is("conditional-formats")) return UnheldConditional();
  if (x.Is("scenario")) return UnheldOther();
  if (x.Is("forms") || x.Is("table-source") || x.Is("title") || x.Is("desc") || x.Is("soft-page-breaks") ||
      x.Is("sheet-properties"))
    return {};
  return UnheldOther();
}

// Reads a table: its columns and rows, also inside header, group and plain column or row lists,
// without recursion. Repeated columns, cells and rows are counted in 64 bits, bounded by the sheet
// before anything is added, and become blocks of cells, never copies.
class OdsTableReader {
 public:
  OdsTableReader(XmlPull& x, OdsStyles& styles, LoadedBook& book, LoadedSheet& sheet, Budget& budget)
      : x_(x), styles_(styles), book_(book), sheet_(sheet), budget_(budget) {}

  void Read() {
    const int depth = x_.Depth();
    int header_rows = 0, header_columns = 0;  // the depth of the header list being read; 0 none
    while (x_.NextIn(depth)) {
      if (x_.Current() == XmlPull::kEndElement) {
        // Leaving the header list ends the title mark. The value 0 matches no element, as the root
        // already has depth 1.
        if (x_.Depth() == header_rows) header_rows = 0;
        if (x_.Depth() == header_columns) header_columns = 0;
        continue;
      }
      if (x_.Current() != XmlPull::kStartElement) continue;
      if (x_.Is("table-column")) {
        Column(header_columns != 0);
      } else if (x_.Is("table-row")) {
        Row(header_rows != 0);
      } else if (x_.Is("table-header-rows")) {
        header_rows = x_.Depth();
      } else if (x_.Is("table-header-columns")) {
        header_columns = x_.Depth();
      } else if (x_.Is("table-columns") || x_.Is("table-column-group") || x_.Is("table-rows") ||
                 x_.Is("table-row-group")) {
        // Their columns and rows come next.
      } else {
        if (const QString what = OdsTableElement(x_); !what.isEmpty()) {
          // An empty list of names, as the spreadsheet program writes one, holds nothing.
          const bool empty_names = x_.Is("named-expressions") && !HasChildElements(x_);
          if (!empty_names) book_.Unheld(what);
        }
        // HasChildElements may have read up to the end tag already. A Skip from there could
        // swallow what follows, so it runs only while the start tag is current.
        if (x_.Current() == XmlPull::kStartElement) x_.Skip();
      }
    }
  }

 private:
  static constexpr int64_t kNoRepeat = 1;

  int64_t Repeat(const char* name) const {
    // A missing, unreadable or zero count means once. The cap of 2^40 keeps sums in 64 bits far
    // from overflow; the callers then bound the result by the sheet.
    return std::max<int64_t>(Count(x_.Attr(name, true), int64_t{1} << 40).value_or(kNoRepeat), 1);
  }

  void Column(bool title) {
    const int64_t repeat = Repeat("number-columns-repeated");
    const QString width_style = x_.AttrText("style-name", true);
    const int32_t format = styles_.Format(x_.AttrText("default-cell-style-name", true), book_);
    const QByteArrayView visibility = x_.Attr("visibility", true).value_or(QByteArrayView("visible"));
    if (visibility != QByteArrayView("visible")) book_.Unheld(UnheldHidden());
    if (title) {
      // Only the first title column is kept: with columns 2 and 3 as titles, title_column is 2 and
      // the note covers the rest.
      if (title_columns_ == 0 && column_ < kSheetColumns) sheet_.layout.title_column = static_cast<int>(column_ + 1);
      title_columns_ += repeat;
      if (title_columns_ > 1) book_.Unheld(UnheldTitleRanges());
    }
    const auto width = styles_.column_widths.find(width_style);
    const int64_t first = column_ + 1;
    // A last column may repeat up to the width of the format: with 4 columns read, 16384 repeats
    // fill 5 to 256. Once the sheet is full, first is 257 and the loop below does nothing.
    column_ = BoundedSum(column_, repeat, kSheetColumns);
    if (width == styles_.column_widths.end() && format < 0) return;
    if (static_cast<int64_t>(sheet_.columns.size()) < column_) sheet_.columns.resize(static_cast<size_t>(column_));
    for (int64_t c = first; c <= column_; ++c) {
      SheetColumn& column = sheet_.columns[static_cast<size_t>(c - 1)];
      if (width != styles_.column_widths.end()) {
        column.width_mm = width->second;
        // The same 1.96 mm per character as in XlsxSheetReader::Columns, so 19.6 mm are 10
        // characters.
        column.width_chars = width->second / 1.96;
      }
      if (format >= 0) column.format = book_.formats[static_cast<size_t>(format)];
    }
  }

  void Row(bool title) {
    const int64_t repeat = Repeat("number-rows-repeated");
    const QString style = x_.AttrText("style-name", true);
    const QByteArrayView visibility = x_.Attr("visibility", true).value_or(QByteArrayView("visible"));
    if (visibility != QByteArrayView("visible")) book_.Unheld(UnheldHidden());
    if (styles_.row_heights.count(style) != 0) book_.Unheld(UnheldRowHeights());
    const int64_t first_row = row_ + 1;
    if (title) {
      if (title_rows_ == 0 && row_ < kSheetRows) sheet_.layout.title_row = static_cast<int>(first_row);
      title_rows_ += repeat;
      if (title_rows_ > 1) book_.Unheld(UnheldTitleRanges());
    }
    // The cells of one copy of the row.
    const size_t first_cell = sheet_.cells.size();
    int64_t column = 0;
    int64_t cells = 0, chars = 0;  // of one copy
    const int depth = x_.Depth();
    while (x_.NextIn(depth)) {
      if (x_.Current() != XmlPull::kStartElement) continue;
      if (!x_.Is("table-cell") && !x_.Is("covered-table-cell")) {
        book_.Unheld(UnheldOther());
        x_.Skip();
        continue;
      }
      if (x_.Is("covered-table-cell")) book_.Unheld(UnheldMerged());
      // Read here, because Cell moves the reader off the start tag with its attributes.
      const int64_t times = Repeat("number-columns-repeated");
      const int64_t first_column = column + 1;
      // The position moves on even for a cell that is not stored, or later cells would slip to the
      // left. The cap is one past the sheet, which marks a block that does not fit.
      column = BoundedSum(column, times, kSheetColumns + 1);
      LoadedCell cell;
      QString text;
      if (!Cell(cell, text)) continue;
      if (column > kSheetColumns || first_row > kSheetRows) {
        if (cell.kind != SheetCell::kEmpty) Oversized(sheet_.name);
        // Formats of empty cells beyond the sheet: left out.
        book_.Unheld(UnheldOutside());
        continue;
      }
      cell.column = static_cast<int32_t>(first_column);
      // Within the sheet, times is at most 256, as column would otherwise have passed the last
      // one. The cast therefore loses nothing.
      cell.columns = static_cast<int32_t>(times);
      if (cell.kind == SheetCell::kText || cell.kind == SheetCell::kFormula) {
        // Every cell of the block has the text: counted as often.
        chars += text.size() * times;
        cell.text = book_.strings.Add(text);
      }
      cells += times;
      sheet_.cells.push_back(cell);
      // One copy of the row alone must fit: repeated, it is counted below.
      budget_.Cells(times);
      budget_.Chars(text.size() * times);
    }
    // A row without stored cells skips all this, so empty rows repeated far beyond the sheet do no
    // harm.
    if (sheet_.cells.size() > first_cell) {
      // Rows with cells beyond the sheet, or too many copies, are refused before any is counted.
      if (repeat > kSheetRows - row_) Oversized(sheet_.name);
      // The first copy is already charged, hence repeat - 1: 3 cells in a row repeated 10 times
      // are 3 + 27 = 30. The test above must come first, as it bounds repeat for both products.
      budget_.Cells(cells * (repeat - 1));  // at most 256 cells a row times 2^20 rows: no overflow
      budget_.Chars(chars * (repeat - 1));  // at most 2^28 characters a row times 2^20
      for (size_t i = first_cell; i < sheet_.cells.size(); ++i) {
        // Each block now reaches down over all copies: a cell repeated 4 times in a row repeated
        // 10 times is one entry of 4 by 10.
        sheet_.cells[i].row = static_cast<int32_t>(first_row);
        sheet_.cells[i].rows = static_cast<int32_t>(repeat);
      }
    }
    // A repeated row gets one break, above its first copy. Row 1 starts a page anyway and gets
    // none.
    if (styles_.row_breaks.count(style) != 0 && first_row > 1 && first_row <= kSheetRows)
      sheet_.layout.page_breaks.push_back(static_cast<int>(first_row));
    // Held one past the sheet, so the test first_row > kSheetRows still works for rows that
    // follow.
    row_ = BoundedSum(row_, repeat, kSheetRows + 1);
  }

  // Reads a cell; false for one without value, formula or format of its own.
  bool Cell(LoadedCell& cell, QString& text) {
    QString formula = x_.AttrText("formula", true);
    // A low cap is enough, since only a span of more than one matters.
    const int64_t span_columns = Count(x_.Attr("number-columns-spanned", true), 2).value_or(1);
    const int64_t span_rows = Count(x_.Attr("number-rows-spanned", true), 2).value_or(1);
    if (span_columns > 1 || span_rows > 1) book_.Unheld(UnheldMerged());
    cell.format = styles_.Format(x_.AttrText("style-name", true), book_);
    if (x_.Attr("content-validation-name", true)) book_.Unheld(UnheldValidation());
    const QByteArrayView type = x_.Attr("value-type", true).value_or(QByteArrayView());
    bool has_value = false;
    double number = 0;
    if (type == QByteArrayView("float") || type == QByteArrayView("percentage") || type == QByteArrayView("currency")) {
      // These types promise a number, so a missing or unreadable one means damage and not an empty
      // cell.
      const std::optional<double> value = Number(x_.Attr("value", true).value_or(QByteArrayView()));
      if (!value)
        Damaged(SafeFormat(QStringLiteral("Die Zelle in Zeile %d enthält keine gültige Zahl."), {int64_t{row_ + 1}}));
      number = *value;
      has_value = true;
    } else if (type == QByteArrayView("boolean")) {
      number = IsTrue(x_.Attr("boolean-value", true)) ? 1.0 : 0.0;
      has_value = true;
    }
    // The paragraphs: the text of a text cell, and of a date or time as the file shows it.
    QString shown;
    bool any_paragraph = false;
    const int depth = x_.Depth();
    while (x_.NextIn(depth)) {
      if (x_.Current() != XmlPull::kStartElement) continue;
      if (x_.Is("p") || x_.Is("h")) {
        // Paragraphs of a cell are joined by line breaks, with none before the first.
        if (any_paragraph) shown += u'\n';
        any_paragraph = true;
        Paragraph(shown);
      } else if (x_.Is("annotation")) {
        book_.Unheld(UnheldComments());
        x_.Skip();
      } else {
        book_.Unheld(x_.Name().startsWith("detective") ? UnheldOther() : UnheldObjects());
        x_.Skip();
      }
    }
    if (!formula.isEmpty()) {
      // The prefix names the formula language: "of:=SUM([.A1:.A3])" becomes "SUM([.A1:.A3])". A
      // colon behind the equals sign belongs to a range and stays.
      const qsizetype colon = formula.indexOf(u':');
      if (colon > 0 && colon < formula.indexOf(u'=')) formula = formula.mid(colon + 1);  // "of:=..."
      if (formula.startsWith(u'=')) formula = formula.mid(1);
      if (formula.size() > kMaxCellChars) CellTooLong();
      cell.kind = SheetCell::kFormula;
      text = formula;
    } else if (has_value) {
      cell.kind = SheetCell::kNumber;
      cell.number = number;
    } else if (!type.isEmpty()) {
      // Strings, dates and times come here. A cell without a value type stays empty, even if it
      // has paragraphs.
      cell.kind = SheetCell::kText;
      text = shown;
    }
    return cell.kind != SheetCell::kEmpty || cell.format >= 0;
  }

  // Appends a paragraph's text: blanks, tabs and line breaks of the format as characters; the text of
  // spans and links, which the workbook keeps without their formats and targets.
  void Paragraph(QString& out) {
    const int depth = x_.Depth();
    while (x_.NextIn(depth)) {
      if (x_.Current() == XmlPull::kText) {
        out += Utf8(x_.Text());
      } else if (x_.Current() == XmlPull::kStartElement) {
        if (x_.Is("s")) {
          // The length is tested before the blanks are made, so a huge count costs no memory.
          // Capping it one above the limit is enough to fail that test.
          const int64_t blanks = Count(x_.Attr("c", true), kMaxCellChars + 1).value_or(1);
          if (blanks > kMaxCellChars - out.size()) CellTooLong();
          out += QString(blanks, u' ');
        } else if (x_.Is("tab")) {
          out += u'\t';
        } else if (x_.Is("line-break")) {
          out += u'\n';
        } else if (x_.Is("annotation") || x_.Is("note")) {
          book_.Unheld(UnheldComments());
          x_.Skip();
        } else if (x_.Is("span")) {
          // The loop goes on into the span, so its text is kept and only a named style is noted.
          if (x_.Attr("style-name", true)) book_.Unheld(UnheldRichText());
        } else if (x_.Is("a")) {
          book_.Unheld(UnheldLinks());
        } else if (x_.Name().startsWith("soft-page-break") || x_.Is("bookmark") || x_.Is("bookmark-start") ||
                   x_.Is("bookmark-end")) {
          // marks without text
        } else {
          book_.Unheld(UnheldOther());  // fields and the like: their text is kept
        }
      }
      // `out` also holds the paragraphs before this one, so the limit applies to the whole cell.
      if (out.size() > kMaxCellChars) CellTooLong();
    }
  }

  XmlPull& x_;
  OdsStyles& styles_;
  LoadedBook& book_;
  LoadedSheet& sheet_;
  Budget& budget_;
  int64_t column_ = 0;  // columns read, at most the sheet's
  int64_t row_ = 0;     // rows read, at most the sheet's + 1
  // Title columns and rows met so far, repeats included. 0 means that the first, the one the
  // layout keeps, is still to come.
  int64_t title_columns_ = 0, title_rows_ = 0;
};

// What the spreadsheet holds beside its tables; "" for what needs not be kept.
QString OdsBodyElement(const XmlPull& x) {
  if (x.Is("named-expressions")) return UnheldNames();
  if (x.Is("database-ranges")) return UnheldFilter();
  if (x.Is("data-pilot-tables")) return UnheldPivot();
  if (x.Is("content-validations")) return UnheldValidation();
  if (x.Is("dde-links")) return UnheldExternal();
  if (x.Is("calculation-settings") || x.Is("forms") || x.Name().endsWith("-decls") || x.Is("tracked-changes"))
    return {};
  return UnheldOther();
}

// settings.xml: per table its frozen panes and current cell.
void ReadOdsSettings(XmlPull& x, std::vector<LoadedSheet>& sheets) {
  struct View {
    std::optional<int64_t> cursor_x, cursor_y, split_x, split_y;
    bool frozen_x = false, frozen_y = false;
  };
  std::map<QString, View> views;
  int tables = 0;  // the depth of the list of tables; 0 outside
  int table = 0;   // the depth of a table's entry; 0 outside
  QString name;
  while (x.Next() != XmlPull::kEndOfPart) {
    if (x.Current() == XmlPull::kEndElement) {
      if (x.Depth() == table) table = 0;
      if (x.Depth() == tables) tables = -1;  // only the first view's tables
      continue;
    }
    if (x.Current() != XmlPull::kStartElement) continue;
    if (tables == 0 && x.Is("config-item-map-named") && x.Attr("name", true) == QByteArrayView("Tables")) {
      tables = x.Depth();
    } else if (tables > 0 && table == 0 && x.Depth() == tables + 1 && x.Is("config-item-map-entry")) {
      table = x.Depth();
      name = x.AttrText("name", true);
      // -1 fits neither the test for an entry nor the one for an item, so from here on further
      // tables are passed over without an error.
      if (views.size() >= static_cast<size_t>(MemorySheetDriver::kMaxSheets)) table = -1;
    } else if (table > 0 && x.Depth() == table + 1 && x.Is("config-item")) {
      const QByteArray item = x.Attr("name", true).value_or(QByteArrayView()).toByteArray();
      // A negative or unreadable number gives nullopt, and the view then leaves that setting out.
      const std::optional<int64_t> value = Count(ElementText(x, kMaxSmallText), kSheetRows + 1);
      View& view = views[name];
      if (item == "CursorPositionX") view.cursor_x = value;
      if (item == "CursorPositionY") view.cursor_y = value;
      // Mode 2 means frozen, and the position is then a count of columns. In any other mode the
      // position is not used.
      if (item == "HorizontalSplitMode") view.frozen_x = value == 2;
      if (item == "VerticalSplitMode") view.frozen_y = value == 2;
      if (item == "HorizontalSplitPosition") view.split_x = value;
      if (item == "VerticalSplitPosition") view.split_y = value;
    }
  }
  // Views and sheets meet by name. A sheet without settings keeps the layout it has.
  for (LoadedSheet& sheet : sheets) {
    const auto found = views.find(sheet.name);
    if (found == views.end()) continue;
    const View& view = found->second;
    SheetLayout& layout = sheet.layout;
    if (view.frozen_x && view.split_x)
      layout.freeze_column = static_cast<int>(std::min(*view.split_x, kSheetColumns - 1));
    if (view.frozen_y && view.split_y) layout.freeze_row = static_cast<int>(std::min(*view.split_y, kSheetRows - 1));
    // The cursor the drivers write for a sheet without a current cell is the first scrolling one.
    if (view.cursor_x && view.cursor_y && *view.cursor_x < kSheetColumns && *view.cursor_y < kSheetRows &&
        !(*view.cursor_x == layout.freeze_column && *view.cursor_y == layout.freeze_row)) {
      // The file counts from 0 and the layout from 1: X 2 and Y 4 give column 3 and row 5.
      layout.select_column = static_cast<int>(*view.cursor_x + 1);
      layout.select_row = static_cast<int>(*view.cursor_y + 1);
    }
  }
}

}  // namespace sheet_file_reader

using namespace sheet_file_reader;  // NOLINT(google-build-using-namespace): this file's own helpers

// ---- ZipInput ----

// An entry being unpacked: its bytes counted against its size and the archive's budget.
class ZipInput::Entry {
 public:
  // Takes over `file`, which the destructor closes. `size` is the length stated in the archive's
  // directory.
  Entry(ZipInput& zip, zip_file_t* file, qint64 size, QString name)
      : zip_(zip), file_(file), size_(size), name_(std::move(name)) {}
  ~Entry() { zip_fclose(file_); }
  // A copy would close the same file twice.
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

  qsizetype Read(char* buffer, qsizetype size) {
    // One byte more than the directory says tells an entry longer than declared.
    const qint64 want = std::min<qint64>(size, size_ - got_ + 1);
    const zip_int64_t n = want > 0 ? zip_fread(file_, buffer, static_cast<zip_uint64_t>(want)) : 0;
    if (n < 0) Damaged(SafeFormat(QStringLiteral("%s kann nicht entpackt werden."), {name_}));
    got_ += n;
    // The extra byte reveals an entry that is too long, an early end one that is too short. Open
    // tests only the stated size, so its limits hold for the real data through this check.
    if (got_ > size_ || (n == 0 && got_ < size_))
      Damaged(SafeFormat(QStringLiteral("%s kann nicht entpackt werden."), {name_}));
    zip_.unpacked_ += n;
    return static_cast<qsizetype>(n);
  }

 private:
  ZipInput& zip_;
  zip_file_t* file_;
  const qint64 size_;
  const QString name_;
  qint64 got_ = 0;
};

ZipInput::ZipInput(const QString& file) {
  int error = 0;
  // ZIP_CHECKCONS makes libzip check the archive's structure more strictly and fail on
  // contradictions; ZIP_RDONLY rules out changes to the file.
  zip_ = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (zip_ == nullptr)
    throw Exception(error == ZIP_ER_NOZIP || error == ZIP_ER_INCONS
                        ? QStringLiteral("Die Datei ist keine Arbeitsmappe (kein Zip-Archiv) oder ist beschädigt.")
                        : QStringLiteral("Die Datei kann nicht gelesen werden."));
}

ZipInput::~ZipInput() {
  // Closes the archive without writing. Readers made by Xml still refer to this object, so they
  // must not be used after it; declare the ZipInput before them.
  if (zip_ != nullptr) zip_discard(zip_);
}

// Finds an entry and tests it before a byte is unpacked. Returns its index, or -1 when there is no
// entry of that name; only this case is left to the caller, the others throw.
qint64 ZipInput::Open(const QString& name, qint64 max_bytes, qint64& size) {
  const QByteArray key = name.toUtf8();
  const zip_int64_t index = zip_name_locate(zip_, key.constData(), 0);
  if (index < 0) return -1;
  // An entry can be opened once per ZipInput, so many references to one part cannot multiply the
  // work of unpacking.
  if (opened_.contains(name)) Damaged(SafeFormat(QStringLiteral("%s wird mehrfach gelesen."), {name}));
  opened_.insert(name);
  zip_stat_t st;
  zip_stat_init(&st);
  // Without a stated size the limits here and the count in Entry would have nothing to go by.
  if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0)
    Damaged(SafeFormat(QStringLiteral("%s kann nicht gelesen werden."), {name}));
  // Compared as unsigned, since the stated size may exceed the signed range; the cast below is
  // sound only after this test.
  if (st.size > static_cast<zip_uint64_t>(max_bytes))
    throw Exception(SafeFormat(QStringLiteral("%s ist entpackt größer als %d MB."), {name, int64_t{max_bytes >> 20}}));
  size = static_cast<qint64>(st.size);
  // unpacked_ counts the bytes really read so far, and the stated size of the new entry must fit
  // into what is left.
  if (size > kMaxTotalBytes - unpacked_)
    throw Exception(SafeFormat(QStringLiteral("Die Teile der Arbeitsmappe sind entpackt zusammen größer als %d MB."),
                               {int64_t{kMaxTotalBytes >> 20}}));
  return index;
}

std::unique_ptr<XmlPull> ZipInput::Xml(const QString& name) {
  qint64 size = 0;
  const qint64 index = Open(name, kMaxEntryBytes, size);
  if (index < 0) return nullptr;
  zip_file_t* file = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) Damaged(SafeFormat(QStringLiteral("%s kann nicht entpackt werden."), {name}));
  // An Entry cannot be copied, but a function object can; the shared pointer allows this and
  // closes the entry together with the last copy.
  const auto entry = std::make_shared<Entry>(*this, file, size, name);
  return std::make_unique<XmlPull>([entry](char* buffer, qsizetype count) { return entry->Read(buffer, count); }, name);
}

std::optional<QByteArray> ZipInput::Read(const QString& name, qint64 max_bytes) {
  qint64 size = 0;
  const qint64 index = Open(name, max_bytes, size);
  if (index < 0) return std::nullopt;
  zip_file_t* file = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) Damaged(SafeFormat(QStringLiteral("%s kann nicht entpackt werden."), {name}));
  Entry entry(*this, file, size, name);
  // One byte more than stated, so the room offered to Entry::Read does not run out and its last
  // call can see the end or a surplus byte.
  QByteArray data(static_cast<qsizetype>(size) + 1, Qt::Uninitialized);
  qsizetype got = 0;
  while (qsizetype n = entry.Read(data.data() + got, data.size() - got)) got += n;
  data.truncate(got);
  return data;
}

bool ZipInput::HasEntryUnder(const QString& prefix) const {
  const QByteArray want = prefix.toUtf8();
  const zip_int64_t count = zip_get_num_entries(zip_, 0);
  // Goes through the directory only: nothing is unpacked, and no entry counts as opened.
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(i), 0);
    if (name != nullptr && QByteArrayView(name).startsWith(want)) return true;
  }
  return false;
}

// ---- The books ----

void ReadXlsxBook(const QString& file, LoadedBook& book) {
  ZipInput zip(file);
  const Relations package = ReadRelations(zip, QStringLiteral("_rels/.rels"), QString());
  const Relation* document = package.OfType("officeDocument");
  // The relationships of the package name the workbook part; its usual path is the fallback when
  // they do not.
  const QString book_path = document != nullptr ? document->path : QStringLiteral("xl/workbook.xml");
  const std::unique_ptr<XmlPull> book_xml = zip.Xml(book_path);
  if (!book_xml) throw Exception(QStringLiteral("Die Datei ist keine Excel-Arbeitsmappe (.xlsx)."));
  const XlsxWorkbook workbook = ReadXlsxWorkbook(*book_xml, book);
  const QString folder = book_path.left(book_path.lastIndexOf(u'/') + 1);
  // "xl/workbook.xml" has the folder "xl/" and its relationships in "xl/_rels/workbook.xml.rels".
  const Relations rels = ReadRelations(
      zip, folder + QStringLiteral("_rels/") + book_path.mid(folder.size()) + QStringLiteral(".rels"), folder);
  for (const Relation& r : rels.list) {
    // The relationships alone show that macros, links or pivot data exist; their parts are not
    // opened.
    if (r.type == u"vbaProject") book.Unheld(QStringLiteral("Makros"));
    if (r.type == u"externalLink") book.Unheld(UnheldExternal());
    if (r.type == u"pivotCacheDefinition") book.Unheld(UnheldPivot());
  }

  // Each sheet names a part of its own: one part for two sheets is refused before any is read.
  std::map<QString, QString> sheet_of_part;
  for (const XlsxWorkbook::Sheet& s : workbook.sheets) {
    const Relation* target = rels.Find(s.relation);
    // All sheets are tested here first, so the loop that reads them can use its target without
    // another null check.
    if (target == nullptr || target->path.isEmpty())
      Damaged(SafeFormat(QStringLiteral("Das Arbeitsblatt \"%s\" fehlt."), {s.name}));
    const auto [at, added] = sheet_of_part.emplace(target->path, s.name);
    if (!added)
      Damaged(SafeFormat(QStringLiteral("Die Arbeitsblätter \"%s\" und \"%s\" verweisen auf denselben Teil %s."),
                         {at->second, s.name, target->path}));
  }

  Budget budget;
  std::vector<bool> rich;
  // Shared strings go in before the styles and sheets are read, which may add texts of their own,
  // because cells count them from 0.
  if (const Relation* shared = rels.OfType("sharedStrings"))
    if (const std::unique_ptr<XmlPull> x = zip.Xml(shared->path)) ReadSharedStrings(*x, book, rich, budget);
  XlsxStyles styles;
  if (const Relation* style_part = rels.OfType("styles"))
    if (const std::unique_ptr<XmlPull> x = zip.Xml(style_part->path)) styles = ReadXlsxStyles(*x, book);

  for (size_t i = 0; i < workbook.sheets.size(); ++i) {
    const XlsxWorkbook::Sheet& s = workbook.sheets[i];
    const Relation* target = rels.Find(s.relation);
    // A chart sheet is left out but still uses up its position i. The print titles are found by
    // that position, so the number of loaded sheets must not be used for it.
    if (target->type != u"worksheet") {
      book.Unheld(UnheldOtherSheets());
      continue;
    }
    const std::unique_ptr<XmlPull> x = zip.Xml(target->path);
    if (!x) Damaged(SafeFormat(QStringLiteral("Das Arbeitsblatt \"%s\" fehlt (%s)."), {s.name, target->path}));
    LoadedSheet sheet;
    sheet.name = s.name;
    if (const auto titles = workbook.print_titles.find(static_cast<int64_t>(i)); titles != workbook.print_titles.end())
      ReadPrintTitles(titles->second, sheet.layout, book);
    XlsxSheetReader(*x, styles, rich, book, sheet, budget).Read();
    book.sheets.push_back(std::move(sheet));
  }
}

void ReadOdsBook(const QString& file, LoadedBook& book) {
  ZipInput zip(file);
  // A missing mimetype entry is accepted and only a different one refused; the root element of
  // content.xml is tested later in any case.
  if (const std::optional<QByteArray> mime = zip.Read(QStringLiteral("mimetype"), 1024);
      mime && mime->trimmed() != kOdsMimeType)
    throw Exception(QStringLiteral("Die Datei ist keine OpenDocument-Tabelle (.ods)."));
  // Pictures and embedded objects are stored as entries of their own, so their names are enough
  // for the note.
  if (zip.HasEntryUnder(QStringLiteral("Pictures/")) || zip.HasEntryUnder(QStringLiteral("Object ")) ||
      zip.HasEntryUnder(QStringLiteral("ObjectReplacements/")))
    book.Unheld(UnheldObjects());

  OdsStyles styles;
  // styles.xml goes first, then the automatic styles of content.xml go into the same maps. The
  // tables follow and find the styles of both.
  if (const std::unique_ptr<XmlPull> x = zip.Xml(QStringLiteral("styles.xml"))) ReadOdsStylesPart(*x, styles, book);

  const std::unique_ptr<XmlPull> content = zip.Xml(QStringLiteral("content.xml"));
  if (!content) throw Exception(QStringLiteral("Die Datei ist keine OpenDocument-Tabelle (.ods)."));
  XmlPull& x = *content;
  Budget budget;
  // A text document has the same root element, so only the spreadsheet element proves the kind;
  // without it the file is refused after the loop.
  bool spreadsheet = false;
  while (x.Next() != XmlPull::kEndOfPart) {
    if (x.Current() != XmlPull::kStartElement) continue;
    if (x.Depth() == 1 && !x.Is("document-content"))
      throw Exception(QStringLiteral("Die Datei ist keine OpenDocument-Tabelle (.ods)."));
    if (x.Depth() == 2 && x.Is("automatic-styles")) {
      ReadOdsStyleList(x, styles, book);
    } else if (x.Depth() == 3 && x.Is("spreadsheet")) {
      spreadsheet = true;
      const int depth = x.Depth();
      while (x.NextIn(depth)) {
        if (x.Current() != XmlPull::kStartElement) continue;
        if (!x.Is("table")) {
          // HasChildElements reads the element to its end, so this branch needs no Skip, unlike
          // the other.
          if (const QString what = OdsBodyElement(x); !what.isEmpty()) {
            // Empty lists, as the spreadsheet program writes them, hold nothing.
            if (HasChildElements(x)) book.Unheld(what);
          } else {
            x.Skip();
          }
          continue;
        }
        CheckSheetCount(book.sheets.size());
        LoadedSheet sheet;
        sheet.name = x.AttrText("name", true);
        if (IsTrue(x.Attr("protected", true))) book.Unheld(UnheldProtection());
        if (x.Attr("print-ranges", true)) book.Unheld(UnheldNames());
        const QString table_style = x.AttrText("style-name", true);
        if (styles.hidden_tables.count(table_style) != 0) book.Unheld(UnheldHidden());
        // The way to a header leads from the table's style to its page style and on to the texts
        // stored there. If a link is missing, header and footer stay empty.
        if (const auto page = styles.table_pages.find(table_style); page != styles.table_pages.end()) {
          if (const auto hf = styles.pages.find(page->second); hf != styles.pages.end()) {
            sheet.header = hf->second.header;
            sheet.footer = hf->second.footer;
            for (const QString& what : hf->second.unheld) book.Unheld(what);
          }
        }
        OdsTableReader(x, styles, book, sheet, budget).Read();
        SortBreaks(sheet.layout.page_breaks);
        book.sheets.push_back(std::move(sheet));
      }
    }
  }
  if (!spreadsheet) throw Exception(QStringLiteral("Die Datei ist keine OpenDocument-Tabelle (.ods)."));
  // Comes last, as the settings are laid over the sheets already loaded; they are optional.
  if (const std::unique_ptr<XmlPull> settings = zip.Xml(QStringLiteral("settings.xml")))
    ReadOdsSettings(*settings, book.sheets);
}

}  // namespace output::internal
