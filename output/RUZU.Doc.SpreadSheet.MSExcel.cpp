#include "output/RUZU.Doc.SpreadSheet.MSExcel.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringEncoder>

#include <xlsxwriter.h>

#include "foundation/Exceptions.h"
#include "foundation/Utils.FileTools.h"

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

TSS_MSExcelDriver::~TSS_MSExcelDriver() = default;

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

// One workbook written from the sheet: the columns when made, then the rows in order, then header,
// footer and the file. All its calls on one thread: the library's objects are not shared.
class TSS_MSExcelDriver::SheetWriter {
 public:
  // The library's temporary files go to `tmpdir`.
  SheetWriter(const TSS_MSExcelDriver& sheet, const QString& file, const QString& tmpdir, const QByteArray& sheet_name)
      : sheet_(sheet), book_(file, tmpdir) {
    worksheet_ = workbook_add_worksheet(book_.get(), sheet_name.constData());
    if (worksheet_ == nullptr) throw Exception(QStringLiteral("Das Arbeitsblatt kann nicht angelegt werden."));
    const std::vector<output::internal::SheetColumn>& columns = sheet.Columns();
    for (size_t c = 1; c <= columns.size(); ++c) {
      const double width = columns[c - 1].width_chars > 0 ? columns[c - 1].width_chars : LXW_DEF_COL_WIDTH;
      Check(worksheet_set_column(worksheet_, static_cast<lxw_col_t>(c - 1), static_cast<lxw_col_t>(c - 1), width,
                                 book_.Format(sheet.ColumnStyle(static_cast<int>(c)))));
    }
    for (size_t c = 1; c <= columns.size(); ++c) (void)ColumnFormat(static_cast<int>(c), true);
  }

  // Hands rows first .. last to the library; raises when it refuses a value.
  void WriteRows(int first, int last) {
    for (int r = first; r <= last; ++r) WriteRow(r);
  }

  // Header, footer and the file; raises when the file cannot be written.
  void Close() {
    const HeaderFooter& header = sheet_.Header();
    const HeaderFooter& footer = sheet_.Footer();
    if (!header.IsEmpty())
      worksheet_set_header(worksheet_, HeaderFooterText(header.left, header.center, header.right).constData());
    if (!footer.IsEmpty())
      worksheet_set_footer(worksheet_, HeaderFooterText(footer.left, footer.center, footer.right).constData());
    book_.Close();
  }

 private:
  using HeaderFooter = output::internal::HeaderFooter;

  // Most cells have no format of their own: their style is the column's, plain or bold with the row.
  lxw_format* ColumnFormat(int column, bool bold) {
    const auto c = static_cast<size_t>(column);
    if (c >= plain_.size()) {
      plain_.resize(c + 1);
      bold_.resize(c + 1);
    }
    if (plain_[c] == nullptr) {
      output::internal::CellStyle style = sheet_.ColumnStyle(column);
      plain_[c] = book_.Format(style);
      style.bold = true;
      bold_[c] = book_.Format(style);
    }
    return bold ? bold_[c] : plain_[c];
  }

  void WriteRow(int r) {
    const output::internal::SheetRow& row_data = sheet_.Row(r);
    const std::vector<SheetCell>& cells = row_data.cells;
    const bool row_plain = row_data.format.IsEmpty();
    output::internal::SheetFormat rest = row_data.format;
    rest.bold.reset();
    const bool row_bold_only = row_data.format.bold.value_or(false) && rest.IsEmpty();
    // Every cell lies in a column of the sheet's: a cell beyond them adds the column.
    for (int c = 1; c <= static_cast<int>(cells.size()); ++c) {
      const SheetCell& cell = cells[static_cast<size_t>(c - 1)];
      if (cell.kind == SheetCell::kEmpty) continue;
      lxw_format* format = nullptr;
      if (cell.format.IsEmpty() && (row_plain || row_bold_only))
        format = ColumnFormat(c, row_bold_only);
      else
        format = book_.Format(sheet_.EffectiveStyle(c, r));
      const auto row = static_cast<lxw_row_t>(r - 1);
      const auto col = static_cast<lxw_col_t>(c - 1);
      switch (cell.kind) {
        case SheetCell::kNumber:
          Check(worksheet_write_number(worksheet_, row, col, cell.number, format));
          break;
        case SheetCell::kText:
          Check(worksheet_write_string(worksheet_, row, col, utf8_.Encode(cell.Text()), format));
          break;
        case SheetCell::kFormula:
          Check(worksheet_write_formula(worksheet_, row, col, utf8_.Encode(cell.Text()), format));
          break;
        default:
          break;
      }
    }
  }

  const TSS_MSExcelDriver& sheet_;
  Workbook book_;
  lxw_worksheet* worksheet_ = nullptr;
  std::vector<lxw_format*> plain_, bold_;  // index column; nullptr until first asked
  Utf8Buffer utf8_;
};

