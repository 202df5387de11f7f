// What the long and the short printout read alike: an item's prices and flags from the bid in
// bidder mode or else from the calculation view (through ItemValues), its unit-price components, the currency and the
// discount percentage of the summary, the totals of the summary and the signature block.
#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "foundation/Currency.h"
#include "foundation/Utils.ZVBtypes.Decs.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "persistence/OP.Core.h"

class TCustBQRTFDevice;
class TProject;
class TProjectDevice;

namespace output::internal {

struct PrintValues {
  bool present = false;            // the item has data of the device's kind
  std::optional<double> quantity;  // as entered
  TDecs quantity_decs;             // the markup decimals for a markup item
  std::optional<Currency> price;   // the bid's unit price, else the view's effective unit price
  Currency tp_discounted;
  Currency total_discounted;
  bool total_too_large = false;  // the section's total after its discount lies beyond the money range
  bool tp_able = false;
  bool sum_able = false;
  bool price_effective = true;
  TDiscountKind discount_kind = dkPercent;
  // The quantity with its places as its field shows it; empty without one.
  [[nodiscard]] QString QuantityText() const { return quantity ? quantity_decs.Fmt(*quantity, true) : QString(); }
};
// Read through the device's ItemValues (TProjectDevice::ValuesOf).
[[nodiscard]] PrintValues ReadPrintValues(TProjectDevice& device, TBQItem& item);

// The value of a unit-price component of the item's data; false when it has none.
bool ReadComponent(TProjectDevice& device, TBQItem& item, TUPKind kind, Currency& value);

// One printed unit-price component of an item: its name in the BQ (empty without one) and its value.
struct UPPart {
  TUPKind kind = ukUP1;
  QString name;
  bool is_null = true;  // the item's data has no value for it
  Currency value;
};
// The components of an item whose unit price is split (ukUP1 .. ukUP6 as the item has them, in that
// order); none for another item.
[[nodiscard]] std::vector<UPPart> ReadUPParts(TProjectDevice& device, TBQItem& item);

// The short currency name of the project; empty without a project or currency.
[[nodiscard]] QString CurrencyShortName(TProject* project);
// The discount percentage of the summary rounded to the project's discount decimals (2 without a
// project).
[[nodiscard]] double RoundNachlass(TProject* project, double value);

// The summary below the sums table: the total, the discount of `nachlass` percent on it, the net, the
// VAT rate (0 when none applies: TProjectDevice::VATRate) and its amount, each amount on the places
// of total prices by its rule (model/internal/Totals.h).
struct SummaryTotals {
  Currency total;
  Currency less;
  Currency net;
  double vat = 0;
  // None where the money range cannot hold it, of a net it holds: the summary says it is too large.
  std::optional<Currency> vat_amount;
  std::optional<Currency> gross;
  // The BQ's total lies beyond the money range (ItemValues::TotalSumDiscountedOutOfRange): so does
  // every amount formed from it, and the summary says so for each.
  bool too_large = false;
  QString nachlass_text;  // the percentage with the project's discount decimals
  QString vat_text;       // the rate with the project's VAT decimals
};
[[nodiscard]] SummaryTotals ComputeSummaryTotals(TCustBQRTFDevice& device, TBQItem& bq, Currency total,
                                                 double nachlass);

// The space and the signature below the summary: the standard caption under a line as wide as the
// page's usable width, the stored RTF merged, or the stored plain text escaped.
[[nodiscard]] QByteArray SignatureRTF(TCustBQRTFDevice& device);

}  // namespace output::internal
