// One interface to a spreadsheet program for the rest of the program: the driver contract
// (TSpreadSheetDriver, with its class-level questions in one descriptor per driver), the program-wide
// registry of drivers and the facade TSpreadSheet that a caller creates by driver name.
//
// The drivers of this program are file writers: each keeps a workbook of sheets in memory and writes
// it as a file of its program's format when shown, then opens that file with the desktop's program.
// OpenFile reads an existing file of that format into memory; showing writes it back over the file,
// or as a new file when it was opened read-only or holds what the workbook cannot keep
// (output/internal/MemorySheet.h). Rows and
// columns count from 1. Number-format masks use "," for thousands and "." for decimals whatever the
// locale, the notation both file formats store. Main thread only; the registry is filled at start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>
#include <QVariant>

#include "text/Utils.RTF.Hlp.h"

class TSpreadSheet;
class TSpreadSheetDriver;

enum TSpreadSheetAbillity : uint8_t { ssaPageField, ssaLongHeaderFooters, ssaDataArrays };
// Scoped: the rich-text layer has a tab alignment of its own named taCenter.
enum class TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

// A range end: a whole column, a whole row or one cell.
struct TRangeRec {
  enum TRangeKind : uint8_t { rkColumn, rkRow, rkCell };
  TRangeKind Kind = rkCell;
  int Column = 0;
  int Row = 0;
  [[nodiscard]] static TRangeRec Create(TRangeKind kind, int column, int row) { return {kind, column, row}; }
};

struct TUsedRows {
  int Min = 0;
  int Max = 0;
};

// ---------------------------------------------------------------------------------------------------
// The class-level side of a driver: one static descriptor per driver class. Masks are built from the
// descriptor's two separators without creating a driver.

class TSpreadSheetDriverClass {
 public:
  explicit TSpreadSheetDriverClass(QString name);
  virtual ~TSpreadSheetDriverClass();
  TSpreadSheetDriverClass(const TSpreadSheetDriverClass&) = delete;
  TSpreadSheetDriverClass& operator=(const TSpreadSheetDriverClass&) = delete;

  // The name the registry looks the driver up by.
  [[nodiscard]] const QString& GetName() const { return FName; }
  // Above 0 when the driver's files can be opened on this machine: the desktop has a program for them,
  // or did not answer whether it has (asked again the next time).
  [[nodiscard]] virtual int IsInstalled() const = 0;
  // A new driver owned by the caller; `parent` is the facade that will own it.
  [[nodiscard]] virtual std::unique_ptr<TSpreadSheetDriver> Create(TSpreadSheet* parent) const = 0;
  [[nodiscard]] virtual bool HasAbillity(TSpreadSheetAbillity abillity) const = 0;
  // Extensions without the point.
  [[nodiscard]] virtual QStringList GetFileExtensions() const = 0;
  // The longest text a cell of this program takes, in UTF-16 units; 0 for no limit.
  [[nodiscard]] virtual int MaxCellTextLength() const { return 0; }

  // Sets the mask separators: "," thousands and "." decimals, the notation the files store, whatever
  // the user's locale. `full_init` asks no program: there is none to ask.
  virtual void InitFormats(bool full_init) const;
  [[nodiscard]] QChar GetMaskQuoteSign() const { return u'"'; }

  // "#,##0" and, for decs > 0, "." and that many "0".
  [[nodiscard]] QString GetFloatMask(uint8_t decs) const;
  // GetFloatMask(min_decs); then, when min < max, "." (if min is 0) and max - min times "#"; then,
  // with a unit, a separator (a blank, or '" "' with `quote_space_sep`) and the unit in quotes.
  [[nodiscard]] QString GetFloatMask(uint8_t min_decs, uint8_t max_decs, const QString& unit,
                                     bool quote_space_sep) const;
  // The number part of GetFloatMask(min, max) with the quoted currency placed by `curr_fmt`: 0 before,
  // 1 after, 2 before with a blank, else after with a blank. An empty currency adds nothing.
  [[nodiscard]] QString GetCurrMask(uint8_t min_decs, uint8_t max_decs, uint8_t curr_fmt,
                                    const QString& currency) const;
  // The currency looked up in CurrList(): negative decimals are taken from the other count, then
  // from the currency (the program's currency decimals when it is not listed); its format and sign,
  // or for an unlisted one the program's format and `currency` itself (the program's sign when empty).
  [[nodiscard]] QString GetCurrMask(const QString& currency, int min_decs, int max_decs) const;
  // The mask of the program's own currency.
  [[nodiscard]] QString GetCurrencyMask() const;

