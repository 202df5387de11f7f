#include "output/RUZU.Doc.SpreadSheet.MSExcel.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/Exceptions.h"
#include "output/internal/DesktopMime.h"
#include "output/internal/SheetFileReader.h"
#include "output/internal/XlsxWriter.h"

namespace {

using output::internal::CellStyle;
using output::internal::SheetCell;
using output::internal::XlsxWriter;

}  // namespace

std::unique_ptr<TSpreadSheetDriver> TSS_MSExcelDriverClass::Create(TSpreadSheet* parent) const {
  return std::make_unique<TSS_MSExcelDriver>(parent);
}

int TSS_MSExcelDriverClass::IsInstalled() const {
  return output::internal::DesktopOpens(
             QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"))
             ? 1
             : 0;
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

QString TSS_MSExcelDriver::GetVersion() { return GetActive() ? QStringLiteral("12.0") : QString(); }

bool TSS_MSExcelDriver::GetFormulaSeparators(QString& decimal, QString& param, QString& table) {
  decimal = QStringLiteral(".");
  param = QStringLiteral(",");
  table = QStringLiteral("!");
  return true;
}

// One workbook written from the sheets: per sheet the cell formats of the columns first, then the rows
// in order, then the sheet with columns, header and footer; the file last. The rows may be written on
// another thread than the file, one after the other.
class TSS_MSExcelDriver::SheetWriter {
 public:
  // Starts with the sheet `index`. Raises a German Exception when its name is one the format does
  // not allow.
  SheetWriter(const TSS_MSExcelDriver& driver, int index) : driver_(driver) { Begin(index); }

  // Starts the sheet `index` after the one before has ended.
  void Begin(int index) {
    sheet_ = &driver_.Sheet(index);
    if (!XlsxWriter::IsValidSheetName(sheet_->name))
      throw Exception(QStringLiteral("Das Arbeitsblatt kann nicht angelegt werden."));
    columns_.clear();
    plain_.clear();
    bold_.clear();
    const std::vector<output::internal::SheetColumn>& columns = sheet_->columns;
    for (size_t c = 1; c <= columns.size(); ++c)
      columns_.push_back({columns[c - 1].width_chars, book_.Style(driver_.ColumnStyle(*sheet_, static_cast<int>(c)))});
    for (size_t c = 1; c <= columns.size(); ++c) (void)ColumnFormat(static_cast<int>(c), true);
  }

  void WriteRows(int first, int last) {
    for (int r = first; r <= last; ++r) WriteRow(r);
  }

  void EndSheet(bool selected) {
    book_.EndSheet(sheet_->name, columns_, sheet_->header.Codes(), sheet_->footer.Codes(), sheet_->layout, selected);
  }

  // Writes the file; raises when it cannot be written.
  void Close(const QString& file, int active_sheet) { book_.Finish(file, active_sheet); }

 private:
  // Most cells have no format of their own: their style is the column's, plain or bold with the row.
  int ColumnFormat(int column, bool bold) {
    const auto c = static_cast<size_t>(column);
    if (c >= plain_.size()) {
      plain_.resize(c + 1, -1);
      bold_.resize(c + 1, -1);
    }
    if (plain_[c] < 0) {
      CellStyle style = driver_.ColumnStyle(*sheet_, column);
      plain_[c] = book_.Style(style);
      style.bold = true;
      bold_[c] = book_.Style(style);
    }
    return bold ? bold_[c] : plain_[c];
  }

  void WriteRow(int r) {
    const output::internal::SheetRow& row_data = sheet_->Row(r);
    const std::vector<SheetCell>& cells = row_data.cells;
    const bool row_plain = row_data.format.IsEmpty();
    output::internal::SheetFormat rest = row_data.format;
    rest.bold.reset();
    const bool row_bold_only = row_data.format.bold.value_or(false) && rest.IsEmpty();
    book_.BeginRow(r);
    // Every cell lies in a column of the sheet's: a cell beyond them adds the column.
    for (int c = 1; c <= static_cast<int>(cells.size()); ++c) {
      const SheetCell& cell = cells[static_cast<size_t>(c - 1)];
      if (cell.kind == SheetCell::kEmpty) continue;
      const int format = cell.format.IsEmpty() && (row_plain || row_bold_only)
                             ? ColumnFormat(c, row_bold_only)
                             : book_.Style(driver_.EffectiveStyle(*sheet_, c, r));
      switch (cell.kind) {
        case SheetCell::kNumber:
          book_.Number(c, cell.number, format);
          break;
        case SheetCell::kText:
          book_.String(c, cell.Text(), format);
          break;
        case SheetCell::kFormula:
          book_.Formula(c, cell.Text(), format);
          break;
        default:
          break;
      }
    }
    book_.EndRow();
  }

  const TSS_MSExcelDriver& driver_;
  const output::internal::MemorySheet* sheet_ = nullptr;
  XlsxWriter book_;
  std::vector<output::internal::XlsxColumn> columns_;
  std::vector<int> plain_, bold_;  // index column; -1 until first asked
};

// Writes the finished rows of the sheet into the workbook on a thread of its own while the owner fills
// the sheet: converting and compressing the rows takes about half of the time of a large export, which
// then goes on beside the owner's work. The thread reads only what the sheet keeps fixed after
// RowsFinal.
class TSS_MSExcelDriver::EarlyWriter {
 public:
  // Writes the first sheet, the only one while rows are written early. Raises a German Exception for
  // a sheet name the format does not allow and std::system_error when no thread can be started.
  explicit EarlyWriter(const TSS_MSExcelDriver& driver) : writer_(driver, 0), thread_([this] { Run(); }) {}
  // Stops after the rows being written.
  ~EarlyWriter() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    ready_.notify_one();
    if (thread_.joinable()) thread_.join();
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
  // Writes the rows up to `last` and waits for that. True when the writer has every row; the file is
  // then written with Writer() on the caller's thread.
  bool Finish(int last) {
    {
      const std::lock_guard lock(mutex_);
      finish_last_ = last;
    }
    ready_.notify_one();
    thread_.join();
    return complete_;
  }
  SheetWriter& Writer() { return writer_; }

 private:
  // Rows are taken in batches, so the owner wakes the thread once for many rows.
  static constexpr int kBatchRows = 64;

  void Run() {
    try {
      int written = 1;  // the header row is finished when the thread starts
      writer_.WriteRows(1, 1);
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
        writer_.WriteRows(written + 1, last);
        written = last;
        if (finish) {
          complete_ = true;
          return;
        }
      }
    } catch (const Exception&) {       // NOLINT(bugprone-empty-catch): the whole file is written again, reporting it
    } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch)
    }
  }

  SheetWriter writer_;
  // Guarded by mutex_.
  std::mutex mutex_;
  std::condition_variable ready_;  // rows finished, finishing asked or stopping
  int final_ = 0;                  // rows 1 .. final_ are finished
  int wanted_ = 0;                 // the waiting thread goes on once final_ reaches this
  bool waiting_ = false;
  int finish_last_ = -1;  // the last row to write once Finish asked; -1 before
  bool stop_ = false;
  bool complete_ = false;  // set by the thread before it ends, read after the join
  std::thread thread_;     // last: started when everything above is ready
};

