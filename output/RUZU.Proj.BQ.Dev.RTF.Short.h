// The short-text printout: the BQ as one compact RTF table in 8-point Arial with its own page
// header (date, page, project, BQ, client, contractor, column captions), one row per section
// heading, per position a description row, a row with number, short text (with the bidder's text
// additions and note), quantity, unit, unit price and total, one row per unit-price component and a
// spacer row; one sum row per section; then the summary section (sums table, total, discount, net,
// VAT, gross, signature line). Items removed from the BQ are left out. Blank or priced. Lengths are
// thousandths of a millimetre. One BQ per walk; main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>

#include "output/RUZU.Proj.BQ.Dev.RTF.h"

class TBQRTFShortDevice : public TCustBQRTFDevice {
 public:
  enum TPosColumnKind : uint8_t { pcNr, pcBez, pcMass, pcUnit, pcEP, pcGP };
  struct TPosColumn {
    int32_t Width = 0;
    TTabAlign Align = taLeft;
    QString Caption;
  };
  using TPosColumns = std::array<TPosColumn, 6>;
  // Indentation and row heights of the sums table.
  struct TSumOpts {
    int Spaces = 2;
    int SpaceMax = 3000;
    int Factor = 2;
  };

  explicit TBQRTFShortDevice(TProject* owner, const TProjectDeviceClass& cls = ClassType());
  ~TBQRTFShortDevice() override;
  static const TCustBQRTFDeviceClass& ClassType();

  // The walk's write step: the BQ's begin builds styles, sections and the page header, its end
  // writes the document.
  void WriteItem(TBQItem& item, bool begin) override;

  // Edges of the columns: the sum of the widths before / up to and with the column; the middle;
  // the point text aligns to (left edge, right edge for right and decimal alignment, middle).
  [[nodiscard]] int32_t ColLeft(TPosColumnKind column) const;
  [[nodiscard]] int32_t ColRight(TPosColumnKind column) const;
  [[nodiscard]] int32_t ColMiddle(TPosColumnKind column) const;
  [[nodiscard]] int32_t ColPoint(TPosColumnKind column) const;
  // The short name of the project's currency.
  [[nodiscard]] QString CurrencyStr();
  // Stored rounded half up to the project's largest discount decimals.
  [[nodiscard]] double Nachlass() const { return FNachlass; }
  void SetNachlass(double value);
  // Width times "_" for a blank printout; empty for null; else the value with the project's unit
  // or total price decimals, thousands separators and the currency placed as its format says.
  [[nodiscard]] QByteArray FormatPrice(bool is_null, int width, bool unit_price, Currency value);
  // The base's discount text with caption and currency signs.
  QByteArray DiscountText(TBQItem& item);
  // Space after a paragraph of three quarters of a line of the default font.
  [[nodiscard]] QByteArray SpaceAfterRTF() const;
  // Structures whose sum rows were written, in the order they ended.
  [[nodiscard]] const std::vector<TBQItem*>& Sums() const { return FSums; }

  void WriteSummary(TBQItem& bq);
  void WriteSumTable();
  void WritePrintInfo(TBQItem& bq);

  // ---- Options ----
  QString ColHeader;  // not used by the printout
  bool Lines = false;
  bool Summary = false;
  bool Contents = false;  // not used by the printout
  bool SuppressEmptySums = false;
  TSumOpts SumOpts;
  bool ShortExt = true;  // not used by the printout
  TPosColumns PosColumns;
  bool WriteTextParams = false;  // the item text with its entries filled in below the short text
  bool WriteText2 = false;       // the bidder's note below the short text
  bool UseDisplayKennung = false;
  int32_t UPPartWidth = 0;  // the widest component name, set with the styles
  // The number column's width is its least: at the begin of a BQ it widens to the BQ's widest
  // number (bold in the heading rows) and the text column gives way by as much, down to
  // kLeastTextColumn; a position number is never broken. Without a text measurer nothing widens.
  static constexpr int32_t kLeastTextColumn = 30000;
  static constexpr int32_t kNumberPadding = 1000;  // beside the widest number, for the word processor's rounding

 private:
  void CreateStyleSheets(TBQItem& bq);
  void FitNumberColumn(TBQItem& bq);
  // From the text column's left edge to the table's right edge.
  [[nodiscard]] int32_t TextCellWidth() const { return ColRight(pcGP) - ColLeft(pcBez); }
  void WriteHeaderFooter(TBQItem& item, bool summary, TSection& section);
  void WriteLevelHead(TBQItem& item);
  void WritePosition(TBQItem& item);
  void WriteLevelSum(TBQItem& item);
  QString CellText(TBQItem& item);
  [[nodiscard]] bool IsRemoved(TBQItem& item) const;
  [[nodiscard]] int ArialFontNr();
  // An amount of the summary; with `too_large` (an amount beyond the money range) the words saying so.
  QByteArray SummaryAmount(Currency value, bool too_large);
  TSection& Body() { return GetDataSection(); }

  std::vector<TBQItem*> FSums;  // borrowed from the printed BQ
  double FNachlass = 0;
  int32_t FNumberGrowth = 0;  // what FitNumberColumn added to the number column
};