 private:
  const QString FName;
  // The mask separators; class-level state, set by InitFormats.
  mutable QChar FThousandSeparator = u',';
  mutable QChar FDecimalSeparator = u'.';
};

// ---------------------------------------------------------------------------------------------------
// A driver instance: one workbook of one spreadsheet program, owned by its facade.

class TSpreadSheetDriver {
 public:
  enum TParamKind : uint8_t {
    pkFontName,
    pkFontSize,
    pkBold,
    pkItalic,
    pkUnderline,
    pkStrikeThrough,
    pkFormat,
    pkValue,
    pkAlign
  };

  TSpreadSheetDriver(const TSpreadSheetDriverClass& cls, TSpreadSheet* parent);
  virtual ~TSpreadSheetDriver();
  TSpreadSheetDriver(const TSpreadSheetDriver&) = delete;
  TSpreadSheetDriver& operator=(const TSpreadSheetDriver&) = delete;

  [[nodiscard]] const TSpreadSheetDriverClass& ClassInfo() const { return FClass; }
  // The messages of the last failed activation.
  [[nodiscard]] const QStringList& LastErrors() const { return FLastErrors; }

  [[nodiscard]] virtual bool GetActive() = 0;
  [[nodiscard]] virtual int GetMaxColumns() = 0;
  [[nodiscard]] virtual QString GetVersion() = 0;
  [[nodiscard]] virtual bool GetVisible() = 0;
  virtual void SetActive(bool value) = 0;
  virtual void SetVisible(bool value) = 0;
  virtual void SetRange(const TRangeRec& from, const TRangeRec& to, TParamKind kind, const QVariant& value) = 0;
  // pkValue with a list fills the row from column 1; anything else applies to the whole row.
  virtual void SetRow(int row, TParamKind kind, const QVariant& value) = 0;
  virtual void SetColumn(int column, TParamKind kind, const QVariant& value) = 0;
  virtual void SetCell(int column, int row, TParamKind kind, const QVariant& value) = 0;
  // A new workbook of `pages` sheets (at least 1) with the program's default sheet names. `name` names
  // the file the workbook is written to.
  virtual bool NewWorkBook(const QString& name, int pages) = 0;
  // Width in digit widths; the caption goes to row 1 as bold text.
  virtual void ColumnFmt(int column, int width, const QString& caption, const QString& format,
                         TAlignment alignment) = 0;
  virtual void ColumnFmtTMM(int column, int width_tmm, const QString& caption, const QString& format,
                            TAlignment alignment) = 0;
  virtual void ColumnWrapText(int column, bool wrap) = 0;
  // The column's font: the name when not empty, the size in points when above 0, and the four styles
  // as the set says (styles not in it are switched off).
  virtual void ColumnFont(int column, const QString& font, int size, TFontStyles styles) = 0;
  virtual void CellValue(int column, int row, const QVariant& value) = 0;
  virtual void CellValFmt(int column, int row, const QVariant& value, const QString& format) = 0;
  // The only way to put a formula into a cell; texts set as values never become formulas.
  virtual void CellFormula(int column, int row, const QString& formula) = 0;
  virtual void CellBold(int column, int row, bool bold) = 0;
  virtual void CellItalic(int column, int row, bool italic) = 0;
  virtual void CellUnderline(int column, int row, bool underline) = 0;
  virtual void CellStrikeOut(int column, int row, bool strike_out) = 0;
  virtual void CellWrap(int column, int row, bool wrap) = 0;
  virtual void CellAlignment(int column, int row, TAlignment alignment) = 0;
  // The colour of the cell's text; system colours are resolved to their RGB values.
  virtual void CellFontColor(int column, int row, TColor color) = 0;
  // The cell becomes the current cell of the sheet.
  virtual void CellSelect(int column, int row) = 0;
  // Texts in the header and footer code language (TSpreadSheet::ExH...); `height` in centimetres.
  virtual void SetHeader(const QString& left, const QString& center, const QString& right, double height) = 0;
  virtual void SetFooter(const QString& left, const QString& center, const QString& right, double height) = 0;
  // Columns 1 .. column and rows 1 .. row stay in view while the rest scrolls; 0 and 0 changes nothing.
  virtual void Freeze(int column, int row) = 0;
  // The column and the row are repeated on every printed page; 0 leaves that one as it is.
  virtual void MarkHeaderPrint(int column, int row) = 0;
  // A manual page break above the row.
  virtual void PageBreak(int row) = 0;
  virtual void BeginUpdate() {}
  virtual void EndUpdate() {}
  [[nodiscard]] virtual QString GetSheetName() = 0;
  virtual void SetSheetName(const QString& value) = 0;
  // A new sheet after the last one becomes the current sheet; `name` names it when not empty.
  virtual bool NewSheet(const QString& name) = 0;
  // Opens an existing document of the driver's program (`read_only`: it is never written over); the
  // driver says which of its sheets becomes current. Raises a German Exception when it cannot.
  virtual void OpenFile(const QString& file_name, bool read_only) = 0;
  // The program's decimal separator; the base answers the program's format settings'.
  [[nodiscard]] virtual QString GetDecimalSeparator();
  // The base answers false with three empty texts.
  virtual bool GetFormulaSeparators(QString& decimal, QString& param, QString& table);
  // Null for an empty cell.
  [[nodiscard]] virtual QVariant GetCellValue(int column, int row) = 0;
  [[nodiscard]] virtual TUsedRows GetUsedRows() = 0;