void TSS_MSExcelDriver::WriteFile(const QString& file) {
  const int active = CurrentSheet();
  if (const std::unique_ptr<EarlyWriter> early = std::move(FEarly)) {
    // The rows are mostly written: the rest goes after them. Rows are written early only while the
    // workbook has one sheet.
    if (SheetCount() == 1 && early->Finish(Sheet(0).RowCount())) {
      early->Writer().EndSheet(true);
      early->Writer().Close(file, 0);
      return;
    }
    // A failure there is met again below, where it is reported.
  }
  SheetWriter writer(*this, 0);
  for (int i = 0; i < SheetCount(); ++i) {
    if (i > 0) writer.Begin(i);
    writer.WriteRows(1, Sheet(i).RowCount());
    writer.EndSheet(i == active);
  }
  writer.Close(file, active);
}

bool TSS_MSExcelDriver::RowsFinal(int last_row) {
  if (!FEarly) {
    if (GetVisible()) return false;  // the file is written
    try {
      FEarly = std::make_unique<EarlyWriter>(*this);
    } catch (const Exception&) {
      return false;  // a sheet name the format refuses: reported when the file is written
    } catch (const std::system_error&) {
      return false;  // no thread: the whole file is written at the end
    }
  }
  FEarly->Final(last_row);
  return true;
}

void TSS_MSExcelDriver::DropEarlyRows() { FEarly.reset(); }

void TSS_MSExcelDriver::ReadFile(const QString& file, output::internal::LoadedBook& book) {
  output::internal::ReadXlsxBook(file, book);
}

bool TSS_MSExcelDriver::SheetNameAllowed(const QString& name) const { return XlsxWriter::IsValidSheetName(name); }

bool TSS_MSExcelDriver::AlignmentOfCode(int code, std::optional<TAlignment>& alignment) const {
  switch (code) {
    case -4131:  // xlLeft
      alignment = TAlignment::taLeftJustify;
      return true;
    case -4152:  // xlRight
      alignment = TAlignment::taRightJustify;
      return true;
    case -4108:  // xlCenter
      alignment = TAlignment::taCenter;
      return true;
    case 1:  // xlGeneral: the program's default
      alignment.reset();
      return true;
    default:
      return false;
  }
}

bool TSS_MSExcelDriver::UnderlineOfCode(int code, output::internal::Underline& underline) const {
  using output::internal::Underline;
  switch (code) {
    case -4142:  // xlUnderlineStyleNone
      underline = Underline::kNone;
      return true;
    case 2:  // xlUnderlineStyleSingle
      underline = Underline::kSingle;
      return true;
    case -4119:  // xlUnderlineStyleDouble
      underline = Underline::kDouble;
      return true;
    case 4:  // xlUnderlineStyleSingleAccounting
      underline = Underline::kSingleAccounting;
      return true;
    case 5:  // xlUnderlineStyleDoubleAccounting
      underline = Underline::kDoubleAccounting;
      return true;
    default:
      return false;
  }
}
