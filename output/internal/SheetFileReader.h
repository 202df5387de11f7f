// Reading existing workbooks for the spreadsheet drivers' OpenFile: the zip around them and the two
// formats' XML, read into a LoadedBook (MemorySheet.h). The files come from outside: every entry is
// bounded in size, entries are only looked up by names the reader builds (a name in the file never
// becomes a path on disk), and counts the file states (repeated rows and cells) are bounded by the
// sheet's size and a total number of cells.
#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "output/internal/MemorySheet.h"

struct zip;

namespace output::internal {

// A zip archive opened for reading. Every failure raises a German Exception.
class ZipInput {
 public:
  // The largest entry read, uncompressed.
  static constexpr qint64 kMaxEntryBytes = qint64{256} << 20;

  explicit ZipInput(const QString& file);
  ~ZipInput();
  ZipInput(const ZipInput&) = delete;
  ZipInput& operator=(const ZipInput&) = delete;

  // The entry's bytes; nullopt when the archive has no entry of that name.
  [[nodiscard]] std::optional<QByteArray> Read(const QString& name);

 private:
  struct zip* zip_ = nullptr;
};

// At most this many cells, values or formats, are read from one workbook.
constexpr qint64 kMaxLoadedCells = qint64{4} << 20;

// Office Open XML (.xlsx). Raises a German Exception when the file is none or is damaged.
void ReadXlsxBook(const QString& file, LoadedBook& book);
// OpenDocument spreadsheet (.ods). Raises a German Exception when the file is none or is damaged.
void ReadOdsBook(const QString& file, LoadedBook& book);

}  // namespace output::internal
