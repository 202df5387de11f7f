// The arithmetic that the totals of a BQ share: the discount record of one item (kind, value,
// decimal places) applied to an amount, and the entries of a markup item with the sums of its base
// and its amount. All money is Currency (exact ten-thousandths), each amount by its rule in
// model/internal/Totals.h, rounded commercially (half away from zero) to the places the records carry.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "foundation/Currency.h"
#include "foundation/Utils.ZVBtypes.Decs.h"
#include "foundation/Utils.ZVBtypes.h"
#include "model/RUZU.DB.Types.BQ.h"

class TBQCalcData;
class TBQItem;

// An amount before and after a discount.
struct TDiscountRec {
  Currency Ammount;     // before the discount (for a lump sum: the lump sum)
  Currency Discount;    // taken off
  Currency Discounted;  // after the discount
};

// The discount of one item: a percentage, an amount taken off, or a lump sum that replaces the
// amount (TBQCalcData::TDiscount).
struct TBQCalcDiscount {
  TDouble Value;  // percent for dkPercent, amount for dkAbsolute and dkLumpSum; null: no discount
  TDiscountKind Kind = dkPercent;
  TDecs Decs;    // places of the value
  TDecs TPDecs;  // places of total prices

  [[nodiscard]] static TBQCalcDiscount Create(TDiscountKind kind, bool is_null, double value, TDecs decs,
                                              TDecs tp_decs);
  void Init(TDiscountKind kind, bool is_null, double value, TDecs decs, TDecs tp_decs);
  // dkPercent, no value, the default places of discounts and of total prices.
  void Clear();
  // From a calculation view: its kind (dkPercent below sections), its places and its discount
  // rounded to them; cleared when the item may carry no discount.
  void Init(const TBQCalcData& data);
  // Applies the discount to an amount that is already rounded. Raises EOverflow when a result
  // leaves the currency range (a huge value from a file); a total that catches it stays null.
  [[nodiscard]] TDiscountRec CalcR(Currency amount) const;
};

// One position that a markup item charges on (TBQItem::TItemMarkup).
struct TItemMarkup {
  QString No;
  int64_t ID = 0;
  TBQItem* Item = nullptr;  // not owned
  TItemPriceKinds PriceKinds;
  TDouble Quantity;  // the quantity the markup counts
  bool DefinesQuantity = false;
  TCurrency UP;
  bool IsTPAble = false;
  TDouble Discount;  // percent
  TDecs QuantityDecs;
  TDecs UPDecs;
  TDecs TPDecs;

  // From the position's calculation view of `calc_kind` (made when missing): with `whole_quantity`
  // its quantity read rounded, else the smaller of `part_quantity` and its quantity. A bid's entries
  // are filled from the bid by MarkupListing (model/ItemValues.h).
  void Init(TBQItem* position, uint8_t calc_kind, bool whole_quantity, double part_quantity);
  // True when the quantity or the unit price is missing: such an entry adds nothing to a sum.
  [[nodiscard]] bool IsUnset() const { return Quantity.IsNull() || UP.IsNull(); }
  // Quantity x UP rounded to TPDecs (TotalPrice); 0 when unset. Raises EOverflow outside the currency
  // range.
  [[nodiscard]] Currency GetTP() const;
  // GetTP after the position's discount (DiscountedTP): the position's share in a markup base, the
  // figure on its own line where the whole quantity counts; 0 when unset.
  [[nodiscard]] Currency GetTPDiscounted() const;
};

// The positions of one markup item with the markup percentage (TBQItem::TItemMarkupRec).
struct TItemMarkupRec {
  // What GetSum adds up.
  enum TSumKind : uint8_t {
    kTotals = 0,              // the entries' total prices
    kDiscountedTotals = 1,    // the entries' discounted total prices
    kMarkupOfTotals = 2,      // Markup percent of kind 0
    kMarkupOfDiscounted = 3,  // Markup percent of kind 1
    kMarkupLessDiscount = 4   // kind 3 less the record's Discount percent of it
  };

  std::vector<TItemMarkup> Items;
  TDouble Markup;    // percent
  TDouble Discount;  // the markup item's own discount percent
  TDecs TPDecs;

  // No entries, Markup and Discount null, TPDecs the currency places of the program's settings.
  void Clear();
  [[nodiscard]] int Count() const { return static_cast<int>(Items.size()); }
  // Keeps, in order, the entries of normal positions (AddNo at most 0) when `normal`, and of added
  // positions when `added`: of addendum `add_no`, or of any addendum for 0.
  void Reduce(bool normal, bool added, int add_no);
  // The sum of `kind` (0 to 4) over the entries that count (IsTPAble and not unset); null when no
  // entry counts, for a kind outside 0 to 4, and when an amount leaves the currency range.
  [[nodiscard]] TCurrency GetSum(int kind) const;
};
