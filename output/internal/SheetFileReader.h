// Reading existing workbooks for the spreadsheet drivers' OpenFile: the zip around them and the two
// formats' XML, read into a LoadedBook (MemorySheet.h): values, formulas, formats, columns, header and
// footer, view and printout, and a list of what the file holds that the workbook cannot keep.
//
// The files come from outside, so everything is bounded by what the file expands to, not by what it
// declares: the bytes unpacked from each entry and from all together, the cells (each repeated cell
// counted), the characters of the texts (each repeated text and each cell's counted), the strings of
// the shared table, the nesting of elements. Counts from the file are checked before they are added
// or multiplied. Each part is read once, as it is unpacked (XmlPull.h); two sheets naming one part
// are refused. Entries are only looked up by names the reader builds: a name in the file never
// becomes a path on disk.
#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QSet>
#include <QString>

#include "output/internal/MemorySheet.h"
#include "output/internal/XmlPull.h"

struct zip;

namespace output::internal {

// A zip archive opened for reading. Every failure raises a German Exception.
class ZipInput {
 public:
  // The most bytes one entry, and all entries read together, may unpack to.
  static constexpr qint64 kMaxEntryBytes = qint64{256} << 20;
  static constexpr qint64 kMaxTotalBytes = qint64{512} << 20;

  explicit ZipInput(const QString& file);
  ~ZipInput();
  ZipInput(const ZipInput&) = delete;
  ZipInput& operator=(const ZipInput&) = delete;

  // The entry read as XML piece by piece while it is unpacked; nullptr when the archive has no entry of
  // that name. Raises when it was read before or unpacks to more than the limits allow. The reader
  // borrows the archive: it must not outlive it.
  [[nodiscard]] std::unique_ptr<XmlPull> Xml(const QString& name);
  // A small entry whole (up to `max_bytes`); nullopt when there is none of that name.
  [[nodiscard]] std::optional<QByteArray> Read(const QString& name, qint64 max_bytes);
  // True when an entry's name starts with `prefix`.
  [[nodiscard]] bool HasEntryUnder(const QString& prefix) const;

 private:
  class Entry;
  // The entry's index after the checks of Xml and Read; -1 when there is none.
  qint64 Open(const QString& name, qint64 max_bytes, qint64& size);

  struct zip* zip_ = nullptr;
  qint64 unpacked_ = 0;  // bytes unpacked from all entries so far
  QSet<QString> opened_;
};

// Limits of one workbook read, each repeated cell and text counted.
constexpr qint64 kMaxLoadedCells = MemorySheetDriver::kMaxOpenedCells;
constexpr qint64 kMaxLoadedChars = qint64{64} << 20;  // the characters of all cell texts and formulas
constexpr qint64 kMaxCellChars = qint64{1} << 20;     // one cell's text or formula
constexpr qint64 kMaxSharedStrings = kMaxLoadedCells;

// Office Open XML (.xlsx). Raises a German Exception when the file is none, is damaged or passes a limit.
void ReadXlsxBook(const QString& file, LoadedBook& book);
// The MIME type of an OpenDocument spreadsheet, as its "mimetype" entry holds it.
inline constexpr char kOdsMimeType[] = "application/vnd.oasis.opendocument.spreadsheet";
// OpenDocument spreadsheet (.ods). Raises a German Exception when the file is none, is damaged or passes
// a limit.
void ReadOdsBook(const QString& file, LoadedBook& book);

}  // namespace output::internal
