// The spreadsheet driver "Excel": writes the sheet as an Office Open XML workbook (.xlsx) and opens it
// with the desktop's program. Header and footer texts go into the file with their codes as they are,
// which the spreadsheet program interprets.
//
// Rows finished while the sheet is filled are converted and compressed on a thread of the driver's
// own, so the file is mostly written when it is shown; the file is the same as when written at once.
#pragma once

#include <memory>

#include "output/RUZU.Doc.SpreadSheet.h"
#include "output/internal/MemorySheet.h"

class TSS_MSExcelDriverClass final : public TSpreadSheetDriverClass {
 public:
  TSS_MSExcelDriverClass() : TSpreadSheetDriverClass(QStringLiteral("Excel")) {}
  [[nodiscard]] int IsInstalled() const override { return 1; }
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
  bool RowsFinal(int last_row) override;
  void DropEarlyRows() override;

 private:
  class SheetWriter;
  class EarlyWriter;
  // Converts the finished rows while the sheet is filled; nullptr before the first finished row, after
  // a change to a finished row and once the file is written.
  std::unique_ptr<EarlyWriter> FEarly;
};
