// The dump of an open tender: what the program understood of a GAEB file, as one JSON document.
// It shows the controller's state (the header as the window shows it, the BQ items in tree order
// with their estimate and bid views) and the messages the devices reported; amounts are exact
// decimal texts. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "gaeb/RUZU.Proj.BQ.Dev.Errors.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.h"

class TDProject;

namespace gaebcheck {

class JsonWriter;

// One message of a device: kind, the number of the item it concerns (empty without item) and the
// line as the program shows it.
struct ErrorLine {
  TItemErrorKind kind = iekComment;
  QString no;
  QString text;
};

// The messages of device runs in the order reported. A device hands its whole collection to every
// report, so entries taken from the same collection before are not taken again.
class ErrorLog {
 public:
  // Call while the collection's items are alive (inside the verification handler).
  void Take(const TItemErrors& errors);
  [[nodiscard]] const std::vector<ErrorLine>& Lines() const { return lines_; }
  [[nodiscard]] bool HasCritical() const;

 private:
  const TItemErrors* last_ = nullptr;  // the collection taken from last; only compared, never read
  int taken_ = 0;                      // entries of `last_` taken so far
  std::vector<ErrorLine> lines_;
};

// The statistics of reading a bid back, copied from the reading device before it goes.
struct ReadBackStats {
  struct Entry {
    TItemReadDataErrorKind kind = rdeNoRead;
    QString no;
    QString cap;
    TItemKind item_kind = ikUnknown;
    int32_t read_count = 0;
  };
  TItemKindCountAr read{};  // records of the bid read, by item kind
  std::vector<Entry> entries;

  [[nodiscard]] static ReadBackStats From(const TItemReadDataErrors& errors);
};

// What the dump says about the file besides the controller's state.
struct DumpSource {
  TGAEBKind phase = gkUnknown;  // the tender's exchange phase
  const ErrorLog* errors = nullptr;
  // Set after a read-back: its statistics and messages.
  const ReadBackStats* read_back = nullptr;
  const ErrorLog* read_back_errors = nullptr;
};

// Writes the whole document for the tender open in `ctl` (requires ctl.IsActive()).
void WriteDump(JsonWriter& json, TDProject& ctl, const DumpSource& source);

}  // namespace gaebcheck
