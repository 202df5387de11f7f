// The common half of the file-writing spreadsheet drivers: a workbook of sheets kept in memory (values,
// column, row and cell formats, header, footer, view and page margins of each) and the publishing of
// the file. A descendant only reads and writes the workbook in its file format.
//
// Sheets: NewWorkBook starts with its count of sheets (1 to kMaxSheets) named "Tabelle1", "Tabelle2" ...,
// of which the one OpenedSheet names is current; NewSheet adds one after the last, which becomes the current
// sheet that every cell, column, view and printout operation addresses from then on. Sheet names are
// unique without regard to case.
//
// OpenFile reads an existing workbook of the driver's format into memory: the sheets with their names,
// cell values and formulas, column widths, the cell formats the drivers themselves write (fonts,
// styles, number formats, alignment, wrapping), header and footer, the view and the printout, as far
// as the file holds them. What this model has no place for (charts, pictures, merged cells, comments
// ...) is named by the reader; showing such a workbook writes it as a new file beside the opened one
// and then raises a German message saying what was not taken over, so the file that holds them is
// never written over. Otherwise showing writes the workbook whole anew: over the opened file (through
// a temporary file in its folder, renamed over it only once complete, its permissions kept) or, for a
// file opened read-only, as a new file named after it in the export folder; the opened file is never
// touched then.
//
// Formats combine by precedence: a cell's own setting wins over its row's, which wins over its
// column's. Values set through the driver are typed: numbers stay numbers, every text is a string
// cell exactly as given; only CellFormula makes a formula. Dates become date numbers with a date
// format in the drivers that say so (DatesAsNumbers), texts otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "output/RUZU.Doc.SpreadSheet.h"

namespace output::internal {

// The lines under a text: the codes of the .ods program (0 to 18), then the two accounting lines of
// the .xlsx program. Each driver takes and reads its own; a writer shows the others as the nearest.
enum class Underline : uint8_t {
  kNone,
  kSingle,
  kDouble,
  kDotted,
  kDontKnow,
  kDash,
  kLongDash,
  kDashDot,
  kDashDotDot,
  kSmallWave,
  kWave,
  kDoubleWave,
  kBold,
  kBoldDotted,
  kBoldDash,
  kBoldLongDash,
  kBoldDashDot,
  kBoldDashDotDot,
  kBoldWave,
  kSingleAccounting,
  kDoubleAccounting,
};

// One cell's or row's or column's own settings; unset members leave the decision to the next level.
// Plain values only: a sheet of many thousand rows is built and freed without a heap block per cell.
struct SheetFormat {
  std::optional<bool> bold, italic, strike_out, wrap;
  std::optional<bool> top;  // aligned to the top of the cell
  std::optional<Underline> underline;
  std::optional<TAlignment> align;
  int32_t mask = -1;      // number-format mask as the driver's MaskText gives it ("@" text, "" none); -1 unset
  int32_t font = -1;      // font name, a text of the same table as the masks; -1 unset
  int32_t color = -1;     // text colour 0xRRGGBB; -1 unset
  int16_t font_size = 0;  // points; 0 unset
  void Overlay(const SheetFormat& over);
  [[nodiscard]] bool IsEmpty() const {
    return !bold && !italic && !underline && !strike_out && !wrap && !top && !align && mask < 0 && font < 0 &&
           color < 0 && font_size == 0;
  }
};

// The resolved format of a cell, with every member decided. Equal formats share one style in a file.
struct CellStyle {
  bool bold = false, italic = false, strike_out = false, wrap = false;
  Underline underline = Underline::kNone;
  bool top = false;  // vertically aligned to the top (the columns the export formats)
  TAlignment align = TAlignment::taLeftJustify;
  bool has_align = false;
  QString mask;
  QString font;        // "" the file's default font
  int font_size = 0;   // 0 the default size
  int32_t color = -1;  // 0xRRGGBB; -1 the default colour
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};
size_t qHash(const CellStyle& style, size_t seed = 0);

struct SheetCell {
  enum Kind : uint8_t { kEmpty, kNumber, kText, kFormula };
  Kind kind = kEmpty;
  double number = 0;
  SheetFormat format;
  // kText and kFormula: the text, kept in its driver's text store (valid until the next NewWorkBook).
  [[nodiscard]] QStringView Text() const { return QStringView(text_data, text_size); }