 protected:
  QStringList FLastErrors;

 private:
  const TSpreadSheetDriverClass& FClass;
  TSpreadSheet* const FParent;  // the owning facade; not owned
};

// ---------------------------------------------------------------------------------------------------
// The facade. Created with a driver name, it owns one driver and forwards to it.

class TSpreadSheet {
 public:
  // Raises Exception('Die Tabellenkalkulation "<name>" konnte nicht gefunden werden!') when no usable
  // driver has the name.
  explicit TSpreadSheet(const QString& driver_name);
  ~TSpreadSheet();
  TSpreadSheet(const TSpreadSheet&) = delete;
  TSpreadSheet& operator=(const TSpreadSheet&) = delete;

  [[nodiscard]] TSpreadSheetDriver& Driver() { return *FDriver; }
  [[nodiscard]] const QString& DriverName() const { return FDriverName; }
  [[nodiscard]] bool Active() { return FDriver->GetActive(); }
  // True also initialises the driver's formats, whether or not the activation succeeded.
  void SetActive(bool value);
  [[nodiscard]] bool Visible() { return FDriver->GetVisible(); }
  void SetVisible(bool value) { FDriver->SetVisible(value); }
  [[nodiscard]] QString Version() { return FDriver->GetVersion(); }
  // The version up to its first "." as a number; 0 when that is no whole number.
  [[nodiscard]] int MainVersion();
  [[nodiscard]] int MaxColumns() { return FDriver->GetMaxColumns(); }
  [[nodiscard]] QString SheetName() { return FDriver->GetSheetName(); }
  void SetSheetName(const QString& value) { FDriver->SetSheetName(value); }
  [[nodiscard]] QString DecimalSeparator() { return FDriver->GetDecimalSeparator(); }
  [[nodiscard]] TUsedRows UsedRows() { return FDriver->GetUsedRows(); }
  [[nodiscard]] QStringList LastErrors() const { return FDriver->LastErrors(); }
  [[nodiscard]] QString LastErrorLines() const;  // joined with CR LF

