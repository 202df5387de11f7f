// The spreadsheet driver "OpenCalc": writes the workbook as an OpenDocument spreadsheet (.ods, a zip of
// "mimetype" stored first, content.xml, styles.xml, settings.xml and META-INF/manifest.xml) and opens it
// with the desktop's program. Masks become number, currency, per-cent or text styles; header and footer
// codes become the file's fields; each sheet has a page style of its own for them.
//
// pkAlign takes the program's alignment codes (1 left, 2 centre, 3 right, 0 standard), pkUnderline
// True, False or its underline codes (0 none, 1 single, 2 double, 3 to 18 dotted, dashed, wavy and
// bold lines), pkBold True, False or a font weight (150 and more is bold). Dates and times become
// their text.
//
// OpenFile reads an .ods: the tables with their names, values (numbers, percentages and currencies as
// numbers, texts with their paragraphs, blanks and tabs, truth values as 1 and 0, dates and times as
// the texts the file shows), formulas, column widths, the cells' fonts, styles, colours, alignment,
// wrapping and number formats (as masks), headers and footers (their fields and character styles as
// codes), print titles, page breaks, frozen panes and the current cell. The last sheet is current then.
#pragma once

#include <QByteArray>
#include <QList>

#include "output/RUZU.Doc.SpreadSheet.h"
#include "output/internal/MemorySheet.h"

class TSS_OpenCalcDriverClass final : public TSpreadSheetDriverClass {
 public:
  TSS_OpenCalcDriverClass() : TSpreadSheetDriverClass(QStringLiteral("OpenCalc")) {}
  // 1 when the desktop has a program for .ods files, else 0.
  [[nodiscard]] int IsInstalled() const override;
  [[nodiscard]] std::unique_ptr<TSpreadSheetDriver> Create(TSpreadSheet* parent) const override;
  [[nodiscard]] bool HasAbillity(TSpreadSheetAbillity abillity) const override {
    return abillity == ssaPageField || abillity == ssaLongHeaderFooters;
  }
  [[nodiscard]] QStringList GetFileExtensions() const override;
};

class TSS_OpenCalcDriver final : public output::internal::MemorySheetDriver {
 public:
  explicit TSS_OpenCalcDriver(TSpreadSheet* parent);
  static const TSS_OpenCalcDriverClass& ClassType();

  QString GetVersion() override { return GetActive() ? QStringLiteral("1.0") : QString(); }
  bool GetFormulaSeparators(QString& decimal, QString& param, QString& table) override;

  // The region of a header or footer ("style:header" ...) for one section text in the code
  // language: "&&" one ampersand, "&P" (with "&" and digits right after it: an offset) page number,
  // "&N" page count, "&D" date, "&T" time, "&F" file name, "&A" sheet name, "&B" "&I" "&U" "&E" "&S"
  // "&X" "&Y" switch character styles, font codes kept out; any other "&" code, lower case included,
  // is dropped with its ampersand; "&L", "&C", "&R", font names and sizes are read and left to the
  // region. The result is the inner XML of a <text:p>; `span_styles` collects the text properties of
  // the character styles used, style i named "HF" + (i + 1).
  [[nodiscard]] static QByteArray HeaderFooterTextXml(const QString& codes, QList<QByteArray>& span_styles);

 protected:
  void WriteFile(const QString& file) override;
  void ReadFile(const QString& file, output::internal::LoadedBook& book) override;
  // The last sheet, as the spreadsheet program takes it on first use.
  [[nodiscard]] int OpenedSheet(int count) const override { return count - 1; }
  // Not empty, none of []*?:/\ (the program's own rule).
  [[nodiscard]] bool SheetNameAllowed(const QString& name) const override;
  [[nodiscard]] bool AlignmentOfCode(int code, std::optional<TAlignment>& alignment) const override;
  [[nodiscard]] bool UnderlineOfCode(int code, output::internal::Underline& underline) const override;
  [[nodiscard]] bool WeightIsBold(double weight) const override { return weight >= 150; }

 private:
  class ContentStyles;
  // The table of one sheet: its column styles added to `column_styles`, the columns appended to `head`,
  // the rows to `rows_xml`. `column_prefix` starts the names of its column styles.
  void WriteTable(const output::internal::MemorySheet& sheet, const QByteArray& column_prefix, ContentStyles& styles,
                  QByteArray& column_styles, QByteArray& head, QByteArray& rows_xml) const;
};
