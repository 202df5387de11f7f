// The spreadsheet driver "OpenCalc": writes the sheet as an OpenDocument spreadsheet (.ods, a zip of
// "mimetype" stored first, content.xml, styles.xml and META-INF/manifest.xml) and opens it with the
// desktop's program. Masks become number, currency or text styles; header and footer codes become
// the file's fields.
#pragma once

#include <QByteArray>
#include <QList>

#include "output/RUZU.Doc.SpreadSheet.h"
#include "output/internal/MemorySheet.h"

class TSS_OpenCalcDriverClass final : public TSpreadSheetDriverClass {
 public:
  TSS_OpenCalcDriverClass() : TSpreadSheetDriverClass(QStringLiteral("OpenCalc")) {}
  [[nodiscard]] int IsInstalled() const override { return 1; }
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
};