  const char16_t* text_data = nullptr;
  qsizetype text_size = 0;
};

struct SheetColumn {
  double width_mm = 0;  // 0: the program's default width
  double width_chars = 0;
  bool top = false;
  SheetFormat format;
};

struct SheetRow {
  std::vector<SheetCell> cells;  // index column - 1
  SheetFormat format;
};

// The rows of a sheet in chunks under a table made once: a row keeps its place while rows are added,
// so another thread may read rows the owner no longer changes while the owner adds new ones.
class RowStore {
 public:
  RowStore();
  RowStore(const RowStore&) = delete;
  RowStore& operator=(const RowStore&) = delete;

  [[nodiscard]] size_t size() const { return size_; }
  // Requires: index < size().
  [[nodiscard]] SheetRow& operator[](size_t index) { return chunks_[index >> kChunkBits][index & kChunkMask]; }
  [[nodiscard]] const SheetRow& operator[](size_t index) const {
    return chunks_[index >> kChunkBits][index & kChunkMask];
  }
  // Adds empty rows up to `size` (kMaxRows at most); never removes any.
  void Grow(size_t size);
  void Clear();

  static constexpr size_t kMaxRows = 1048576;

 private:
  static constexpr int kChunkBits = 10;
  static constexpr size_t kChunkMask = (size_t{1} << kChunkBits) - 1;
  std::vector<std::unique_ptr<SheetRow[]>> chunks_;  // kMaxRows >> kChunkBits slots, never reallocated
  size_t size_ = 0;
};

// The page margins in inches, as the .xlsx format keeps them (the .ods writer has its own page); the
// start values are those of a new sheet of the spreadsheet program.
struct PageMargins {
  double left = 0.7, right = 0.7, top = 0.75, bottom = 0.75, header = 0.3, footer = 0.3;
  friend bool operator==(const PageMargins&, const PageMargins&) = default;
};

// What the sheet's view and printout keep beside the cells.
struct SheetLayout {
  int freeze_column = 0, freeze_row = 0;  // columns and rows that stay in view; 0 none
  int title_column = 0, title_row = 0;    // repeated on every printed page; 0 none
  int select_column = 0, select_row = 0;  // the current cell; 0 the first one
  std::vector<int> page_breaks;           // rows with a manual page break above, ascending
  PageMargins margins;
};

struct HeaderFooter {
  QString left, center, right;
  [[nodiscard]] bool IsEmpty() const { return left.isEmpty() && center.isEmpty() && right.isEmpty(); }
  // The three sections in one text of the code language: "&L" left, "&C" centre, "&R" right.
  [[nodiscard]] QString Codes() const;
};

// The characters of `text` as the spreadsheet programs count them: a surrogate pair is one.
[[nodiscard]] qsizetype CharacterCount(QStringView text);

// One sheet of the workbook.
struct MemorySheet {
  QString name;
  std::vector<SheetColumn> columns;  // index column - 1
  RowStore rows;                     // index row - 1
  HeaderFooter header, footer;
  SheetLayout layout;
  [[nodiscard]] int RowCount() const { return static_cast<int>(rows.size()); }
  // Requires: 1 <= row <= RowCount().
  [[nodiscard]] const SheetRow& Row(int row) const { return rows[static_cast<size_t>(row - 1)]; }
  // The formatted columns and the cells of every row.
  [[nodiscard]] int ColumnCount() const;
};

// The texts of a workbook as a reader found them, one after the other in one block, by number.
class TextTable {
 public:
  // The number of the text, counted from 0. Requires: Chars() + text.size() fits in 32 bits.
  int32_t Add(QStringView text);
  [[nodiscard]] QStringView At(int32_t index) const;
  [[nodiscard]] int32_t Count() const { return static_cast<int32_t>(spans_.size()); }
  [[nodiscard]] qsizetype Chars() const { return data_.size(); }

 private:
  QString data_;
  std::vector<std::pair<uint32_t, uint32_t>> spans_;  // offset and length in data_
};

// A workbook as a reader found it in a file, before it replaces the driver's: per sheet its name,
// columns, cells and view. A cell stands for a block of `columns` times `rows` equal cells (a file
// may repeat one); its format numbers LoadedBook::formats, whose `mask` and `font` members index
// `texts`; the text of a text or formula cell (a formula without "=") numbers `strings`.
struct LoadedCell {
  int32_t column = 0, row = 0;
  int32_t columns = 1, rows = 1;
  SheetCell::Kind kind = SheetCell::kEmpty;  // kEmpty: a cell with only a format
  int32_t format = -1;
  int32_t text = -1;
  double number = 0;
};
struct LoadedSheet {
  QString name;
  std::vector<SheetColumn> columns;  // formats' texts index LoadedBook::texts
  std::vector<LoadedCell> cells;
  HeaderFooter header, footer;
  SheetLayout layout;
};
struct LoadedBook {
  std::vector<LoadedSheet> sheets;
  QStringList texts;  // masks and font names
  std::vector<SheetFormat> formats;
  TextTable strings;
  // What the file holds that the workbook cannot, as the user reads it ("verbundene Zellen" ...),
  // each once, in the order found.
  QStringList unheld;
  // The number of `text` in `texts`, added when new.
  [[nodiscard]] int32_t Text(const QString& text);
  void Unheld(const QString& what) {
    if (!unheld.contains(what)) unheld.append(what);
  }

