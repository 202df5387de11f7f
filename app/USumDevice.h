// The bidder's totals of a project as rows: one row per section and per BQ, each after the rows of
// its sub-sections, and under the last BQ its discount, the sum after discount, the VAT and the gross
// amount. The device walks the BQ tree like every output device and appends to a row list instead of
// writing a file; the sums window shows the rows as they come.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "gaeb/RUZU.Proj.BQ.Dev.h"

class TBQItem;
class THeadedProjObj;
class TProject;

// One row of the sums: the kind caption ("Summe Titel"), the item's number and caption, the formatted
// amount (in brackets when it does not count) and whether the row is drawn bold. Summary rows have
// no number and caption.
struct TSumRow {
  QString Caption;
  QString No;
  QString Text;
  QString Amount;
  bool Bold = false;
  friend bool operator==(const TSumRow&, const TSumRow&) = default;
};

class TSumDevice : public TProjectDevice {
 public:
  // Raises EOutOfParent for a nullptr project.
  explicit TSumDevice(TProject* owner);
  static const TProjectDeviceClass& ClassType();

  // The rows go to `rows` (borrowed, may be null: then nothing is written). Set before a walk.
  void SetRows(std::vector<TSumRow>* rows) { FRows = rows; }
  [[nodiscard]] std::vector<TSumRow>* Rows() const { return FRows; }

  // On the way down counts the BQ and its sections; on the way up appends the row of a section or
  // BQ, and after the last BQ the summary rows.
  void WriteItem(TBQItem& item, bool begin) override;

  // The rows of every BQ of `project`, with `header` (VAT, currency) and the bid of `bidder_id`.
  [[nodiscard]] static std::vector<TSumRow> Collect(TProject& project, const THeadedProjObj& header, TInt64 bidder_id);

 private:
  void AddSummaryRows(TBQItem& bq);
  void AddRow(const QString& caption, const QString& no, const QString& text, const QString& amount, bool bold);

  std::vector<TSumRow>* FRows = nullptr;
  int32_t FCount = 0;  // rows the BQ being walked adds: the BQ and its sections
};