  bool Open();  // SetActive(true), then Active()
  void Close() { SetActive(false); }
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }

  bool NewWorkBook(const QString& name, int pages) { return FDriver->NewWorkBook(name, pages); }
  bool NewSheet(const QString& name) { return FDriver->NewSheet(name); }
  void OpenFile(const QString& file_name, bool read_only) { FDriver->OpenFile(file_name, read_only); }
  void ColumnFmt(int column, int width, const QString& caption, const QString& format, TAlignment alignment) {
    FDriver->ColumnFmt(column, width, caption, format, alignment);
  }
  void ColumnFmtTMM(int column, int width_tmm, const QString& caption, const QString& format, TAlignment alignment) {
    FDriver->ColumnFmtTMM(column, width_tmm, caption, format, alignment);
  }
  void ColumnWrapText(int column, bool wrap) { FDriver->ColumnWrapText(column, wrap); }
  void CellValue(int column, int row, const QVariant& value) { FDriver->CellValue(column, row, value); }
  void CellValFmt(int column, int row, const QVariant& value, const QString& format) {
    FDriver->CellValFmt(column, row, value, format);
  }
  void CellFormula(int column, int row, const QString& formula) { FDriver->CellFormula(column, row, formula); }
  void CellFmt(int column, int row, const QString& format) {
    FDriver->SetCell(column, row, TSpreadSheetDriver::pkFormat, format);
  }
  void CellBold(int column, int row, bool value) { FDriver->CellBold(column, row, value); }
  void CellItalic(int column, int row, bool value) { FDriver->CellItalic(column, row, value); }
  void CellUnderline(int column, int row, bool value) { FDriver->CellUnderline(column, row, value); }
  void CellStrikeOut(int column, int row, bool value) { FDriver->CellStrikeOut(column, row, value); }
  // Sets the styles that are in the set; the others stay as they are.
  void CellFontStyles(int column, int row, TFontStyles styles);
  void CellWrap(int column, int row, bool value) { FDriver->CellWrap(column, row, value); }
  void CellAlignment(int column, int row, TAlignment alignment) { FDriver->CellAlignment(column, row, alignment); }
  void CellFontColor(int column, int row, TColor color) { FDriver->CellFontColor(column, row, color); }
  void CellSelect(int column, int row) { FDriver->CellSelect(column, row); }
  void ColumnFont(int column, const QString& font, int size, TFontStyles styles) {
    FDriver->ColumnFont(column, font, size, styles);
  }
  void Freeze(int column, int row) { FDriver->Freeze(column, row); }
  void MarkHeaderPrint(int column, int row) { FDriver->MarkHeaderPrint(column, row); }
  void PageBreak(int row) { FDriver->PageBreak(row); }
  void SetRange(const TRangeRec& from, const TRangeRec& to, TSpreadSheetDriver::TParamKind kind,
                const QVariant& value) {
    FDriver->SetRange(from, to, kind, value);
  }
  void SetRow(int row, TSpreadSheetDriver::TParamKind kind, const QVariant& value) {
    FDriver->SetRow(row, kind, value);
  }
  void SetColumn(int column, TSpreadSheetDriver::TParamKind kind, const QVariant& value) {
    FDriver->SetColumn(column, kind, value);
  }
  void SetCell(int column, int row, TSpreadSheetDriver::TParamKind kind, const QVariant& value) {
    FDriver->SetCell(column, row, kind, value);
  }
  void SetHeader(const QString& left, const QString& center, const QString& right, double height) {
    FDriver->SetHeader(left, center, right, height);
  }
  void SetFooter(const QString& left, const QString& center, const QString& right, double height) {
    FDriver->SetFooter(left, center, right, height);
  }
  void BeginUpdate() { FDriver->BeginUpdate(); }
  void EndUpdate() { FDriver->EndUpdate(); }
  [[nodiscard]] QVariant GetCellValue(int column, int row) { return FDriver->GetCellValue(column, row); }
  [[nodiscard]] QVariantList GetCellValues(const std::vector<int>& columns, int row);
  // Empties the three texts first.
  bool GetFormulaSeparators(QString& decimal, QString& param, QString& table);
  [[nodiscard]] bool HasAbillity(TSpreadSheetAbillity abillity) const {
    return FDriver->ClassInfo().HasAbillity(abillity);
  }

  // ---- Registry ----
  // nullptr is ignored. Before the first look-up the class moves to the end of the registered list;
  // afterwards it joins the usable list at its end, only when installed. When the first look-up finds
  // no registered class installed, every one is usable, and so is every later one: a driver writes its
  // file without the program and says that none opens it.
  static void RegisterDriver(const TSpreadSheetDriverClass* cls);
  static void UnRegisterDriver(const TSpreadSheetDriverClass* cls);
  // The first usable driver of that name, compared without regard to case; nullptr when none. The
  // first look-up keeps the registered drivers that are installed, in registration order.
  [[nodiscard]] static const TSpreadSheetDriverClass* GetDriver(const QString& name);
  [[nodiscard]] static int GetDriverCount();
  [[nodiscard]] static const TSpreadSheetDriverClass* GetDriverIdx(int index);  // nullptr outside
  [[nodiscard]] static QString GetDefDriver();                                  // "" when none
  // Empties both lists and forgets the look-up (program end).
  static void ClearDriverRegistry();

  // ---- Class functions by driver name: "" (masks) or '"' when no usable driver has the name ----
  static void InitFormats(const QString& driver_name);
  [[nodiscard]] static QString GetCurrencyMask(const QString& driver_name);
  [[nodiscard]] static QString GetCurrMask(const QString& driver_name, const QString& currency, int min_decs,
                                           int max_decs);
  [[nodiscard]] static QString GetCurrMask(const QString& driver_name, uint8_t min_decs, uint8_t max_decs,
                                           uint8_t curr_fmt, const QString& currency);
  [[nodiscard]] static QString GetFloatMask(const QString& driver_name, uint8_t decs);
  [[nodiscard]] static QString GetFloatMask(const QString& driver_name, uint8_t min_decs, uint8_t max_decs,
                                            const QString& unit);
  [[nodiscard]] static QChar GetMaskQuoteSign(const QString& driver_name);

  // ---- Texts ----
  // Line breaks become single LF, tabs blanks, form feeds LF; a text starting with "=" gets a blank
  // in front.
  [[nodiscard]] static QString CorrectLongText(const QString& text);
  // The same without the blank: for texts that go into a cell as a typed string.
  [[nodiscard]] static QString UniformLineBreaks(const QString& text);
  // Header and footer codes.
  [[nodiscard]] static QString ExHAlign(TAlignment alignment);  // "&L", "&R", "&C"
  [[nodiscard]] static QString ExHFont(const QString& font);    // &"font"
  [[nodiscard]] static QString ExHFontSize(int size);           // "&" and the number
  [[nodiscard]] static QString ExHFontStyle(TFontStyles styles);
  [[nodiscard]] static QString StrToExH(const QString& text);  // every "&" doubled

 private:
  const QString FDriverName;
  std::unique_ptr<TSpreadSheetDriver> FDriver;
};

// The folder the drivers write their workbooks to: per user ("Ruzodadarizadid/Export" in the user's
// data folder) and never cleared by the program, since the spreadsheet program may keep a file open
// after this program has ended.
[[nodiscard]] QString SpreadSheetExportFolder();
// Points the drivers to another folder; empty restores the default.
void SetSpreadSheetExportFolder(const QString& folder);