 private:
  QHash<QString, int32_t> text_numbers_;  // texts -> their number
};

class MemorySheetDriver : public TSpreadSheetDriver {
 public:
  MemorySheetDriver(const TSpreadSheetDriverClass& cls, TSpreadSheet* parent, QString extension);
  ~MemorySheetDriver() override;

  bool GetActive() override { return FActive; }
  int GetMaxColumns() override { return FActive ? kMaxColumns : 0; }
  bool GetVisible() override { return FShown; }
  void SetActive(bool value) override;
  // True writes the workbook (NewWorkBook's name, made safe, in the export folder; " (2)", " (3)" ...
  // when taken; an opened file over it, or beside it as above) through a temporary file and opens it
  // with the desktop's program when the desktop has one for the type; false does nothing. Raises a
  // German Exception when the file cannot be written (no file is left then), was written beside the
  // opened one, or is not opened (the reason is kept in OpenFailure then).
  void SetVisible(bool value) override;
  void SetRange(const TRangeRec& from, const TRangeRec& to, TParamKind kind, const QVariant& value) override;
  void SetRow(int row, TParamKind kind, const QVariant& value) override;
  void SetColumn(int column, TParamKind kind, const QVariant& value) override;
  void SetCell(int column, int row, TParamKind kind, const QVariant& value) override;
  bool NewWorkBook(const QString& name, int pages) override;
  // An empty name takes the first free of "Tabelle1", "Tabelle2" ...; a name another sheet has
  // (without regard to case) or one the format does not allow raises a German Exception.
  bool NewSheet(const QString& name) override;
  // See the head of this file. A missing, unreadable, damaged, foreign or oversized file raises a
  // German Exception and leaves the workbook as it was. The current sheet afterwards is the one
  // OpenedSheet names.
  void OpenFile(const QString& file_name, bool read_only) override;
  void ColumnFmt(int column, int width, const QString& caption, const QString& format, TAlignment alignment) override;
  void ColumnFmtTMM(int column, int width_tmm, const QString& caption, const QString& format,
                    TAlignment alignment) override;
  void ColumnWrapText(int column, bool wrap) override;
  void CellValue(int column, int row, const QVariant& value) override;
  void CellValFmt(int column, int row, const QVariant& value, const QString& format) override;
  void CellFormula(int column, int row, const QString& formula) override;
  void CellBold(int column, int row, bool bold) override { Cell(column, row).format.bold = bold; }
  void CellItalic(int column, int row, bool italic) override { Cell(column, row).format.italic = italic; }
  void CellUnderline(int column, int row, bool underline) override {
    Cell(column, row).format.underline = underline ? Underline::kSingle : Underline::kNone;
  }
  void CellStrikeOut(int column, int row, bool strike_out) override {
    Cell(column, row).format.strike_out = strike_out;
  }
  void CellWrap(int column, int row, bool wrap) override { Cell(column, row).format.wrap = wrap; }
  void CellAlignment(int column, int row, TAlignment alignment) override { Cell(column, row).format.align = alignment; }
  void ColumnFont(int column, const QString& font, int size, TFontStyles styles) override;
  void CellFontColor(int column, int row, TColor color) override;
  // A cell outside the sheet raises, as every cell operation.
  void CellSelect(int column, int row) override;
  // Negative counts raise; counts beyond the sheet are cut to it.
  void Freeze(int column, int row) override;
  void MarkHeaderPrint(int column, int row) override;
  void PageBreak(int row) override;
  // The texts, and the page margin above (below) the sheet set to the header's (footer's) margin plus
  // `height` in centimetres. A driver without ssaLongHeaderFooters raises a German Exception, and
  // keeps what was set, when the three sections in the code language ("&L" left "&C" center "&R"
  // right) are longer than 255 characters; so does a height that is negative or no number.
  void SetHeader(const QString& left, const QString& center, const QString& right, double height) override;
  void SetFooter(const QString& left, const QString& center, const QString& right, double height) override;
  QString GetSheetName() override { return Current().name; }
  void SetSheetName(const QString& value) override;
  QVariant GetCellValue(int column, int row) override;
  TUsedRows GetUsedRows() override;

