/*
 * Keeps a workbook in memory and writes it to a file when it is shown. Cell, RowRef and Column
 * create the places they are asked for, SetValue and Apply fill them, and EffectiveStyle combines
 * the formats of column, row and cell. Rows above the newest one may be declared final and written
 * early; a change to them goes through BreakFinalRows, which takes that back. Cell texts are
 * pointers into FTextBlocks and FSharedTexts, so these must live as long as the sheets. OpenFile
 * replaces the workbook by one read from a file; SetVisible chooses the target, writes it and has
 * it opened.
 */
#include "output/internal/MemorySheet.h"

#include <algorithm>
#include <cmath>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"
#include "foundation/Utils.FileTools.h"
#include "foundation/Utils.StrFct.h"

namespace {

// One setting for the whole process, created at its first use.
QString& ExportFolderSetting() {
  static QString folder;
  return folder;
}

bool IsNumberType(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    // A truth value counts as a number too: SetValue stores true as 1.0.
    case QMetaType::Bool:
      return true;
    default:
      return false;
  }
}

QString TextCannotWrite(const QString& file, const QString& reason) {
  return SafeFormat(QStringLiteral("Die Datei \"%s\" konnte nicht geschrieben werden!\r\n%s"), {file, reason});
}

QString TextCannotOpen(const QString& file, const QString& reason) {
  return SafeFormat(QStringLiteral("Die Datei \"%s\" kann nicht geöffnet werden!\r\n%s"), {file, reason});
}

}  // namespace

// A folder that was set wins; otherwise a path below the user's data folder is built. Nothing is
// created here: SetVisible makes the folder before it writes.
QString SpreadSheetExportFolder() {
  if (!ExportFolderSetting().isEmpty()) return ExportFolderSetting();
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
  return base + QStringLiteral("/Ruzodadarizadid/Export");
}

// An empty folder brings the default back, since an empty setting counts as none.
void SetSpreadSheetExportFolder(const QString& folder) { ExportFolderSetting() = folder; }

namespace output::internal {

// Copies what `over` sets and keeps the rest. Unset means an empty optional, a negative mask, font
// or color, or a font size of 0. A cell that says "not bold" (false) therefore overrides a bold
// row, while a cell that says nothing does not.
void SheetFormat::Overlay(const SheetFormat& over) {
  if (over.bold) bold = over.bold;
  if (over.italic) italic = over.italic;
  if (over.underline) underline = over.underline;
  if (over.strike_out) strike_out = over.strike_out;
  if (over.wrap) wrap = over.wrap;
  if (over.top) top = over.top;
  if (over.align) align = over.align;
  if (over.mask >= 0) mask = over.mask;
  if (over.font >= 0) font = over.font;
  if (over.color >= 0) color = over.color;
  if (over.font_size > 0) font_size = over.font_size;
}

// The flags take the bits below 8, align starts at bit 8 and underline at bit 16, so that they do
// not overlap. Styles that compare equal have to hash alike: a field that equality ignores must
// not enter here.
size_t qHash(const CellStyle& s, size_t seed) {
  const uint32_t bits = (s.bold ? 1u : 0u) | (s.italic ? 2u : 0u) | (s.strike_out ? 8u : 0u) | (s.wrap ? 16u : 0u) |
                        (s.top ? 32u : 0u) | (s.has_align ? 64u : 0u) | (static_cast<uint32_t>(s.align) << 8) |
                        (static_cast<uint32_t>(s.underline) << 16);
  return ::qHash(s.mask, seed) ^ ::qHash(bits, seed) ^ ::qHash(s.font, seed) ^
         ::qHash((static_cast<uint64_t>(static_cast<uint32_t>(s.color)) << 16) ^ static_cast<uint64_t>(s.font_size),
                 seed);
}

// Turns a title into a file name without folder and extension: "a/b" gives "a_b", and "../x"
// becomes ".._x" and then "_x". A text of which nothing remains gives "Export".
QString SafeFileBaseName(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
        c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
      out += u'_';
    else
      out += c;
  }
  // A leading dot would hide the file on Unix, and "." and ".." name folders.
  qsizetype start = 0;
  while (start < out.size() && (out[start] == u'.' || out[start].isSpace())) ++start;
  out = out.mid(start);
  // The whole text, up to what file systems take in a name (255 bytes) with room for " (99)" and the
  // extension: a character that would pass 200 bytes of UTF-8 ends it.
  constexpr qsizetype kMaxBytes = 200;
  qsizetype bytes = 0;
  for (qsizetype i = 0; i < out.size(); ++i) {
    const char32_t c = out[i].unicode();
    // A surrogate pair is one character of 4 bytes, kept or dropped as a whole. With 199 bytes
    // counted, a 2-byte character would make 201 and is cut off, while a 1-byte one still fits.
    const bool pair = out[i].isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate();
    const qsizetype n = pair ? 4 : (c < 0x80 ? 1 : (c < 0x800 ? 2 : 3));
    if (bytes + n > kMaxBytes) {
      out.truncate(i);
      break;
    }
    bytes += n;
    if (pair) ++i;
  }
  // The cut can leave a space at the end, so trimming comes after it.
  out = out.trimmed();
  return out.isEmpty() ? QStringLiteral("Export") : out;
}

// The chunk table gets its full length at once and is not resized, so rows keep their address
// while the store grows. kMaxRows has to be a multiple of the chunk size, or the last rows would
// have no chunk.
RowStore::RowStore() : chunks_(kMaxRows >> kChunkBits) {}

void RowStore::Grow(size_t size) {
  size = std::min(size, kMaxRows);
  // The end is rounded up to whole chunks. If a chunk held 4 rows, growing from 5 to 9 would visit
  // chunk 1, which exists and stays, and chunk 2, since (9 + 3) >> 2 is 3.
  for (size_t chunk = size_ >> kChunkBits; chunk < ((size + kChunkMask) >> kChunkBits); ++chunk)
    if (!chunks_[chunk]) chunks_[chunk] = std::make_unique<SheetRow[]>(kChunkMask + 1);
  // A smaller size changes nothing; only Clear takes rows away.
  size_ = std::max(size_, size);
}

void RowStore::Clear() {
  // Frees the chunks but leaves the table at its length, because Grow indexes it without a check.
  for (std::unique_ptr<SheetRow[]>& chunk : chunks_) chunk.reset();
  size_ = 0;
}

// The larger of the formatted columns and the longest row. It walks through all rows, so its cost
// grows with the sheet.
int MemorySheet::ColumnCount() const {
  size_t count = columns.size();
  for (size_t r = 0; r < rows.size(); ++r) count = std::max(count, rows[r].cells.size());
  return static_cast<int>(count);
}