// Writes the finished rows of the sheet into a workbook on a thread of its own while the owner fills
// the sheet: the library takes about half of the time of a large export, which then goes on beside
// the owner's work. The thread reads only what the sheet keeps fixed after RowsFinal.
class TSS_MSExcelDriver::EarlyWriter {
 public:
  // Starts writing into `file` (an empty file that exists, removed again unless kept).
  // Raises std::system_error when no thread can be started (the file is removed then).
  EarlyWriter(const TSS_MSExcelDriver& sheet, QString file, QString tmpdir, QByteArray sheet_name)
      : sheet_(sheet), file_(std::move(file)), tmpdir_(std::move(tmpdir)), sheet_name_(std::move(sheet_name)) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (...) {
      QFile::remove(file_);
      throw;
    }
  }
  // Stops after the rows being written; the file is removed unless kept. Closing the
  // unfinished workbook writes it first: the library has no other way to give up its temporary files.
  ~EarlyWriter() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    ready_.notify_one();
    if (thread_.joinable()) thread_.join();
    if (!kept_) QFile::remove(file_);
  }
  EarlyWriter(const EarlyWriter&) = delete;
  EarlyWriter& operator=(const EarlyWriter&) = delete;

  // Rows 1 .. last are finished.
  void Final(int last) {
    bool wake = false;
    {
      const std::lock_guard lock(mutex_);
      final_ = last;
      wake = waiting_ && final_ >= wanted_;
    }
    if (wake) ready_.notify_one();
  }
  // Writes the rows up to `last`, header and footer, closes the workbook and waits for that. True
  // when File() is complete; false when the library refused something.
  bool Finish(int last) {
    {
      const std::lock_guard lock(mutex_);
      finish_last_ = last;
    }
    ready_.notify_one();
    thread_.join();
    return complete_;
  }
  [[nodiscard]] const QString& File() const { return file_; }
  // The file has been taken (renamed): it is not removed.
  void Keep() { kept_ = true; }

 private:
  // Rows are taken in batches, so the owner wakes the thread once for many rows.
  static constexpr int kBatchRows = 64;

  void Run() {
    try {
      SheetWriter writer(sheet_, file_, tmpdir_, sheet_name_);
      int written = 1;  // the header row is finished when the thread starts
      writer.WriteRows(1, 1);
      for (;;) {
        int last = 0;
        bool finish = false;
        {
          std::unique_lock lock(mutex_);
          wanted_ = written + kBatchRows;
          waiting_ = true;
          ready_.wait(lock, [this] { return stop_ || finish_last_ >= 0 || final_ >= wanted_; });
          waiting_ = false;
          if (stop_) return;
          finish = finish_last_ >= 0;
          last = finish ? finish_last_ : final_;
        }
        writer.WriteRows(written + 1, last);
        written = last;
        if (finish) {
          writer.Close();
          complete_ = true;
          return;
        }
      }
    } catch (const Exception&) {       // NOLINT(bugprone-empty-catch): the whole file is written again, reporting it
    } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch)
    }
  }

  const TSS_MSExcelDriver& sheet_;
  const QString file_;
  const QString tmpdir_;
  const QByteArray sheet_name_;  // UTF-8
  // Guarded by mutex_.
  std::mutex mutex_;
  std::condition_variable ready_;  // rows finished, finishing asked or stopping
  int final_ = 0;                  // rows 1 .. final_ are finished
  int wanted_ = 0;                 // the waiting thread goes on once final_ reaches this
  bool waiting_ = false;
  int finish_last_ = -1;  // the last row to write once Finish asked; -1 before
  bool stop_ = false;
  bool complete_ = false;  // set by the thread before it ends, read after the join
  bool kept_ = false;
  std::thread thread_;  // last: started when everything above is ready
};

void TSS_MSExcelDriver::WriteFile(const QString& file) {
  if (const std::unique_ptr<EarlyWriter> early = std::move(FEarly)) {
    // The rows are mostly written: the rest goes after them and the workbook replaces `file`.
    std::error_code ec;
    if (early->Finish(RowCount())) {
      std::filesystem::rename(std::filesystem::path(early->File().toStdU16String()),
                              std::filesystem::path(file.toStdU16String()), ec);
      if (!ec) {
        early->Keep();
        return;
      }
    }
    // A failure there is met again below, where it is reported.
  }
  SheetWriter writer(*this, file, SpreadSheetExportFolder(), GetSheetName().toUtf8());
  writer.WriteRows(1, RowCount());
  writer.Close();
}

bool TSS_MSExcelDriver::RowsFinal(int last_row) {
  if (!FEarly) {
    if (GetVisible()) return false;  // the file is written
    // The writing starts beside the temporary file of the export, which takes it at the end.
    try {
      const QString folder = SpreadSheetExportFolder();
      FEarly =
          std::make_unique<EarlyWriter>(*this, MakeTempFileName(QStringLiteral("ssx"), QStringLiteral(".tmp"), folder),
                                        folder, GetSheetName().toUtf8());
    } catch (const Exception&) {
      return false;  // no temporary file: the whole file is written at the end, where a failure shows
    } catch (const std::system_error&) {
      return false;  // no thread: the same
    }
  }
  FEarly->Final(last_row);
  return true;
}

void TSS_MSExcelDriver::DropEarlyRows() { FEarly.reset(); }