  // The file written by the last SetVisible(true); empty before.
  [[nodiscard]] const QString& WrittenFile() const { return FWrittenFile; }
  // Why the desktop did not open that file (ShellOpenChecked, or no program for its type); empty when
  // it did.
  [[nodiscard]] const QString& OpenFailure() const { return FOpenFailure; }
  // What the opened file holds that the workbook cannot keep; empty when nothing or nothing opened.
  [[nodiscard]] const QStringList& NotTakenOver() const { return FUnheld; }
  [[nodiscard]] int SheetCount() const { return static_cast<int>(FSheets.size()); }
  // From 0.
  [[nodiscard]] int CurrentSheet() const { return FCurrent; }

  static constexpr int kMaxColumns = 256;
  static constexpr int kMaxRows = static_cast<int>(RowStore::kMaxRows);
  static constexpr int kMaxSheets = 1024;
  // The most cells OpenFile takes from a file, every repeated cell counted.
  static constexpr int64_t kMaxOpenedCells = int64_t{4} << 20;
  // The longest header or footer of a driver without ssaLongHeaderFooters, in characters.
  static constexpr int kMaxHeaderFooterChars = 255;

 protected:
  // Saves the whole workbook as `file`, whole or not at all (AtomicSaveStream or SaveBytesToFile of
  // foundation/AtomicSave.h). Raises on failure, EFileSaveError when the file could not be written; an
  // existing `file` stays as it was then.
  virtual void WriteFile(const QString& file) = 0;
  // Reads the workbook of `file` (which exists) into `book`. Raises a German Exception naming what is
  // wrong when the file is not a readable workbook of the format; the caller adds the file's name.
  virtual void ReadFile(const QString& file, LoadedBook& book) = 0;
  // The sheet that is current after OpenFile, from 0 (the reader's count of sheets is at least 1).
  [[nodiscard]] virtual int OpenedSheet(int count) const = 0;
  // True when the format allows `name` for a sheet; any name that is not empty by default.
  [[nodiscard]] virtual bool SheetNameAllowed(const QString& name) const { return !name.isEmpty(); }
  // The driver's codes that pkAlign and pkUnderline take; false for a code it does not know. An
  // alignment of nullopt is the program's default. The base takes TAlignment and 0/1.
  [[nodiscard]] virtual bool AlignmentOfCode(int code, std::optional<TAlignment>& alignment) const;
  [[nodiscard]] virtual bool UnderlineOfCode(int code, Underline& underline) const;
  // pkBold with a number instead of a truth value: the driver's font weight; any but 0 is bold here.
  [[nodiscard]] virtual bool WeightIsBold(double weight) const { return weight != 0; }
  // True when dates and times set as values become date numbers (days since 1899-12-30) with a date
  // format; false: their text.
  [[nodiscard]] virtual bool DatesAsNumbers() const { return false; }

  // ---- What the writers read ----
  [[nodiscard]] const MemorySheet& Sheet(int index) const { return *FSheets[static_cast<size_t>(index)]; }
  [[nodiscard]] const MemorySheet& Current() const { return *FSheets[static_cast<size_t>(FCurrent)]; }
  // The current sheet's.
  [[nodiscard]] int RowCount() const { return Current().RowCount(); }
  [[nodiscard]] int ColumnCount() const { return Current().ColumnCount(); }
  [[nodiscard]] const std::vector<SheetColumn>& Columns() const { return Current().columns; }
  [[nodiscard]] const SheetRow& Row(int row) const { return Current().Row(row); }
  // The column's own style (the column default of the file).
  [[nodiscard]] CellStyle ColumnStyle(const MemorySheet& sheet, int column) const;
  [[nodiscard]] CellStyle ColumnStyle(int column) const { return ColumnStyle(Current(), column); }
  // The style a cell shows: column, row and cell settings combined.
  [[nodiscard]] CellStyle EffectiveStyle(const MemorySheet& sheet, int column, int row) const;
  [[nodiscard]] CellStyle EffectiveStyle(int column, int row) const { return EffectiveStyle(Current(), column, row); }
  // The mask of a format's `mask` member; "" for -1.
  [[nodiscard]] QString MaskText(int32_t mask) const;
  [[nodiscard]] const HeaderFooter& Header() const { return Current().header; }
  [[nodiscard]] const HeaderFooter& Footer() const { return Current().footer; }
  [[nodiscard]] const SheetLayout& Layout() const { return Current().layout; }

