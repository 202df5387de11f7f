// Worksheets written as an Office Open XML workbook (.xlsx): the cell formats, per sheet the rows in
// order, the columns, header and footer, and the package around them. The sheets come one after the
// other: the rows of one, then EndSheet, then the rows of the next; the cell formats are shared.
//
// The rows are compressed as they come, so a writer fed on a thread of its own while a sheet is still
// filled has little left to do at the end. What the sheet's head needs of them (the used range) and
// the columns are written last: the head is compressed on its own and put in front of the rows.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>

#include "output/internal/MemorySheet.h"

namespace output::internal {

struct XlsxColumn {
  double width_chars = 0;  // 0: the spreadsheet's default width
  int style = 0;           // from XlsxWriter::Style; 0 none
};

class XlsxWriter {
 public:
  // Raises a German Exception when the compressor cannot be set up.
  XlsxWriter();
  ~XlsxWriter();
  XlsxWriter(const XlsxWriter&) = delete;
  XlsxWriter& operator=(const XlsxWriter&) = delete;

  // The number of the cell format `style` in the file, added when new; 0 is the default format.
  int Style(const CellStyle& style);

  // Rows in ascending order from 1, cells of a row in ascending columns from 1.
  void BeginRow(int row);
  void Number(int column, double value, int style);
  // A string cell exactly as given; an empty text leaves only the cell's format.
  void String(int column, QStringView text, int style);
  // A formula with or without its leading "=".
  void Formula(int column, QStringView formula, int style);
  void EndRow();

  // Saves the workbook as `file`, whole or not at all (AtomicSaveStream). Header and footer are texts
  // of the code language ("&L", "&C", "&R" ...); "" leaves them out, and so does a text of more than
  // 255 characters, which the spreadsheet programs refuse. `layout` gives the frozen panes, the
  // current cell, the print titles and the manual page breaks. Raises a German Exception when the
  // sheet name is one the format does not allow, EFileSaveError when the file cannot be written. The
  // writer is spent afterwards.
  void Finish(const QString& file, const QString& sheet_name, const std::vector<XlsxColumn>& columns,
              const QString& header, const QString& footer, const SheetLayout& layout = {});
  // Ends the sheet whose rows came so far, as Finish does with one sheet; the next rows start the
  // next sheet. `selected`: the sheet is the current one. Raises a German Exception when the name is
  // one the format does not allow or an ended sheet has it (without regard to case). The sheet is
  // kept compressed in memory until Finish.
  void EndSheet(const QString& sheet_name, const std::vector<XlsxColumn>& columns, const QString& header,
                const QString& footer, const SheetLayout& layout, bool selected = true);
  // Saves the workbook of the ended sheets (at least one) as `file`, whole or not at all;
  // `active_sheet` (from 0) is shown first. Raises EFileSaveError when the file cannot be written. The
  // writer is spent.
  void Finish(const QString& file, int active_sheet);

  // True when the format allows `name` as a sheet name: 1 to 31 characters, none of []:*?/\ nor a
  // control character and no apostrophe at either end.
  static bool IsValidSheetName(const QString& name);

 private:
  class Deflater;
  struct DoneSheet;
  void Cell(int column, int style, const char* type);
  void Flush();

  // Cell formats in the order of their numbers; fonts and number formats as they are first used.
  std::vector<CellStyle> styles_;
  QHash<CellStyle, int> style_numbers_;
  struct Font {
    uint8_t styles = 0;  // bold 1, italic 2, strike-out 8
    Underline underline = Underline::kNone;
    int size = 0;        // 0: the default size
    int32_t color = -1;  // 0xRRGGBB; -1 the theme's text colour
    QString name;        // "": the default font
    friend bool operator==(const Font&, const Font&) = default;
  };
  std::vector<Font> fonts_;  // font 0 is plain
  std::vector<int> style_fonts_, style_masks_;
  QHash<QString, int> masks_;  // mask -> number format id (from 164)
  std::vector<QString> mask_order_;

  std::unique_ptr<Deflater> body_;  // the sheet from <sheetData> on
  QByteArray pending_;              // XML not yet handed to the compressor
  int row_ = 0;
  bool any_row_ = false;
  int min_row_ = 0, max_row_ = 0, min_col_ = 0, max_col_ = 0;  // the used range; 0 while empty
  std::vector<DoneSheet> done_;                                // the ended sheets
};

// Tests only: sizes and offsets from `bytes` on are written with the ZIP64 fields (normally 4 GB).
void SetXlsxZip64LimitForTests(uint64_t bytes);

}  // namespace output::internal
