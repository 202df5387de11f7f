// The spreadsheet driver "Excel": writes the sheet as an Office Open XML workbook (.xlsx) and opens it
// with the desktop's program. Header and footer texts go into the file with their codes as they are,
// which the spreadsheet program interprets; together they take 255 characters at most. Their height
// adds to the page margin above or below the sheet.
//
// Rows finished while the sheet is filled are converted and compressed on a thread of the driver's
// own, so the file is mostly written when it is shown; the file is the same as when written at once.
// That holds for a workbook of one sheet; one with more is written whole when shown.
//
// Sheet names follow the format's rule (1 to 31 characters, none of []:*?/\ or a control character,
// no apostrophe at either end): NewSheet refuses others with a German message.
//
// pkAlign takes the program's alignment codes (-4131 left, -4152 right, -4108 centre, 1 general),
// pkUnderline True, False or its underline codes (-4142 none, 2 single, -4119 double, 4 and 5 single
// and double accounting). Dates and times become date numbers with a date format.
//
// OpenFile reads an .xlsx: the sheets in their order with their names, values (shared and inline
// strings, numbers, truth values as 1 and 0, error values as their text), formulas, column widths,
// the cells' number formats, fonts, styles, colours, alignment and wrapping, header and footer, page
// margins, frozen panes, the current cell, manual page breaks and print titles. The first sheet is
// current then.
#pragma once

#include <memory>

#include "output/RUZU.Doc.SpreadSheet.h"
#include "output/internal/MemorySheet.h"

class TSS_MSExcelDriverClass final : public TSpreadSheetDriverClass {
 public:
  TSS_MSExcelDriverClass() : TSpreadSheetDriverClass(QStringLiteral("Excel")) {}
  // 1 when the desktop has a program for .xlsx files, else 0.
  [[nodiscard]] int IsInstalled() const override;
  [[nodiscard]] std::unique_ptr<TSpreadSheetDriver> Create(TSpreadSheet* parent) const override;
  [[nodiscard]] bool HasAbillity(TSpreadSheetAbillity abillity) const override { return abillity == ssaDataArrays; }
  [[nodiscard]] QStringList GetFileExtensions() const override;
  // The limit of a cell text of the format.
  [[nodiscard]] int MaxCellTextLength() const override { return 32767; }
};

class TSS_MSExcelDriver final : public output::internal::MemorySheetDriver {
 public:
  explicit TSS_MSExcelDriver(TSpreadSheet* parent);
  // Stops writing early rows; a file not shown is removed.
  ~TSS_MSExcelDriver() override;
  static const TSS_MSExcelDriverClass& ClassType();

  QString GetVersion() override;  // the version of the file format's spreadsheet program, "12.0"
  QString GetDecimalSeparator() override { return QStringLiteral("."); }
  bool GetFormulaSeparators(QString& decimal, QString& param, QString& table) override;

 protected:
  void WriteFile(const QString& file) override;
  void ReadFile(const QString& file, output::internal::LoadedBook& book) override;
  // The first sheet, as the spreadsheet program takes it.
  [[nodiscard]] int OpenedSheet(int /*count*/) const override { return 0; }
  [[nodiscard]] bool SheetNameAllowed(const QString& name) const override;
  [[nodiscard]] bool AlignmentOfCode(int code, std::optional<TAlignment>& alignment) const override;
  [[nodiscard]] bool UnderlineOfCode(int code, output::internal::Underline& underline) const override;
  [[nodiscard]] bool DatesAsNumbers() const override { return true; }
  bool RowsFinal(int last_row) override;
  void DropEarlyRows() override;

 private:
  class SheetWriter;
  class EarlyWriter;
  // Converts the finished rows while the sheet is filled; nullptr before the first finished row, after
  // a change to a finished row and once the file is written.
  std::unique_ptr<EarlyWriter> FEarly;
};
