#include "output/RUZU.Doc.SpreadSheet.MSExcel.h"

#include <algorithm>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QStringEncoder>

#include <xlsxwriter.h>

#include "foundation/Exceptions.h"

namespace {

using output::internal::CellStyle;
using output::internal::SheetCell;

// The workbook of one write; closes it in every case (a close without success leaves a file the
// caller removes).
class Workbook {
 public:
  Workbook(const QString& file, const QString& tmpdir) : tmpdir_(tmpdir.toLocal8Bit()) {
    lxw_workbook_options options{};
    // Rows are written in order, so the library streams them instead of keeping every cell.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir_.data();
    options.use_zip64 = LXW_TRUE;
    book_ = workbook_new_opt(file.toLocal8Bit().constData(), &options);
    if (book_ == nullptr) throw Exception(QStringLiteral("Die Arbeitsmappe kann nicht angelegt werden."));
  }
  ~Workbook() {
    if (book_ != nullptr) workbook_close(book_);
  }
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  lxw_workbook* get() { return book_; }
  void Close() {
    const lxw_error error = workbook_close(book_);
    book_ = nullptr;
    if (error != LXW_NO_ERROR) throw Exception(QString::fromUtf8(lxw_strerror(error)));
  }

  // One format per distinct style; the library owns the formats.
  lxw_format* Format(const CellStyle& style) {
    if (const auto found = formats_.constFind(style); found != formats_.cend()) return *found;
    lxw_format* f = workbook_add_format(book_);
    if (style.bold) format_set_bold(f);
    if (style.italic) format_set_italic(f);
    if (style.underline) format_set_underline(f, LXW_UNDERLINE_SINGLE);
    if (style.strike_out) format_set_font_strikeout(f);
    if (style.wrap) format_set_text_wrap(f);
    if (style.top) format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
    if (style.has_align) {
      switch (style.align) {
        case TAlignment::taRightJustify:
          format_set_align(f, LXW_ALIGN_RIGHT);
          break;
        case TAlignment::taCenter:
          format_set_align(f, LXW_ALIGN_CENTER);
          break;
        default:
          format_set_align(f, LXW_ALIGN_LEFT);
          break;
      }
    }
    if (!style.mask.isEmpty()) format_set_num_format(f, style.mask.toUtf8().constData());
    formats_.insert(style, f);
    return f;
  }

 private:
  QByteArray tmpdir_;
  lxw_workbook* book_ = nullptr;
  QHash<CellStyle, lxw_format*> formats_;
};

void Check(lxw_error error) {
  // A string cut to the format's limit is written; every other refusal ends the write.
  if (error != LXW_NO_ERROR) throw Exception(QString::fromUtf8(lxw_strerror(error)));
}

// Cell texts as the library takes them, UTF-8 ending in a zero, encoded into one buffer used again for
// every cell instead of a new string each.
class Utf8Buffer {
 public:
  // Valid until the next call.
  const char* Encode(QStringView text) {
    QStringEncoder encoder(QStringEncoder::Utf8);
    const qsizetype space = encoder.requiredSpace(text.size()) + 1;
    if (static_cast<qsizetype>(buffer_.size()) < space) buffer_.resize(static_cast<size_t>(space));
    char* end = encoder.appendToBuffer(buffer_.data(), text);
    *end = '\0';
    return buffer_.data();
  }

 private:
  std::vector<char> buffer_;
};

// The three sections in one text of the code language: "&L" left, "&C" centre, "&R" right.
QByteArray HeaderFooterText(const QString& left, const QString& center, const QString& right) {
  QString text;
  if (!left.isEmpty()) text += QStringLiteral("&L") + left;
  if (!center.isEmpty()) text += QStringLiteral("&C") + center;
  if (!right.isEmpty()) text += QStringLiteral("&R") + right;
  return text.toUtf8();
}

}  // namespace

std::unique_ptr<TSpreadSheetDriver> TSS_MSExcelDriverClass::Create(TSpreadSheet* parent) const {
  return std::make_unique<TSS_MSExcelDriver>(parent);
}

QStringList TSS_MSExcelDriverClass::GetFileExtensions() const {
  return {QStringLiteral("xls"), QStringLiteral("xlsx")};
}