// Joins the sections with their codes and leaves out empty ones: left "A" and right "B" give
// "&LA&RB".
QString HeaderFooter::Codes() const {
  QString out;
  if (!left.isEmpty()) out += QStringLiteral("&L") + left;
  if (!center.isEmpty()) out += QStringLiteral("&C") + center;
  if (!right.isEmpty()) out += QStringLiteral("&R") + right;
  return out;
}

// A character outside the basic plane takes two UTF-16 units; leaving out the low surrogates
// counts such a pair once. One letter and one such character are 3 units and 2 characters.
qsizetype CharacterCount(QStringView text) {
  return text.size() - std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isLowSurrogate(); });
}

// Appends the text to one common buffer and returns its position in spans_. Equal texts are not
// merged, unlike in LoadedBook::Text.
int32_t TextTable::Add(QStringView text) {
  spans_.emplace_back(static_cast<uint32_t>(data_.size()), static_cast<uint32_t>(text.size()));
  data_.append(text);
  return static_cast<int32_t>(spans_.size() - 1);
}

// An index outside the table, such as -1, gives an empty view. The view points into data_ and
// holds until the next Add, which can move the buffer.
QStringView TextTable::At(int32_t index) const {
  if (index < 0 || index >= Count()) return {};
  const auto& [offset, size] = spans_[static_cast<size_t>(index)];
  return QStringView(data_).mid(offset, size);
}

// Equal texts get the same number, which is also their position in `texts`; list and lookup table
// have to grow together.
int32_t LoadedBook::Text(const QString& text) {
  // A file may name tens of thousands of formats and fonts: looked up, not searched.
  const auto found = text_numbers_.constFind(text);
  if (found != text_numbers_.cend()) return *found;
  const auto number = static_cast<int32_t>(texts.size());
  texts.append(text);
  text_numbers_.insert(text, number);
  return number;
}

// A driver has one sheet from the start, so there is something to work on before NewWorkBook or
// OpenFile is called.
MemorySheetDriver::MemorySheetDriver(const TSpreadSheetDriverClass& cls, TSpreadSheet* parent, QString extension)
    : TSpreadSheetDriver(cls, parent), FExtension(std::move(extension)) {
  FSheets.push_back(std::make_unique<MemorySheet>());
  FSheets.back()->name = QStringLiteral("Tabelle1");
}

MemorySheetDriver::~MemorySheetDriver() = default;

void MemorySheetDriver::SetActive(bool value) {
  FLastErrors.clear();
  FActive = value;
}

// Takes back the rows declared final and turns early writing off until ResetWorkBook. When no row
// is final it returns without touching FFinalRowsOff, so a caller that must rule out early writing
// sets the flag itself.
void MemorySheetDriver::BreakFinalRows() {
  if (FFinalRows == 0) return;
  FFinalRows = 0;
  FFinalRowsOff = true;
  DropEarlyRows();
}

// Returns the 1-based column and adds columns up to it. The reference holds until a higher column
// is added, which can move the vector.
SheetColumn& MemorySheetDriver::Column(int column) {
  if (column < 1 || column > kMaxColumns)
    throw Exception(SafeFormat(QStringLiteral("Die Spalte %d liegt außerhalb der Tabelle!"), {int64_t{column}}));
  BreakFinalRows();  // every caller changes the column
  std::vector<SheetColumn>& columns = CurrentRef().columns;
  if (static_cast<size_t>(column) > columns.size()) columns.resize(static_cast<size_t>(column));
  return columns[static_cast<size_t>(column - 1)];
}

// Returns the 1-based row and adds rows up to it. Filling rows from top to bottom is what keeps
// early writing going: with 5 rows present, touching row 8 makes rows 1 to 7 final, the skipped
// ones included, and touching row 6 after that takes them back.
SheetRow& MemorySheetDriver::RowRef(int row) {
  if (row < 1 || row > kMaxRows)
    throw Exception(SafeFormat(QStringLiteral("Die Zeile %d liegt außerhalb der Tabelle!"), {int64_t{row}}));
  RowStore& rows = CurrentRef().rows;
  if (row <= FFinalRows) {
    BreakFinalRows();
  } else if (static_cast<size_t>(row) > rows.size()) {
    const int before = static_cast<int>(rows.size());
    rows.Grow(static_cast<size_t>(row));
    // The first touch of a row beyond all before finishes the rows above it.
    if (!FFinalRowsOff && before > 0) {
      FFinalRows = row - 1;
      // RowsFinal may decline; then no row counts as final, and later rows of this workbook are
      // not offered to it again.
      if (!RowsFinal(FFinalRows)) {
        FFinalRows = 0;
        FFinalRowsOff = true;
      }
    }
  }
  return rows[static_cast<size_t>(row - 1)];
}

// Returns the cell and creates its row and the cells to its left. The reference holds until that
// row gets longer, since its cells can move then. Going through Column for known columns would
// call BreakFinalRows with each cell and end early writing.
SheetCell& MemorySheetDriver::Cell(int column, int row) {
  // A cell beyond the formatted columns adds columns; inside them the columns stay as they are.
  if (column < 1 || static_cast<size_t>(column) > Columns().size()) (void)Column(column);
  SheetRow& r = RowRef(row);
  if (static_cast<size_t>(column) > r.cells.size()) {
    // A row is mostly filled left to right: room for all columns at once instead of growing by halves.
    if (r.cells.empty()) r.cells.reserve(std::max(Columns().size(), static_cast<size_t>(column)));
    r.cells.resize(static_cast<size_t>(column));
  }
  return r.cells[static_cast<size_t>(column - 1)];
}

// The codes are the values of the enum itself, so 0 to 2 convert directly. For another code
// `alignment` stays untouched, and Apply turns the false into an exception.
bool MemorySheetDriver::AlignmentOfCode(int code, std::optional<TAlignment>& alignment) const {
  if (code < 0 || code > 2) return false;
  alignment = static_cast<TAlignment>(code);
  return true;
}

bool MemorySheetDriver::UnderlineOfCode(int code, Underline& underline) const {
  if (code != 0 && code != 1) return false;
  underline = code != 0 ? Underline::kSingle : Underline::kNone;
  return true;
}

namespace {

bool IsBool(const QVariant& value) { return value.typeId() == QMetaType::Bool; }

// A whole number from a number or a text of one; nullopt otherwise.
std::optional<int> WholeNumber(const QVariant& value) {
  bool ok = false;
  const double number = value.toDouble(&ok);
  // The limit of 1e9 keeps the cast inside int. 2.0 and "2" give 2; 2.5, an infinity and "abc"
  // give nothing.
  if (!ok || !std::isfinite(number) || number != std::trunc(number) || std::abs(number) > 1e9) return std::nullopt;
  return static_cast<int>(number);
}

}  // namespace

