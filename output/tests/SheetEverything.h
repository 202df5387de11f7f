// A workbook of everything the spreadsheet drivers write, for the drivers' tests and for the tool
// that makes the readers' fuzz seeds from it (tools/sheetseeds). Tests and tools only.
#pragma once

#include <QString>
#include <QVariant>

#include "output/RUZU.Doc.SpreadSheet.h"

namespace sheet_everything {

using namespace Qt::StringLiterals;

// A workbook of everything the drivers write: two sheets, column formats with the masks of the
// export, texts with blanks, tabs and lines, a formula, cell formats, colours and fonts, header and
// footer with fields and switches, frozen panes, the current cell, print titles, page breaks.
inline void WriteEverything(TSpreadSheet& ss) {
  const QString driver = ss.DriverName();
  ss.NewWorkBook(u"Alles"_s, 1);
  ss.ColumnFmt(1, 8, u"Nr"_s, u"@"_s, TAlignment::taLeftJustify);
  ss.ColumnFmt(2, 12, u"Menge"_s, TSpreadSheet::GetFloatMask(driver, 0, 3, QString()), TAlignment::taRightJustify);
  ss.ColumnFmt(3, 12, u"Preis"_s, TSpreadSheet::GetCurrMask(driver, u"EUR"_s, 2, 2), TAlignment::taRightJustify);
  ss.ColumnFmtTMM(4, 25000, u"Nachlass"_s, TSpreadSheet::GetFloatMask(driver, 0, 2, u"%"_s), TAlignment::taCenter);
  ss.ColumnFmt(5, 40, u"Text"_s, u"@"_s, TAlignment::taLeftJustify);
  ss.ColumnWrapText(5, true);
  ss.ColumnFont(6, u"Arial"_s, 14, fsItalic);
  for (int r = 2; r <= 12; ++r) {
    ss.CellValue(1, r, QString::number(r - 1) + u".10"_s);
    ss.CellValue(2, r, r * 1.25);
    ss.CellValue(3, r, r * 10.5);
    ss.CellValue(4, r, r % 3);
    ss.CellValue(5, r, u"  Zeile\t"_s + QString::number(r) + u"\nzweite & <dritte>  "_s);
    ss.CellValue(6, r, u"Arial"_s);
  }
  ss.SetRow(3, TSpreadSheetDriver::pkBold, true);
  ss.CellFormula(2, 13, u"=SUM(B2:B12)"_s);
  ss.CellValFmt(3, 13, 0.25, u"0%"_s);
  ss.CellUnderline(5, 4, true);
  ss.CellStrikeOut(5, 5, true);
  ss.CellFontColor(5, 6, 0x0000FF);
  ss.CellAlignment(1, 7, TAlignment::taCenter);
  ss.SetCell(5, 8, TSpreadSheetDriver::pkUnderline, driver == u"Excel" ? QVariant(-4119) : QVariant(2));
  ss.SetHeader(TSpreadSheet::ExHFont(u"Arial"_s) + TSpreadSheet::ExHFontSize(12) + u"&BAngebot&B "_s +
                   TSpreadSheet::StrToExH(u"A & B"_s),
               u"Seite &P von &N"_s, u"&D &T"_s, 1);
  ss.SetFooter(u"&F"_s, QString(), u"&IEnde&I"_s, 1.5);
  ss.Freeze(1, 1);
  ss.MarkHeaderPrint(1, 1);
  ss.PageBreak(6);
  ss.PageBreak(10);
  ss.NewSheet(u"Zweites"_s);
  ss.CellValue(1, 1, u"zwei"_s);
  ss.CellSelect(2, 3);
  ss.SetFooter(QString(), u"&P"_s, QString(), 0);
}

}  // namespace sheet_everything