TSS_MSExcelDriver::TSS_MSExcelDriver(TSpreadSheet* parent)
    : MemorySheetDriver(ClassType(), parent, QStringLiteral(".xlsx")) {}

const TSS_MSExcelDriverClass& TSS_MSExcelDriver::ClassType() {
  static const TSS_MSExcelDriverClass descriptor;
  return descriptor;
}

QString TSS_MSExcelDriver::GetVersion() { return GetActive() ? QStringLiteral(LXW_VERSION) : QString(); }

bool TSS_MSExcelDriver::GetFormulaSeparators(QString& decimal, QString& param, QString& table) {
  decimal = QStringLiteral(".");
  param = QStringLiteral(",");
  table = QStringLiteral("!");
  return true;
}

void TSS_MSExcelDriver::WriteFile(const QString& file) {
  Workbook book(file, SpreadSheetExportFolder());
  lxw_worksheet* sheet = workbook_add_worksheet(book.get(), GetSheetName().toUtf8().constData());
  if (sheet == nullptr) throw Exception(QStringLiteral("Das Arbeitsblatt kann nicht angelegt werden."));

  const int columns = ColumnCount();
  for (int c = 1; c <= static_cast<int>(Columns().size()); ++c) {
    const output::internal::SheetColumn& col = Columns()[static_cast<size_t>(c - 1)];
    const double width = col.width_chars > 0 ? col.width_chars : LXW_DEF_COL_WIDTH;
    Check(worksheet_set_column(sheet, static_cast<lxw_col_t>(c - 1), static_cast<lxw_col_t>(c - 1), width,
                               book.Format(ColumnStyle(c))));
  }
  if (!Header().IsEmpty())
    worksheet_set_header(sheet, HeaderFooterText(Header().left, Header().center, Header().right).constData());
  if (!Footer().IsEmpty())
    worksheet_set_footer(sheet, HeaderFooterText(Footer().left, Footer().center, Footer().right).constData());

  // Most cells have no format of their own: their style is the column's, plain or bold with the row.
  std::vector<lxw_format*> plain(static_cast<size_t>(columns) + 1), bold(static_cast<size_t>(columns) + 1);
  for (int c = 1; c <= columns; ++c) {
    CellStyle style = ColumnStyle(c);
    plain[static_cast<size_t>(c)] = book.Format(style);
    style.bold = true;
    bold[static_cast<size_t>(c)] = book.Format(style);
  }
  Utf8Buffer utf8;
  for (int r = 1; r <= RowCount(); ++r) {
    const output::internal::SheetRow& row_data = Row(r);
    const std::vector<SheetCell>& cells = row_data.cells;
    const bool row_plain = row_data.format.IsEmpty();
    output::internal::SheetFormat rest = row_data.format;
    rest.bold.reset();
    const bool row_bold_only = row_data.format.bold.value_or(false) && rest.IsEmpty();
    const int used = std::min(static_cast<int>(cells.size()), columns);
    for (int c = 1; c <= used; ++c) {
      const SheetCell& cell = cells[static_cast<size_t>(c - 1)];
      if (cell.kind == SheetCell::kEmpty) continue;
      lxw_format* format = nullptr;
      if (cell.format.IsEmpty() && row_plain)
        format = plain[static_cast<size_t>(c)];
      else if (cell.format.IsEmpty() && row_bold_only)
        format = bold[static_cast<size_t>(c)];
      else
        format = book.Format(EffectiveStyle(c, r));
      const auto row = static_cast<lxw_row_t>(r - 1);
      const auto col = static_cast<lxw_col_t>(c - 1);
      switch (cell.kind) {
        case SheetCell::kNumber:
          Check(worksheet_write_number(sheet, row, col, cell.number, format));
          break;
        case SheetCell::kText:
          Check(worksheet_write_string(sheet, row, col, utf8.Encode(cell.Text()), format));
          break;
        case SheetCell::kFormula:
          Check(worksheet_write_formula(sheet, row, col, utf8.Encode(cell.Text()), format));
          break;
        default:
          break;
      }
    }
  }
  book.Close();
}