// Sets one property in the format of a column, a row or a cell. An unknown code throws before the
// format changes. Kinds not listed are ignored, pkValue among them: the setters below send values
// to SetValue instead.
void MemorySheetDriver::Apply(SheetFormat& format, TParamKind kind, const QVariant& value) {
  switch (kind) {
    // A bool is taken as it is; a number is read as a font weight, which WeightIsBold judges.
    case pkBold:
      if (IsBool(value) || !value.canConvert<double>())
        format.bold = value.toBool();
      else
        format.bold = WeightIsBold(value.toDouble());
      break;
    case pkItalic:
      format.italic = value.toBool();
      break;
    case pkUnderline: {
      // Checked before the codes, so that true means a single line without asking UnderlineOfCode.
      if (IsBool(value)) {
        format.underline = value.toBool() ? Underline::kSingle : Underline::kNone;
        break;
      }
      const std::optional<int> code = WholeNumber(value);
      Underline underline = Underline::kNone;
      if (!code || !UnderlineOfCode(*code, underline))
        throw Exception(SafeFormat(QStringLiteral("Die Unterstreichung \"%s\" kennt %s nicht."),
                                   {value.toString(), ClassInfo().GetName()}));
      format.underline = underline;
      break;
    }
    case pkStrikeThrough:
      format.strike_out = value.toBool();
      break;
    case pkFormat:
      format.mask = MaskId(value.toString());
      break;
    case pkAlign: {
      const std::optional<int> code = WholeNumber(value);
      std::optional<TAlignment> alignment;
      if (!code || !AlignmentOfCode(*code, alignment))
        throw Exception(SafeFormat(QStringLiteral("Die Ausrichtung \"%s\" kennt %s nicht."),
                                   {value.toString(), ClassInfo().GetName()}));
      format.align = alignment;
      break;
    }
    case pkFontName:
      // An empty name unsets the font, so that the one of the row or column shows again.
      format.font = value.toString().isEmpty() ? -1 : MaskId(value.toString());
      break;
    case pkFontSize:
      // 0 stands for unset, and negative sizes end there too. The upper limit is the one
      // ColumnFont uses, and it fits int16_t.
      format.font_size = static_cast<int16_t>(std::clamp(value.toInt(), 0, 409));
      break;
    default:
      break;
  }
}