  // ---- Rows written while the sheet is still filled ----
  // The owner fills a sheet row after row (the export does), so the rows before the highest one it has
  // touched count as finished: RowsFinal(last) says so each time the owner starts a row beyond all
  // before. From then on rows 1 .. last, the columns and the sheet name stay as they are, and a
  // descendant may read them (Row, ColumnStyle, EffectiveStyle, MaskText, Columns, GetSheetName) on a
  // thread of its own, until DropEarlyRows: called before any of them is changed after all, and by
  // NewWorkBook. The descendant stops reading before it returns; no RowsFinal follows for the workbook,
  // whose file WriteFile then writes whole. RowsFinal returns false when the descendant does not read
  // early (no more calls for the workbook then). Both are called on the owner's thread. Only a
  // workbook of one sheet made by NewWorkBook is read early: NewSheet and OpenFile end it.
  virtual bool RowsFinal(int /*last_row*/) { return false; }
  virtual void DropEarlyRows() {}

 private:
  [[nodiscard]] SheetCell& Cell(int column, int row);
  [[nodiscard]] SheetColumn& Column(int column);
  [[nodiscard]] SheetRow& RowRef(int row);
  // Before a change to something RowsFinal promised would stay.
  void BreakFinalRows();
  // Applies one parameter to a format; pkValue is handled by the callers.
  void Apply(SheetFormat& format, TParamKind kind, const QVariant& value);
  void SetValue(SheetCell& cell, const QVariant& value);
  // The number of `mask` in the mask table, added when new.
  [[nodiscard]] int32_t MaskId(const QString& mask);
  // Copies `text` into the text store and points the cell at it.
  void SetText(SheetCell& cell, QStringView text);
  [[nodiscard]] QString TargetFileName() const;
  // `folder`/`base` with the extension, or with " (2)", " (3)" ... when taken.
  [[nodiscard]] QString FreeFileName(const QString& folder, const QString& base) const;
  // SetHeader and SetFooter: `edge` is the header's or footer's own margin, `what` its German name.
  void SetHeaderFooter(HeaderFooter& target, double& margin, double edge, const QString& left, const QString& center,
                       const QString& right, double height, const QString& what);
  [[nodiscard]] MemorySheet& CurrentRef() { return *FSheets[static_cast<size_t>(FCurrent)]; }
  // Empties the workbook: one sheet of that name, nothing opened.
  void ResetWorkBook(const QString& file_base_name, const QString& sheet_name);
  // Raises when another sheet than `except` has the name, without regard to case, or the format
  // does not allow it.
  void CheckSheetName(const QString& name, int except) const;
  // Saves the workbook as `target` (WriteFile); a failure other than the file's own (EFileSaveError,
  // passed on as it is) becomes an EInOutError naming `target`.
  void WriteThrough(const QString& target);

  // The text of a date as the program's locale shows it, for messages.
  [[nodiscard]] static QString DateText(const QVariant& value);

  bool FActive = false;
  bool FShown = false;
  const QString FExtension;  // of the written file, with the point
  QString FFileBaseName;     // from NewWorkBook, already safe
  QString FOpenedFile;       // the file OpenFile read and showing writes over; "" none
  QString FBesideFile;       // the file OpenFile read that showing writes beside; "" none
  QStringList FUnheld;       // what that file holds and the workbook not
  QString FWrittenFile;
  QString FOpenFailure;
  std::vector<std::unique_ptr<MemorySheet>> FSheets;  // at least one
  int FCurrent = 0;
  int FFinalRows = 0;          // rows 1 .. this of the first sheet are finished (RowsFinal); 0 none
  bool FFinalRowsOff = false;  // no rows count as finished until NewWorkBook
  // The masks the formats number; added on the owner's thread, read by MaskText on any.
  mutable std::mutex FMasksLock;
  QStringList FMasks;                // guarded by FMasksLock
  QHash<QString, int32_t> FMaskIds;  // mask -> its number in FMasks; the owner's thread only
  // The cell texts, in large blocks: freeing a sheet frees a few blocks, not one string per cell.
  std::vector<std::unique_ptr<char16_t[]>> FTextBlocks;
  // Long cell texts: the strings as set, shared with whoever set them (never changed, so the cells'
  // views stay valid). From this length on a text is kept so.
  static constexpr qsizetype kSharedTextChars = 256;
  std::vector<QString> FSharedTexts;
  char16_t* FOpenTextBlock = nullptr;  // the block short texts go to
  qsizetype FTextBlockFree = 0;        // unused characters at its end
};

// A file name part from any text: "/", "\" and control characters become "_", leading dots and
// blanks go; the rest is kept whole up to 200 bytes of UTF-8 (what a file name may hold with a
// number and the extension); "Export" when nothing is left.
[[nodiscard]] QString SafeFileBaseName(const QString& text);

}  // namespace output::internal