QString MemorySheetDriver::DateText(const QVariant& value) {
  if (value.typeId() == QMetaType::QDate) return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
  if (value.typeId() == QMetaType::QTime) return value.toTime().toString(QStringLiteral("HH:mm:ss"));
  return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// Chooses the kind of the cell by the type of the value: null empties it, numbers and truth values
// become a double, the rest becomes text. Dates become numbers if DatesAsNumbers says so and text
// otherwise. Of the format, only a missing mask is filled in, and only for such a date number.
void MemorySheetDriver::SetValue(SheetCell& cell, const QVariant& value) {
  const int type = value.typeId();
  const bool date = type == QMetaType::QDate || type == QMetaType::QDateTime || type == QMetaType::QTime;
  if (!value.isValid() || value.isNull()) {
    cell.kind = SheetCell::kEmpty;
    SetText(cell, {});
  } else if (date && DatesAsNumbers()) {
    // Days since 1899-12-30 and the time as their fraction, with a date format unless the cell has
    // one of its own. The spreadsheet program counts a 29 February 1900 that never was: its numbers
    // of the two months before are one less, and it has none before 1900 nor after 9999.
    const QDate day = type == QMetaType::QTime   ? QDate()
                      : type == QMetaType::QDate ? value.toDate()
                                                 : value.toDateTime().date();
    const QTime time = type == QMetaType::QDate   ? QTime(0, 0)
                       : type == QMetaType::QTime ? value.toTime()
                                                  : value.toDateTime().time();
    double number = 0;
    if (day.isValid()) {
      const std::optional<TDateTime> serial = TryEncodeDate(day.year(), day.month(), day.day());
      // The bounds are 1900-01-01 (2) and 9999-12-31 (2958465).
      if (!serial || *serial < 2 || *serial > 2958465)
        throw Exception(
            SafeFormat(QStringLiteral("Das Datum \"%s\" kann nicht an Excel übergeben werden."), {DateText(value)}));
      // 1900-01-15 lies 16 days after 1899-12-30 and becomes 15; 1900-03-01 is day 61 and stays
      // 61.
      number = *serial < 61 ? *serial - 1 : *serial;
    } else if (type != QMetaType::QTime) {
      throw Exception(
          SafeFormat(QStringLiteral("Das Datum \"%s\" kann nicht an Excel übergeben werden."), {value.toString()}));
    }
    // 18:00 adds 64800000 / 86400000 = 0.75. A time without a date is just this fraction.
    if (time.isValid()) number += time.msecsSinceStartOfDay() / 86400000.0;
    cell.kind = SheetCell::kNumber;
    cell.number = number;
    SetText(cell, {});
    if (cell.format.mask < 0)
      cell.format.mask = MaskId(type == QMetaType::QDate   ? QStringLiteral("dd.mm.yyyy")
                                : type == QMetaType::QTime ? QStringLiteral("hh:mm:ss")
                                                           : QStringLiteral("dd.mm.yyyy hh:mm"));
  } else if (IsNumberType(value)) {
    cell.kind = SheetCell::kNumber;
    cell.number = value.toDouble();
    SetText(cell, {});
  } else {
    cell.kind = SheetCell::kText;
    QString text = value.toString();
    QStringView view(text);
    // A limit of 0 or less means that there is none.
    const int max = ClassInfo().MaxCellTextLength();
    if (max > 0 && view.size() > max) {
      view.truncate(max);
      // A cut between the halves of a surrogate pair would leave half a character, so the first
      // half goes too.
      if (view.back().isHighSurrogate()) view.chop(1);
    }
    if (view.size() >= kSharedTextChars && text.capacity() > 0) {
      // A long text is kept as the caller's string, shared, not copied: a copy writes as many fresh
      // pages again as the text has, and long texts make most of a sheet's bytes. Only a string
      // with a block of its own (capacity) is kept; one over raw data is copied.
      cell.text_data = view.utf16();
      cell.text_size = view.size();
      // Moving a QString hands over its buffer, also when FSharedTexts grows and moves its
      // elements, so text_data taken before the move stays valid.
      FSharedTexts.push_back(std::move(text));
      return;
    }
    SetText(cell, view);
  }
}

// Copies the text into a block the driver owns and points the cell at it. The space of a text the
// cell had before is not used again; it is freed with its block in ResetWorkBook.
void MemorySheetDriver::SetText(SheetCell& cell, QStringView text) {
  cell.text_data = nullptr;
  cell.text_size = 0;
  if (text.isEmpty()) return;
  // Blocks hold 262144 characters, and a text of more than 65536 gets its own. So less than a
  // quarter of a block is left unused when the open one cannot take the next short text.
  constexpr qsizetype kBlockChars = qsizetype{1} << 18;
  const qsizetype size = text.size();
  char16_t* target = nullptr;
  if (size > kBlockChars / 4) {
    // A long text gets a block of its own; the open block stays open for the short ones.
    FTextBlocks.push_back(std::make_unique_for_overwrite<char16_t[]>(static_cast<size_t>(size)));
    target = FTextBlocks.back().get();
  } else {
    if (FTextBlockFree < size) {
      FTextBlocks.push_back(std::make_unique_for_overwrite<char16_t[]>(static_cast<size_t>(kBlockChars)));
      FOpenTextBlock = FTextBlocks.back().get();
      FTextBlockFree = kBlockChars;
    }
    // Texts fill the block from the front: with 262000 characters free, the next one starts at
    // 262144 - 262000 = 144.
    target = FOpenTextBlock + (kBlockChars - FTextBlockFree);
    FTextBlockFree -= size;
  }
  std::copy(text.utf16(), text.utf16() + size, target);
  cell.text_data = target;
  cell.text_size = size;
}

// Returns the number of a text and adds it when it is new; masks and font names share this table.
// ResetWorkBook leaves the table alone, so the numbers in an old workbook are still right when
// OpenFile puts it back. The lock is the one MaskText reads FMasks under.
int32_t MemorySheetDriver::MaskId(const QString& mask) {
  if (const auto found = FMaskIds.constFind(mask); found != FMaskIds.cend()) return *found;
  const std::lock_guard lock(FMasksLock);
  const auto id = static_cast<int32_t>(FMasks.size());
  FMasks.append(mask);
  FMaskIds.insert(mask, id);
  return id;
}

// A number outside the table, such as -1 for unset, gives an empty string.
QString MemorySheetDriver::MaskText(int32_t mask) const {
  const std::lock_guard lock(FMasksLock);
  return mask >= 0 && mask < FMasks.size() ? FMasks[mask] : QString();
}

// Works on the cells of a rectangle, creating those that are missing. Column 3 to column 5 in a
// sheet of 10 rows covers rows 1 to 10; in a sheet without rows it touches nothing. Formats go
// into the single cells here, not into the column or row.
void MemorySheetDriver::SetRange(const TRangeRec& from, const TRangeRec& to, TParamKind kind, const QVariant& value) {
  // Each end stands for a column, a row or a cell; the range spans the corners.
  const auto left = [](const TRangeRec& r) { return r.Kind == TRangeRec::rkRow ? 1 : r.Column; };
  const auto right = [this](const TRangeRec& r) { return r.Kind == TRangeRec::rkRow ? ColumnCount() : r.Column; };
  const auto top = [](const TRangeRec& r) { return r.Kind == TRangeRec::rkColumn ? 1 : r.Row; };
  const auto bottom = [this](const TRangeRec& r) { return r.Kind == TRangeRec::rkColumn ? RowCount() : r.Row; };
  const int c1 = std::min(left(from), left(to)), c2 = std::max(right(from), right(to));
  const int r1 = std::min(top(from), top(to)), r2 = std::max(bottom(from), bottom(to));
  // A list runs across the columns and repeats in each row: in a range from column 3, column 4
  // gets the second entry. Columns past its end are emptied, because list.value gives an invalid
  // value there.
  const QVariantList list = value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
  for (int r = r1; r <= r2; ++r) {
    for (int c = c1; c <= c2; ++c) {
      SheetCell& cell = Cell(c, r);
      if (kind == pkValue)
        SetValue(cell, list.isEmpty() ? value : list.value(c - c1));
      else
        Apply(cell.format, kind, value);
    }
  }
}

// A list is laid out from column 1, and a single value fills the columns of the sheet, at least
// one. Another kind goes into the format of the row, which its cells can override.
void MemorySheetDriver::SetRow(int row, TParamKind kind, const QVariant& value) {
  if (kind == pkValue && value.typeId() == QMetaType::QVariantList) {
    const QVariantList list = value.toList();
    for (int i = 0; i < list.size(); ++i) SetValue(Cell(i + 1, row), list[i]);
  } else if (kind == pkValue) {
    for (int c = 1; c <= std::max(ColumnCount(), 1); ++c) SetValue(Cell(c, row), value);
  } else {
    Apply(RowRef(row).format, kind, value);
  }
}

// A value reaches the rows that exist, so a sheet without rows stays empty. A format belongs to
// the column and holds for rows added later as well.
void MemorySheetDriver::SetColumn(int column, TParamKind kind, const QVariant& value) {
  if (kind == pkValue) {
    for (int r = 1; r <= RowCount(); ++r) SetValue(Cell(column, r), value);
  } else {
    Apply(Column(column).format, kind, value);
  }
}

void MemorySheetDriver::SetCell(int column, int row, TParamKind kind, const QVariant& value) {
  SheetCell& cell = Cell(column, row);
  if (kind == pkValue)
    SetValue(cell, value);
  else
    Apply(cell.format, kind, value);
}

// Leaves an empty workbook of one sheet. The sheets go before the text blocks, as their cells
// point into them. Early writing is possible again afterwards, so a caller that does not want it
// sets FFinalRowsOff after this call, not before.
void MemorySheetDriver::ResetWorkBook(const QString& file_base_name, const QString& sheet_name) {
  if (FFinalRows > 0) DropEarlyRows();
  FFinalRows = 0;
  FFinalRowsOff = false;
  FSheets.clear();
  FSheets.push_back(std::make_unique<MemorySheet>());
  FSheets.back()->name = sheet_name;
  FCurrent = 0;
  FTextBlocks.clear();
  FSharedTexts.clear();
  // With no free room noted, the next SetText opens a new block instead of writing into the freed
  // one.
  FOpenTextBlock = nullptr;
  FTextBlockFree = 0;
  FShown = false;
  FWrittenFile.clear();
  FOpenedFile.clear();
  FBesideFile.clear();
  FUnheld.clear();
  FFileBaseName = file_base_name;
}

bool MemorySheetDriver::NewWorkBook(const QString& name, int pages) {
  // The sheets are named as the spreadsheet program names them: "Tabelle1", "Tabelle2" ...
  ResetWorkBook(SafeFileBaseName(name), QStringLiteral("Tabelle1"));
  // 0 pages or fewer count as 1.
  pages = std::clamp(pages, 1, kMaxSheets);
  if (pages > 1) FFinalRowsOff = true;  // rows are written early only in a workbook of one sheet
  for (int n = 2; n <= pages; ++n) {
    FSheets.push_back(std::make_unique<MemorySheet>());
    FSheets.back()->name = QStringLiteral("Tabelle") + QString::number(n);
  }
  // OpenedSheet names the sheet that is current afterwards, as an index from 0.
  FCurrent = OpenedSheet(pages);
  return true;
}

// `except` is the index of a sheet left out of the comparison; -1 compares with all of them. Case
// does not matter: "daten" collides with "Daten".
void MemorySheetDriver::CheckSheetName(const QString& name, int except) const {
  if (!SheetNameAllowed(name))
    throw Exception(SafeFormat(QStringLiteral("\"%s\" ist kein zulässiger Name für ein Arbeitsblatt."), {name}));
  for (size_t i = 0; i < FSheets.size(); ++i)
    if (static_cast<int>(i) != except && FSheets[i]->name.compare(name, Qt::CaseInsensitive) == 0)
      throw Exception(SafeFormat(QStringLiteral("Ein Arbeitsblatt mit dem Namen \"%s\" gibt es schon."), {name}));
}

// Adds a sheet and makes it current. An empty name takes the lowest free number: beside Tabelle1
// and Tabelle3 it is Tabelle2. The checks come before the first change, so a refused sheet leaves
// the workbook as it was.
bool MemorySheetDriver::NewSheet(const QString& name) {
  QString sheet_name = name;
  if (sheet_name.isEmpty()) {
    for (int n = 1; sheet_name.isEmpty(); ++n) {
      const QString candidate = QStringLiteral("Tabelle") + QString::number(n);
      if (std::none_of(FSheets.begin(), FSheets.end(), [&candidate](const std::unique_ptr<MemorySheet>& sheet) {
            return sheet->name.compare(candidate, Qt::CaseInsensitive) == 0;
          }))
        sheet_name = candidate;
    }
  }
  CheckSheetName(sheet_name, -1);
  if (SheetCount() >= kMaxSheets)
    throw Exception(
        SafeFormat(QStringLiteral("Eine Arbeitsmappe hat höchstens %d Arbeitsblätter."), {int64_t{kMaxSheets}}));
  // The rows of the first sheet are no longer written early: the workbook is written whole.
  BreakFinalRows();
  // Needed besides BreakFinalRows, which leaves the flag alone when no row was final yet.
  FFinalRowsOff = true;
  FSheets.push_back(std::make_unique<MemorySheet>());
  FSheets.back()->name = sheet_name;
  FCurrent = static_cast<int>(FSheets.size()) - 1;
  return true;
}

// The current sheet is left out of the comparison, so its name may change in case alone, from
// "Tabelle1" to "tabelle1". Early rows are dropped before the check, even if the name is then
// refused.
void MemorySheetDriver::SetSheetName(const QString& value) {
  BreakFinalRows();
  // Another sheet's name would make a file the spreadsheet programs refuse.
  for (size_t i = 0; i < FSheets.size(); ++i)
    if (static_cast<int>(i) != FCurrent && FSheets[i]->name.compare(value, Qt::CaseInsensitive) == 0)
      throw Exception(SafeFormat(QStringLiteral("Ein Arbeitsblatt mit dem Namen \"%s\" gibt es schon."), {value}));
  CurrentRef().name = value;
}

// Reads the file into a LoadedBook of its own and checks it as a whole before the workbook is
// touched, so a refused file changes nothing. Failures of reading, checking and memory leave as
// EInOutError with the file's name and the reason.
void MemorySheetDriver::OpenFile(const QString& file_name, bool read_only) {
  const QFileInfo info(file_name);
  if (!info.exists()) throw EInOutError(TextCannotOpen(file_name, QStringLiteral("Die Datei wurde nicht gefunden.")));
  if (!info.isFile() || !info.isReadable())
    throw EInOutError(TextCannotOpen(file_name, QStringLiteral("Die Datei kann nicht gelesen werden.")));
  LoadedBook book;
  try {
    ReadFile(info.absoluteFilePath(), book);
  } catch (const Exception& e) {
    throw EInOutError(TextCannotOpen(file_name, e.Message()));
  } catch (const std::bad_alloc&) {
    throw EInOutError(TextCannotOpen(file_name, QStringLiteral("Der Speicher reicht nicht aus.")));
  }
  if (book.sheets.empty())
    throw EInOutError(TextCannotOpen(file_name, QStringLiteral("Die Arbeitsmappe enthält kein Arbeitsblatt.")));
  const auto too_large = [&file_name](const QString& sheet) {
    return EInOutError(TextCannotOpen(
        file_name, SafeFormat(QStringLiteral("Das Arbeitsblatt \"%s\" ist größer als %d Spalten und %d Zeilen."),
                              {sheet, int64_t{kMaxColumns}, int64_t{kMaxRows}})));
  };
  // Blocks inside the sheet, their cells counted in 64 bits: a reader bounds them, this says it holds.
  int64_t cells = 0;
  for (const LoadedSheet& sheet : book.sheets) {
    for (const LoadedCell& cell : sheet.cells) {
      // A block includes its first cell: column 5 with 3 columns ends at 5 + 3 - 1 = 7.
      if (cell.column < 1 || cell.row < 1 || cell.columns < 1 || cell.rows < 1 ||
          int64_t{cell.column} + cell.columns - 1 > kMaxColumns || int64_t{cell.row} + cell.rows - 1 > kMaxRows)
        throw too_large(sheet.name);
      // Counted by area, because the filling below creates a cell for each position, even if the
      // file describes a large block in one entry.
      cells += int64_t{cell.columns} * cell.rows;
    }
  }
  if (cells > kMaxOpenedCells)
    throw EInOutError(TextCannotOpen(
        file_name, SafeFormat(QStringLiteral("Die Arbeitsmappe hat mehr als %d Zellen."), {int64_t{kMaxOpenedCells}})));
  for (size_t i = 0; i < book.sheets.size(); ++i) {
    const QString& name = book.sheets[i].name;
    if (!SheetNameAllowed(name))
      throw EInOutError(TextCannotOpen(
          file_name, SafeFormat(QStringLiteral("\"%s\" ist kein zulässiger Name für ein Arbeitsblatt."), {name})));
    // Compares with the names before it and ignores case, so "Daten" and "DATEN" are refused
    // together.
    for (size_t k = 0; k < i; ++k)
      if (name.compare(book.sheets[k].name, Qt::CaseInsensitive) == 0)
        throw EInOutError(
            TextCannotOpen(file_name, QStringLiteral("Die Namen der Arbeitsblätter sind nicht eindeutig.")));
  }

  // The file is read: it replaces the workbook. The old one is kept aside until the new one is built,
  // so that a failure (out of memory) leaves it as it was.
  BreakFinalRows();
  // The text buffers are kept with the sheets, whose cells point into them. Moving the vectors
  // leaves the buffers where they are, so the pointers are still right when the sheets come back.
  struct Kept {
    std::vector<std::unique_ptr<MemorySheet>> sheets;
    std::vector<std::unique_ptr<char16_t[]>> text_blocks;
    std::vector<QString> shared_texts;
    char16_t* open_text_block;
    qsizetype text_block_free;
    int current;
    bool shown, final_rows_off;
    QString written, opened, beside, base_name;
    QStringList unheld;
  } kept{std::move(FSheets),
         std::move(FTextBlocks),
         std::move(FSharedTexts),
         FOpenTextBlock,
         FTextBlockFree,
         FCurrent,
         FShown,
         FFinalRowsOff,
         FWrittenFile,
         FOpenedFile,
         FBesideFile,
         FFileBaseName,
         FUnheld};
  try {
    ResetWorkBook(SafeFileBaseName(info.completeBaseName()), book.sheets.front().name);
    // ResetWorkBook has allowed early writing again; without this line, filling the cells would
    // declare rows final while the workbook is still being built.
    FFinalRowsOff = true;
    // The loop adds a sheet for each one loaded, so the one ResetWorkBook made has to go.
    FSheets.clear();
    // The file numbers its texts by book.texts, the driver by FMasks: if "0.00" is 3 in the file
    // and 7 here, 3 becomes 7. A number outside the file's list becomes -1, unset.
    const auto text = [&book, this](int32_t index) {
      return index >= 0 && index < book.texts.size() ? MaskId(book.texts[index]) : -1;
    };
    const auto map_format = [&text](SheetFormat& format) {
      format.mask = text(format.mask);
      format.font = text(format.font);
    };
    std::vector<SheetFormat> formats = book.formats;
    // Translated once per format; the cells then copy the result.
    for (SheetFormat& format : formats) map_format(format);
    for (LoadedSheet& loaded : book.sheets) {
      FSheets.push_back(std::make_unique<MemorySheet>());
      // Cell and CurrentRef work on the current sheet, so FCurrent moves along with the loop.
      FCurrent = static_cast<int>(FSheets.size()) - 1;
      MemorySheet& sheet = CurrentRef();
      sheet.name = loaded.name;
      sheet.header = loaded.header;
      sheet.footer = loaded.footer;
      sheet.layout = loaded.layout;
      sheet.columns = std::move(loaded.columns);
      if (sheet.columns.size() > static_cast<size_t>(kMaxColumns))
        sheet.columns.resize(static_cast<size_t>(kMaxColumns));
      for (SheetColumn& column : sheet.columns) map_format(column.format);
      for (const LoadedCell& c : loaded.cells) {
        const SheetFormat format = c.format >= 0 && static_cast<size_t>(c.format) < formats.size()
                                       ? formats[static_cast<size_t>(c.format)]
                                       : SheetFormat();
        // One string for the whole block: a long text is then shared by its cells, not copied.
        const QString value = c.kind == SheetCell::kText ? book.strings.At(c.text).toString() : QString();
        for (int32_t r = c.row; r < c.row + c.rows; ++r) {
          for (int32_t col = c.column; col < c.column + c.columns; ++col) {
            SheetCell& cell = Cell(col, r);
            switch (c.kind) {
              case SheetCell::kFormula:
                // Stored directly, since SetValue would turn the formula into plain text.
                cell.kind = SheetCell::kFormula;
                SetText(cell, book.strings.At(c.text));
                break;
              case SheetCell::kText:
                SetValue(cell, value);
                break;
              case SheetCell::kNumber:
                SetValue(cell, c.number);
                break;
              default:
                SetValue(cell, QVariant());
                break;
            }
            // Comes last, so that the file's format replaces whatever the cell had.
            cell.format = format;
          }
        }
      }
    }
    FCurrent = std::clamp(OpenedSheet(static_cast<int>(FSheets.size())), 0, static_cast<int>(FSheets.size()) - 1);
  } catch (...) {
    FSheets = std::move(kept.sheets);
    FTextBlocks = std::move(kept.text_blocks);
    FSharedTexts = std::move(kept.shared_texts);
    FOpenTextBlock = kept.open_text_block;
    FTextBlockFree = kept.text_block_free;
    FCurrent = kept.current;
    FShown = kept.shown;
    FFinalRowsOff = true;  // the rows it wrote early were dropped above
    FWrittenFile = kept.written;
    FOpenedFile = kept.opened;
    FBesideFile = kept.beside;
    FFileBaseName = kept.base_name;
    FUnheld = kept.unheld;
    // Thrown again inside the handler to sort it by type: lack of memory and an Exception get the
    // file's name, and others pass on unchanged.
    try {
      throw;
    } catch (const std::bad_alloc&) {
      throw EInOutError(TextCannotOpen(file_name, QStringLiteral("Der Speicher reicht nicht aus.")));
    } catch (const Exception& e) {
      throw EInOutError(TextCannotOpen(file_name, e.Message()));
    }
  }
  // A file that holds more than the workbook keeps is never written over: showing writes beside it.
  FUnheld = book.unheld;
  // SetVisible tells three cases apart by these fields: FOpenedFile is written over, and
  // FBesideFile gets a new file next to it. With read_only neither is set, and the workbook goes
  // to the export folder under the base name of the file.
  if (!read_only && FUnheld.isEmpty()) FOpenedFile = info.absoluteFilePath();
  if (!read_only && !FUnheld.isEmpty()) FBesideFile = info.absoluteFilePath();
}

// Sets up a column with its caption in row 1. The width counts characters: 20 gives 39.2 mm, and a
// negative one counts as 0. Column takes back final rows, so columns are best set up before the
// rows are filled.
void MemorySheetDriver::ColumnFmt(int column, int width, const QString& caption, const QString& format,
                                  TAlignment alignment) {
  SheetColumn& col = Column(column);
  col.width_chars = std::max(width, 0);
  // A digit of the 10-pt default font is 1.96 mm wide: widths need no font measuring.
  col.width_mm = col.width_chars * 1.96;
  col.top = true;
  col.format.mask = MaskId(format);
  col.format.align = alignment;
  SheetCell& head = Cell(column, 1);
  // "@" is the text format of spreadsheet programs.
  head.format.mask = MaskId(QStringLiteral("@"));
  head.format.bold = true;
  SetValue(head, caption);
}

// The width counts thousandths of a millimetre: 25400 is 25.4 mm or about 12.96 characters.
// ColumnFmt runs first with width 0, and the real widths replace its zeros.
void MemorySheetDriver::ColumnFmtTMM(int column, int width_tmm, const QString& caption, const QString& format,
                                     TAlignment alignment) {
  ColumnFmt(column, 0, caption, format, alignment);
  SheetColumn& col = Column(column);
  col.width_mm = std::max(width_tmm, 0) / 1000.0;
  col.width_chars = col.width_mm / 1.96;
}

void MemorySheetDriver::ColumnWrapText(int column, bool wrap) { Column(column).format.wrap = wrap; }

void MemorySheetDriver::CellValue(int column, int row, const QVariant& value) { SetValue(Cell(column, row), value); }

void MemorySheetDriver::CellValFmt(int column, int row, const QVariant& value, const QString& format) {
  SheetCell& cell = Cell(column, row);
  // Has to come before SetValue, which gives a date its standard mask when none is set. An empty
  // format counts as set, since MaskId numbers it like others.
  cell.format.mask = MaskId(format);
  SetValue(cell, value);
}

// Kept without the leading "=", which GetCellValue puts back: "=A1+B1" is stored as "A1+B1".
void MemorySheetDriver::CellFormula(int column, int row, const QString& formula) {
  SheetCell& cell = Cell(column, row);
  cell.kind = SheetCell::kFormula;
  SetText(cell, formula.startsWith(u'=') ? QStringView(formula).mid(1) : QStringView(formula));
}

// An empty font name or a size of 0 or less leaves the earlier one. The four styles are all set,
// so one missing from `styles` is switched off rather than left open.
void MemorySheetDriver::ColumnFont(int column, const QString& font, int size, TFontStyles styles) {
  SheetFormat& format = Column(column).format;
  if (!font.isEmpty()) format.font = MaskId(font);
  if (size > 0) format.font_size = static_cast<int16_t>(std::min(size, 409));
  format.bold = (styles & fsBold) != 0;
  format.italic = (styles & fsItalic) != 0;
  format.underline = (styles & fsUnderline) != 0 ? Underline::kSingle : Underline::kNone;
  format.strike_out = (styles & fsStrikeOut) != 0;
}

void MemorySheetDriver::CellFontColor(int column, int row, TColor color) {
  const uint32_t bgr = ColorToRGB(color);
  // Swaps the outer bytes, as TColor has red in the lowest one: 0x0000FF (red) becomes 0xFF0000.
  // Green stays in the middle.
  Cell(column, row).format.color = static_cast<int32_t>(((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF));
}

void MemorySheetDriver::CellSelect(int column, int row) {
  // The cell itself stays as it is: selecting creates nothing.
  if (column < 1 || column > kMaxColumns)
    throw Exception(SafeFormat(QStringLiteral("Die Spalte %d liegt außerhalb der Tabelle!"), {int64_t{column}}));
  if (row < 1 || row > kMaxRows)
    throw Exception(SafeFormat(QStringLiteral("Die Zeile %d liegt außerhalb der Tabelle!"), {int64_t{row}}));
  CurrentRef().layout.select_column = column;
  CurrentRef().layout.select_row = row;
}

void MemorySheetDriver::Freeze(int column, int row) {
  if (column < 0 || row < 0)
    throw Exception(SafeFormat(QStringLiteral("Die Fixierung %d/%d liegt außerhalb der Tabelle!"),
                               {int64_t{column}, int64_t{row}}));
  // 0/0 leaves an earlier freeze as it was.
  if (column == 0 && row == 0) return;
  // One less than the sheet holds, so that a column and a row remain beside the fixed part.
  CurrentRef().layout.freeze_column = std::min(column, kMaxColumns - 1);
  CurrentRef().layout.freeze_row = std::min(row, kMaxRows - 1);
}

// A number of 0 or less leaves that title as it was, so columns and rows can be marked in separate
// calls.
void MemorySheetDriver::MarkHeaderPrint(int column, int row) {
  if (column > kMaxColumns || row > kMaxRows)
    throw Exception(SafeFormat(QStringLiteral("Die Drucktitel %d/%d liegen außerhalb der Tabelle!"),
                               {int64_t{column}, int64_t{row}}));
  if (column > 0) CurrentRef().layout.title_column = column;
  if (row > 0) CurrentRef().layout.title_row = row;
}

void MemorySheetDriver::PageBreak(int row) {
  if (row < 1 || row > kMaxRows)
    throw Exception(SafeFormat(QStringLiteral("Die Zeile %d liegt außerhalb der Tabelle!"), {int64_t{row}}));
  if (row == 1) return;  // nothing lies above the first row
  std::vector<int>& breaks = CurrentRef().layout.page_breaks;
  // The list stays sorted and without duplicates: with breaks at 10 and 30, row 20 goes between
  // them and a second 10 is ignored.
  const auto at = std::lower_bound(breaks.begin(), breaks.end(), row);
  if (at == breaks.end() || *at != row) breaks.insert(at, row);
}

// Stores the three sections and derives the page margin from the height. The checks come first, so
// a refusal leaves `target` and `margin` unchanged.
void MemorySheetDriver::SetHeaderFooter(HeaderFooter& target, double& margin, double edge, const QString& left,
                                        const QString& center, const QString& right, double height,
                                        const QString& what) {
  if (!std::isfinite(height) || height < 0 || height > 100)
    throw Exception(SafeFormat(QStringLiteral("Die Höhe %g cm der %s ist ungültig."), {Extended{height}, what}));
  if (!ClassInfo().HasAbillity(ssaLongHeaderFooters)) {
    // As the file keeps them: the sections with their codes in one text, counted in characters.
    const qsizetype length = CharacterCount(HeaderFooter{left, center, right}.Codes());
    if (length > kMaxHeaderFooterChars)
      throw Exception(
          SafeFormat(QStringLiteral("Die %s ist mit %d Zeichen länger als die %d Zeichen, die %s aufnimmt."),
                     {what, int64_t{length}, int64_t{kMaxHeaderFooterChars}, ClassInfo().GetName()}));
  }
  target = {left, center, right};
  // The height is in cm and the margins in inches: an edge of 0.5 and 1.27 cm give 0.5 + 0.5 =
  // 1.0. The edge itself is not changed, so repeated calls do not add up.
  margin = edge + height / 2.54;
}

void MemorySheetDriver::SetHeader(const QString& left, const QString& center, const QString& right, double height) {
  SheetLayout& layout = CurrentRef().layout;
  SetHeaderFooter(CurrentRef().header, layout.margins.top, layout.margins.header, left, center, right, height,
                  QStringLiteral("Kopfzeile"));
}

void MemorySheetDriver::SetFooter(const QString& left, const QString& center, const QString& right, double height) {
  SheetLayout& layout = CurrentRef().layout;
  SetHeaderFooter(CurrentRef().footer, layout.margins.bottom, layout.margins.footer, left, center, right, height,
                  QStringLiteral("Fußzeile"));
}

// Reads without creating: a place that does not exist gives an invalid value, where Cell would add
// it. A date stored as a number comes back as that number.
QVariant MemorySheetDriver::GetCellValue(int column, int row) {
  if (row < 1 || row > RowCount() || column < 1) return {};
  const SheetRow& r = Row(row);
  if (static_cast<size_t>(column) > r.cells.size()) return {};
  const SheetCell& cell = r.cells[static_cast<size_t>(column - 1)];
  switch (cell.kind) {
    case SheetCell::kNumber:
      return cell.number;
    case SheetCell::kText:
      return cell.Text().toString();
    case SheetCell::kFormula:
      return QString(u'=').append(cell.Text());
    default:
      return {};
  }
}

// Finds the first and the last row with content; cells that have just a format do not count. Min
// stays 0 until a row is found, which works because rows start at 1.
TUsedRows MemorySheetDriver::GetUsedRows() {
  TUsedRows used;
  for (int r = 1; r <= RowCount(); ++r) {
    const bool any = std::any_of(Row(r).cells.begin(), Row(r).cells.end(),
                                 [](const SheetCell& c) { return c.kind != SheetCell::kEmpty; });
    if (!any) continue;
    if (used.Min == 0) used.Min = r;
    used.Max = r;
  }
  return used;
}

// Fills in defaults for what the column leaves open and turns mask and font numbers into their
// texts. has_align keeps a chosen left alignment apart from none chosen. A column without an entry
// gives the default style.
CellStyle MemorySheetDriver::ColumnStyle(const MemorySheet& sheet, int column) const {
  CellStyle style;
  if (column < 1 || static_cast<size_t>(column) > sheet.columns.size()) return style;
  const SheetColumn& col = sheet.columns[static_cast<size_t>(column - 1)];
  const SheetFormat& f = col.format;
  style.bold = f.bold.value_or(false);
  style.italic = f.italic.value_or(false);
  style.underline = f.underline.value_or(Underline::kNone);
  style.strike_out = f.strike_out.value_or(false);
  style.wrap = f.wrap.value_or(false);
  style.has_align = f.align.has_value();
  style.align = f.align.value_or(TAlignment::taLeftJustify);
  style.mask = MaskText(f.mask);
  style.font = f.font >= 0 ? MaskText(f.font) : QString();
  style.font_size = f.font_size;
  style.color = f.color;
  // A top set in the format wins over the flag of the column, which ColumnFmt switches on.
  style.top = f.top.value_or(col.top);
  return style;
}

// The cell wins over the row and the row over the column: in a bold row, a cell set to not bold is
// not bold. `column` has to be at least 1.
CellStyle MemorySheetDriver::EffectiveStyle(const MemorySheet& sheet, int column, int row) const {
  CellStyle style = ColumnStyle(sheet, column);
  SheetFormat f;
  const SheetRow& r = sheet.Row(row);
  // The later Overlay wins, so the row goes first. A row shorter than `column` has no cell there,
  // and its own format stands.
  f.Overlay(r.format);
  if (static_cast<size_t>(column) <= r.cells.size()) f.Overlay(r.cells[static_cast<size_t>(column - 1)].format);
  if (f.bold) style.bold = *f.bold;
  if (f.italic) style.italic = *f.italic;
  if (f.underline) style.underline = *f.underline;
  if (f.strike_out) style.strike_out = *f.strike_out;
  if (f.wrap) style.wrap = *f.wrap;
  if (f.top) style.top = *f.top;
  if (f.align) {
    style.align = *f.align;
    style.has_align = true;
  }
  if (f.mask >= 0) style.mask = MaskText(f.mask);
  if (f.font >= 0) style.font = MaskText(f.font);
  if (f.font_size > 0) style.font_size = f.font_size;
  if (f.color >= 0) style.color = f.color;
  return style;
}

QString MemorySheetDriver::TargetFileName() const {
  const QString base = FFileBaseName.isEmpty() ? QStringLiteral("Export") : FFileBaseName;
  return FreeFileName(SpreadSheetExportFolder(), base);
}

// Counts up until a name is free: if "Liste" and "Liste (2)" exist with this extension, the result
// is "Liste (3)".
QString MemorySheetDriver::FreeFileName(const QString& folder, const QString& base) const {
  QString name = folder + u'/' + base + FExtension;
  for (int n = 2; QFileInfo::exists(name); ++n)
    name = folder + u'/' + base + QStringLiteral(" (") + QString::number(n) + u')' + FExtension;
  return name;
}

// Writes the file and puts its name into a failure. The handler for EFileSaveError has to stand
// before the general ones, or its message would be wrapped in a second one.
void MemorySheetDriver::WriteThrough(const QString& target) {
  try {
    WriteFile(target);
  } catch (const EFileSaveError&) {
    throw;  // names the file and says what became of an earlier one
  } catch (const Exception& e) {
    throw EInOutError(TextCannotWrite(target, e.Message()));
  } catch (const std::exception& e) {
    throw EInOutError(TextCannotWrite(target, QString::fromLocal8Bit(e.what())));
  }
}

// Writes the workbook once and hands it to the desktop. False, or a second call, does nothing
// until ResetWorkBook clears FShown for the next workbook.
void MemorySheetDriver::SetVisible(bool value) {
  if (!value || FShown) return;
  QString target = FOpenedFile;
  if (!FBesideFile.isEmpty()) {
    // Beside the opened file, named after it: that file keeps what the workbook cannot.
    const QFileInfo opened(FBesideFile);
    target = FreeFileName(opened.absolutePath(), opened.completeBaseName());
    WriteThrough(target);
  } else if (target.isEmpty()) {
    const QString folder = SpreadSheetExportFolder();
    if (!QDir().mkpath(folder))
      throw EInOutError(TextCannotWrite(folder, QStringLiteral("Der Ordner kann nicht angelegt werden.")));
    target = TargetFileName();
    WriteThrough(target);
  } else {
    WriteThrough(target);
  }
  // Noted before the desktop is asked: the file exists by now, and a failure to open it must not
  // lead to a second one. If writing throws, FShown stays false and a later call tries again.
  FWrittenFile = target;
  FShown = true;
  // Collected and thrown together at the end. An Exception from here therefore reports on a file
  // that was saved, whereas a failure to write leaves earlier from WriteThrough.
  QStringList messages;
  if (!FBesideFile.isEmpty())
    messages << SafeFormat(QStringLiteral("Die Datei \"%s\" enthält %s, die hier nicht übernommen werden können. Sie "
                                          "bleibt unverändert; die Arbeitsmappe wurde als \"%s\" gespeichert."),
                           {FBesideFile, FUnheld.join(QStringLiteral(", ")), target});
  if (ClassInfo().IsInstalled() <= 0) {
    // Without a program for the file type the desktop is not asked: it would open the file with
    // whatever it takes for any file, or not at all.
    FOpenFailure = SafeFormat(
        QStringLiteral("Auf diesem Rechner ist kein Programm eingerichtet, das %s-Dateien öffnet."), {FExtension});
    messages << SafeFormat(QStringLiteral("Die Datei \"%s\" wurde gespeichert. %s"), {target, FOpenFailure});
  } else {
    FOpenFailure = ShellOpenChecked(target);
    if (!FOpenFailure.isEmpty())
      messages << SafeFormat(
          QStringLiteral("Die Datei \"%s\" wurde gespeichert, konnte aber nicht mit dem Programm des "
                         "Desktops geöffnet werden. %s"),
          {target, FOpenFailure});
  }
  if (!messages.isEmpty()) throw Exception(messages.join(QStringLiteral("\r\n")));
}

}  // namespace output::internal
