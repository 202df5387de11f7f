/*
 * Computes the money values of a BQ item for one calculation kind: unit price, total price,
 * discounts, section sums and the base a markup item charges. CalcComputedField picks a
 * computation by field index; the computations read the item's fields, round them to the project's
 * places and give null when an input they need is missing. EnumMarkupedPos decides which positions
 * a markup item charges, and MarkupBase, GetMarkupSum and GetMarkupedPos build on it. In the other
 * direction, FieldChanged recalculates the markup items that may charge a changed item. Quantity
 * lines and price lists are sub-lists made on demand, so plain reads of prices test the pointers
 * while writes go through the accessors.
 */
#include "model/RUZU.DB.Project.BQ.Calc.h"

#include <algorithm>
#include <exception>
#include <optional>

#include <QtGlobal>

#include "foundation/Exceptions.h"
#include "foundation/FormatSettings.h"
#include "foundation/Utils.MathFct.h"
#include "model/Lang.ZVBDBcon.h"
#include "model/RUZU.DB.Project.BQ.QuantityLine.h"
#include "model/RUZU.DB.Project.BQ.UP.h"
#include "model/RUZU.DB.Project.BQ.UPLine.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.h"
#include "model/internal/BQIndex.h"
#include "model/internal/SectionSums.h"
#include "model/internal/Totals.h"
#include "model/internal/UPNames.h"
#include "persistence/OP.Filter.h"

namespace {

// The places of an item's quantity. Its unit is read only when a quantity rule names one: otherwise
// every unit has the places of the rule without a unit.
TDecs ItemQuantityDecs(TProject* project, int8_t calc_kind, const TBQItem* item) {
  // Without an item or a project the unit is not read and the lookup is made with an empty one.
  const bool by_unit = item && project && project->QuantityRulesNameUnits();
  return TProject::GetDecs_(project, TProject::dkQuantity, calc_kind, by_unit ? item->FUPUnit().AsString() : QString());
}

// A computation that fails leaves its field null; debug builds say why.
void NoteFailure(const TOPField& field, const std::exception& failure) {
#ifndef NDEBUG
  qWarning("calculation of %s failed: %s", qPrintable(field.Name()), failure.what());
#else
  (void)field;
  (void)failure;
#endif
}

// An empty optional means "no amount" and becomes a null TCurrency, which callers keep apart from
// a zero amount.
TCurrency FromOptional(const std::optional<Currency>& value) { return value ? TCurrency(*value) : TCurrency(); }

// Turns a raw number into a calculation kind; anything above ckBilled reads as ckEstimate, so the
// cast cannot produce a value beyond the last kind.
TBQItem::TCalcKind CalcKindOf(uint8_t kind) {
  return kind <= TBQItem::ckBilled ? static_cast<TBQItem::TCalcKind>(kind) : TBQItem::ckEstimate;
}

// Where `b` stands relative to `a` in the depth-first order of one tree: true when `a` comes first.
// Both must be in the same tree.
bool PrecedesInTree(TBQItem* a, TBQItem* b) {
  // Both chains run from the root down to the item itself. The comparison below starts at index 0
  // and therefore relies on Ancestors() listing the root first.
  std::vector<TBQItem*> chain_a = a->Ancestors();
  chain_a.push_back(a);
  std::vector<TBQItem*> chain_b = b->Ancestors();
  chain_b.push_back(b);
  // Finds the first level at which the paths part. For R, S1, P1 and R, S2, P2 that is d = 1, so
  // the order of the siblings S1 and S2 decides, whatever lies below them.
  size_t d = 0;
  while (d < chain_a.size() && d < chain_b.size() && chain_a[d] == chain_b[d]) ++d;
  // For a equal to b this gives false, as std::stable_sort demands of its comparison.
  if (d == chain_a.size()) return d < chain_b.size();  // a is b or an ancestor of b
  if (d == chain_b.size()) return false;               // a lies below b
  for (TBQItem* s = chain_a[d]->NextSibling(); s; s = s->NextSibling())
    if (s == chain_b[d]) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Discount record

TBQCalcDiscount TBQCalcDiscount::Create(TDiscountKind kind, bool is_null, double value, TDecs decs, TDecs tp_decs) {
  TBQCalcDiscount discount;
  discount.Init(kind, is_null, value, decs, tp_decs);
  return discount;
}

// Stores the value unrounded, unlike the overload that reads a view and rounds to the places of
// the discount kind.
void TBQCalcDiscount::Init(TDiscountKind kind, bool is_null, double value, TDecs decs, TDecs tp_decs) {
  Kind = kind;
  Value = TDouble(is_null, value);
  Decs = decs;
  TPDecs = tp_decs;
}

// The cleared state is a percent discount without a value, which CalcR treats as no discount. The
// places are the defaults that need no project.
void TBQCalcDiscount::Clear() {
  Kind = dkPercent;
  Value.Clear();
  Decs = TProject::GetDecsDef_(TProject::dkDiscount);
  TPDecs = TProject::GetDecsDef_(TProject::dkTP);
}

// Splits an amount into base, discount and remainder. For 200.00, a 10 % discount gives 20.00 and
// leaves 180.00, an absolute 15.00 leaves 185.00, and a lump sum of 150.00 makes both base and
// remainder 150.00.
TDiscountRec TBQCalcDiscount::CalcR(Currency amount) const {
  TDiscountRec rec;
  switch (Kind) {
    case dkAbsolute:
      rec.Ammount = amount;
      rec.Discount = Value.IsNull() ? Currency() : Currency::FromDouble(Value.Value());
      rec.Discounted = rec.Ammount - rec.Discount;
      break;
    case dkLumpSum:
      // A lump sum replaces the amount passed in, so `amount` plays no part here; without a value
      // the result is Currency(), not the amount.
      rec.Ammount = Value.IsNull() ? Currency() : Currency::FromDouble(Value.Value());
      rec.Discounted = rec.Ammount;
      break;
    case dkPercent:
    default:
      // A kind outside the enumeration is handled as a percentage. A null or zero percentage skips
      // the computation and leaves the discount at its initial value.
      rec.Ammount = amount;
      if (!Value.IsNull() && Value.Value() != 0) {
        const std::optional<Currency> discount = model::internal::PercentOf(amount, Value.Value(), TPDecs.Max);
        // Beyond the currency range the rounding raises, as it always did.
        rec.Discount =
            discount ? *discount
                     : RoundCurrToDecs(TPDecs.Max, static_cast<Extended>(Value.Value()) / 100 * amount.ToExtended());
      }
      rec.Discounted = rec.Ammount - rec.Discount;
      break;
  }
  return rec;
}

// ---------------------------------------------------------------------------------------------------
// Markup entries

Currency TItemMarkup::GetTP() const {
  // An unset entry yields Currency(), which looks like a real zero amount. GetSum therefore tests
  // IsUnset itself before it adds an entry.
  if (IsUnset()) return {};
  const std::optional<Currency> tp =
      model::internal::TotalPrice(Quantity.Value(), UP.Value(), UPDecs.Max, TPDecs.Max, false);
  // An amount out of range raises instead of returning a substitute; GetSum catches this and gives
  // null for the whole sum.
  if (!tp) throw EOverflow(QStringLiteral("markup entry %1: total price out of range").arg(No));
  return *tp;
}

Currency TItemMarkup::GetTPDiscounted() const {
  if (IsUnset()) return {};
  // The discount is taken from the total that GetTP has already rounded, so the order is fixed:
  // total price first, discount second.
  const std::optional<Currency> tp = model::internal::DiscountedTP(
      GetTP(), Discount.IsNull() ? std::nullopt : std::optional(Discount.Value()), TPDecs.Max);
  if (!tp) throw EOverflow(QStringLiteral("markup entry %1: discounted total out of range").arg(No));
  return *tp;
}

// The places come from the program settings until the caller knows better; GetMarkupedPos replaces
// them with those of the markup item's view.
void TItemMarkupRec::Clear() {
  Items.clear();
  Markup.Clear();
  Discount.Clear();
  TPDecs = TDecs(ProgramFormatSettings().CurrencyDecimals);
}

// The two lowest kinds are plain sums over the entries, the higher ones charge the markup on such
// a sum. The range test and the comparisons below depend on this order of the enumeration; a
// number outside it gives null.
TCurrency TItemMarkupRec::GetSum(int kind) const {
  if (kind < kTotals || kind > kMarkupLessDiscount) return {};
  const bool discounted = kind == kDiscountedTotals || kind == kMarkupOfDiscounted || kind == kMarkupLessDiscount;
  try {
    TCurrency result;
    for (const TItemMarkup& item : Items) {
      // Skipped entries do not touch the result, so a list with nothing to count ends as null and
      // not as zero.
      if (!item.IsTPAble || item.IsUnset()) continue;
      result.Add(discounted ? item.GetTPDiscounted() : item.GetTP());
    }
    // Leaving here on a null sum keeps the markup from being charged on a base that does not
    // exist.
    if (kind <= kDiscountedTotals || result.IsNull()) return result;
    // The markup item's own total price on this base (TBQBiddData's TP), then its own discount.
    std::optional<Currency> markup =
        model::internal::TotalPrice(Markup.Value(), result.Value(), TPDecs.Max, TPDecs.Max, true);
    if (markup && kind == kMarkupLessDiscount)
      markup = model::internal::DiscountedTP(
          *markup, Discount.IsNull() ? std::nullopt : std::optional(Discount.Value()), TPDecs.Max);
    return markup ? TCurrency(*markup) : TCurrency();
  } catch (const EOverflow&) {
    return {};  // never a wrong sum: an amount beyond the currency range gives none
  }
}

// ---------------------------------------------------------------------------------------------------
// Discount record of a view, markup entries of a position

void TBQCalcDiscount::Init(const TBQCalcData& data) {
  // Reads the discount in force for a view. An item that cannot have a discount gets the cleared
  // record even if its field still holds a value.
  const TBQItem* item = data.Item();
  if (item && !item->IsDiscountAble()) {
    Clear();
    return;
  }
  // Absolute and lump-sum discounts exist only for the BQ and its sections; any other item is
  // forced to percent. A view without an item keeps the kind it reports.
  Kind = item && !item->IsBQorStruct() ? dkPercent : data.DiscountKind();
  Decs = data.DiscountDecs();
  TPDecs = data.TPDecs();
  const TOPField discount = data.FDiscount();
  if (discount.IsNull()) {
    Value.Clear();
    return;
  }
  // A percentage is rounded to the places of discounts, an amount to the places of total prices.
  Value = (Kind == dkPercent ? Decs : TPDecs).Round(discount.AsFloat());
}

// Copies what the entry needs for its own arithmetic, so that later sums do not go back to the
// view. With `whole_quantity` set, `part_quantity` is ignored.
void TItemMarkup::Init(TBQItem* position, uint8_t calc_kind, bool whole_quantity, double part_quantity) {
  const TBQItem::TCalcKind kind = CalcKindOf(calc_kind);
  No = position->FNo().AsString();
  ID = position->FID().AsLargeInt();
  Item = position;
  PriceKinds = position->GetPriceKinds(kind);
  IsTPAble = position->IsTPAble(kind);
  // Without a view for the kind the entry keeps its identity and price flags, while quantity,
  // price and discount stay as they were.
  TBQCalcData* data = position->GetCalcData(kind);
  if (!data) return;
  QuantityDecs = data->QuantityDecs();
  UPDecs = data->UPDecs();
  TPDecs = data->TPDecs();
  const TOPField quantity = data->FQuantity();
  // A part quantity is limited to the position's own quantity, both rounded first: of a position
  // with 10, a part of 4 counts as 4 and a part of 12 as 10. A position without a quantity stays
  // unset even when a part is given.
  if (quantity.IsNull())
    Quantity.Clear();
  else if (whole_quantity)
    Quantity = quantity.AsRoundedFloat();
  else
    Quantity = static_cast<double>(
        std::min(RoundToDecs(QuantityDecs.Max, part_quantity), RoundToDecs(QuantityDecs.Max, quantity.AsFloat())));
  const TOPField up = data->FUPC();
  if (up.IsNull())
    UP.Clear();
  else
    UP = up.AsRoundedCurrency();
  const TOPField discount = data->FDiscount();
  if (discount.IsNull())
    Discount.Clear();
  else
    Discount = discount.AsRoundedFloat();
}

// Filters the entries by the item's FAddNo. A missing item, a null or a number up to 0 counts as
// normal and stays if `normal` is set; a positive number stays if `added` is set and `add_no` is 0
// or equal to it. With normal = false, added = true and add_no = 2 only entries with number 2
// remain.
void TItemMarkupRec::Reduce(bool normal, bool added, int add_no) {
  std::erase_if(Items, [&](const TItemMarkup& entry) {
    const int32_t no = entry.Item && !entry.Item->FAddNo().IsNull() ? entry.Item->FAddNo().AsInteger() : 0;
    if (no <= 0) return !normal;
    if (!added) return true;
    return add_no != 0 && no != add_no;
  });
}

// ---------------------------------------------------------------------------------------------------
// TBQItem: markup items and unit-price components

void TBQItem::EnumMarkupedPos(TCalcKind calc_kind, const TEnumMarkupedPos& proc, bool report_quantity_entry,
                              bool consider_all_possible) {
  // Calls proc with the item, whether its whole quantity counts, the part quantity otherwise,
  // whether it is marked or listed, and whether the listing names a quantity. Items are reported
  // backwards from this one, not in tree order. An item that is no markup item reports nothing.
  if (Kind() != ikMarkup) return;
  const TMarkupKind markup_kind = MarkupKind();
  if (markup_kind != mkMarkupListed) {
    // Back over the siblings to the markup item before this one's group.
    TBQItem* s = PrevSibling();
    while (s && s->Kind() == ikMarkup) s = s->PrevSibling();
    // Adjacent markup items charge the same group. In the order P1, P2, M1, M2 the item M2 first
    // steps over M1, then reports P2 and P1; the next markup item further back ends the group.
    for (; s; s = s->PrevSibling()) {
      const TItemKind kind = s->Kind();
      if (kind == ikMarkup) break;
      if (!IsMarkupAble(kind)) continue;
      if (markup_kind == mkMarkupAll) {
        proc(s, true, 0, true, false);
        continue;
      }
      // With consider_all_possible unmarked positions are reported too, and the fourth argument
      // tells them from the marked ones.
      const bool marked = s->GetIsFlagSet(ifMarkuped);
      if (marked || consider_all_possible) proc(s, true, 0, marked, false);
    }
    return;
  }

  TBQCalcData* own = GetCalcData(calc_kind);
  if (!own) return;
  // This is a local copy: the Found marks and the entries inserted below do not reach the quantity
  // lines.
  std::vector<TBQQuantityLineList::TMarkupRec> entries = own->QuantityLines()->MarkupIDs();
  if (entries.empty() && !consider_all_possible) return;
  const auto by_id = [](const TBQQuantityLineList::TMarkupRec& a, const TBQQuantityLineList::TMarkupRec& b) {
    return a.ID < b.ID;
  };
  // The binary searches below need ascending IDs; the stable sort leaves entries with the same ID
  // in the order of the listing.
  std::stable_sort(entries.begin(), entries.end(), by_id);
  // Passes one item on in the form the caller asked for: the quantity as listed with
  // report_quantity_entry, otherwise rounded to the item's places. An entry without a quantity
  // means the whole quantity, and the 0 passed with it has no meaning.
  const auto report = [&](TBQItem* item, const TBQQuantityLineList::TMarkupRec* entry) {
    const bool listed = entry != nullptr;
    const bool has_quantity = listed && !entry->Quantity.IsNull();
    if (report_quantity_entry) {
      proc(item, !has_quantity, has_quantity ? entry->Quantity.Value() : 0, listed, has_quantity);
      return;
    }
    if (!has_quantity) {
      proc(item, true, 0, listed, false);
      return;
    }
    TBQCalcData* data = item->GetCalcData(calc_kind);
    const TDecs decs = data ? data->QuantityDecs() : TProject::GetDecsDef_(TProject::dkQuantity);
    proc(item, false, decs.Round(entry->Quantity.Value()), true, true);
  };

  // Unlike the unlisted kinds, a listed markup does not stop at an earlier markup item but looks
  // through all preceding siblings.
  for (TBQItem* s = PrevSibling(); s; s = s->PrevSibling()) {
    TBQQuantityLineList::TMarkupRec key;
    key.ID = s->FID().AsLargeInt();
    auto at = std::lower_bound(entries.begin(), entries.end(), key, by_id);
    const bool listed = at != entries.end() && at->ID == key.ID;
    if (listed) {
      at->Found = true;
      report(s, &*at);
    } else if (consider_all_possible && s->IsMarkupAble()) {
      key.Found = true;
      // Inserting at the lower bound keeps the vector sorted for the next search. The insertion
      // invalidates `at`, so it must not be used afterwards.
      entries.insert(at, key);  // an unlisted position, noted in ID order
      report(s, nullptr);
    }
  }

  // Listed positions elsewhere in the BQ: found by ID, in another section or after this item. A
  // markup charges every item it lists, wherever the item stands in the same BQ.
  TBQItem* root = Root();
  TBQItemList* list = RootList();
  // Keeps out the BQ itself, items of another BQ and this markup item, which would otherwise
  // charge itself when its own ID is listed.
  const auto wanted = [&](TBQItem* candidate) {
    return candidate && candidate != root && candidate != this && candidate->Root() == root;
  };
  if (list) {
    for (TBQQuantityLineList::TMarkupRec& entry : entries) {
      if (entry.Found) continue;
      TBQItem* found = list->FindItem(entry.ID);
      if (!wanted(found)) continue;
      entry.Found = true;
      report(found, &entry);
    }
    return;
  }
  // Without a root list the entries can only be found by walking the whole tree, which is spared
  // when the siblings have already covered them.
  if (std::all_of(entries.begin(), entries.end(), [](const auto& entry) { return entry.Found; })) return;
  // The walk only notes its hits, by position in `entries`. Reporting them afterwards keeps to ID
  // order, as the branch with a root list does.
  std::vector<TBQItem*> found(entries.size(), nullptr);
  root->Enum(
      [&](TBQItem* item) {
        TBQQuantityLineList::TMarkupRec key;
        key.ID = item->FID().AsLargeInt();
        const auto at = std::lower_bound(entries.begin(), entries.end(), key, by_id);
        if (at != entries.end() && at->ID == key.ID && !at->Found && wanted(item))
          found[static_cast<size_t>(at - entries.begin())] = item;
      },
      false);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!found[i]) continue;
    entries[i].Found = true;
    report(found[i], &entries[i]);
  }
}

// Returns the charged positions in tree order together with the markup item's own markup, discount
// and places. An item that is no markup item gives a cleared record.
TBQItem::TItemMarkupRec TBQItem::GetMarkupedPos(TCalcKind calc_kind) {
  TItemMarkupRec rec;
  rec.Clear();
  if (Kind() != ikMarkup) return rec;
  EnumMarkupedPos(
      calc_kind,
      [&](TBQItem* item, bool full_quantity, double quantity, bool marked, bool defines_quantity) {
        (void)marked;
        TItemMarkup entry;
        entry.Init(item, calc_kind, full_quantity, quantity);
        entry.DefinesQuantity = defines_quantity;
        rec.Items.push_back(std::move(entry));
      },
      false, false);
  // A markup item keeps its markup in the quantity field, which is why that field is read here.
  // Without a view the record stays at its cleared values.
  if (TBQCalcData* own = GetCalcData(calc_kind)) {
    const TOPField markup = own->FQuantity();
    if (!markup.IsNull()) rec.Markup = markup.AsRoundedFloat();
    rec.TPDecs = own->TPDecs();
    const TOPField discount = own->FDiscount();
    if (!discount.IsNull()) rec.Discount = discount.AsRoundedFloat();
  }
  // Earliest first: the enumeration reports the siblings before the markup item backwards, and a
  // listed markup then the listed items elsewhere.
  std::reverse(rec.Items.begin(), rec.Items.end());
  // The unlisted kinds report siblings only, so the reversal alone puts them in tree order. Listed
  // items may come from other sections and need the comparison by tree position.
  if (MarkupKind() == mkMarkupListed)
    std::stable_sort(rec.Items.begin(), rec.Items.end(),
                     [](const TItemMarkup& a, const TItemMarkup& b) { return PrecedesInTree(a.Item, b.Item); });
  return rec;
}

// Adds up the undiscounted totals of the charged positions. The return value only says whether
// this is a markup item: true with is_null set means that no position gave an amount.
bool TBQItem::GetMarkupSum(TCalcKind calc_kind, bool& is_null, Currency& sum) {
  is_null = true;
  sum = Currency();
  if (Kind() != ikMarkup) return false;
  TCurrency total;
  EnumMarkupedPos(
      calc_kind,
      [&](TBQItem* item, bool full_quantity, double quantity, bool, bool) {
        if (!item->IsTPAble(calc_kind)) return;
        TBQCalcData* data = item->GetCalcData(calc_kind);
        if (!data) return;
        const TOPField up = data->FUPC();
        const TOPField own_quantity = data->FQuantity();
        if (up.IsNull() || own_quantity.IsNull()) return;
        const TDecs quantity_decs = data->QuantityDecs();
        const double own = quantity_decs.Round(own_quantity.AsFloat());
        // The own quantity is the upper limit here as well: a listed 12 on a position with 10
        // counts as 10.
        const double counted = full_quantity ? own : std::min(quantity_decs.Round(quantity), own);
        // No discount: the unit price read rounded times the quantity counted, as a total price.
        if (const std::optional<Currency> amount = model::internal::TotalPrice(
                counted, up.AsRoundedCurrency(), data->UPDecs().Max, data->TPDecs().Max, false))
          total.Add(*amount);
      },
      false, false);
  is_null = total.IsNull();
  if (!is_null) sum = total.Value();
  return true;
}

QString TBQItem::GetPriceKindsShortStr(TItemPriceKinds kinds) {
  // The letter after a provisional letter follows the base/alternative toggle, as the short form
  // has always been written.
  const bool toggled = kinds.Contains(ipkToggleBaseAlter);
  // At most one flag of each group counts, the first in the order tested. ipkBase with ipkProvisTP
  // gives "GB", and with the toggle flag "GzBz"; with both ipkBase and ipkAlternate the base
  // letter wins.
  QString letters;
  if (kinds.Contains(ipkBase))
    letters += toggled ? QStringLiteral("Gz") : QStringLiteral("G");
  else if (kinds.Contains(ipkAlternate))
    letters += toggled ? QStringLiteral("Ab") : QStringLiteral("A");
  if (kinds.Contains(ipkProvisTP))
    letters += toggled ? QStringLiteral("Bz") : QStringLiteral("B");
  else if (kinds.Contains(ipkProvisNoTP))
    letters += toggled ? QStringLiteral("Eb") : QStringLiteral("E");
  else if (kinds.Contains(ipkPriceRequest))
    letters += toggled ? QStringLiteral("Pb") : QStringLiteral("P");
  return letters;
}

// Only the index of a name decides which kind is included, not its text. An index that
// UPComponentToUPKind does not map is left out, so more names than kinds do no harm.
TUPcomponents TBQItem::UPCompsMask() {
  TUPcomponents mask;
  if (Kind() != ikPosition) return mask;
  const QStringList names = model::internal::BQUPNames(*this);
  for (int c = 0; c < names.size(); ++c) {
    TUPKind kind = ukUP1;
    if (UPComponentToUPKind(c, kind)) mask.Include(kind);
  }
  return mask;
}

// At item level the split is read from the estimate view, whatever kind is being worked on;
// TBQCalcData::UPComponents answers for a single kind.
TUPcomponents TBQItem::UPComponents() {
  TBQCalcData* data = Kind() == ikPosition ? GetCalcData(ckEstimate) : nullptr;
  return data ? data->UPComponents() : TUPcomponents();
}

void TBQItem::SetUPComponents(TUPcomponents components) {
  if (TBQCalcData* data = Kind() == ikPosition ? GetCalcData(ckEstimate) : nullptr) data->SetUPComponents(components);
}

TUPKinds TBQItem::UPMask() {
  const TItemKind kind = Kind();
  if (kind == ikMarkup) return {ukUPMarkupCleared};
  if (kind != ikPosition) return {};
  TUPKinds mask{ukUP, ukMin, ukMax, ukUP110};
  const TUPcomponents components = UPComponents();
  // This loop, like the others over the components, needs ukUP1 to ukUP6 to be consecutive in the
  // enumeration.
  for (int k = ukUP1; k <= ukUP6; ++k)
    if (components.Contains(static_cast<TUPKind>(k))) mask.Include(static_cast<TUPKind>(k));
  return mask;
}

bool TBQItem::IsUPSplitt() {
  if (Kind() != ikPosition) return false;
  // The view reports either no components or at least two, so a single component does not make a
  // split price.
  const TUPcomponents components = UPComponents();
  int count = 0;
  for (int k = ukUP1; k <= ukUP6; ++k) count += components.Contains(static_cast<TUPKind>(k)) ? 1 : 0;
  return count > 1;
}

// Switching on asks for the components the BQ names, switching off for none. In a BQ that names
// fewer than two, the item still reads as not split afterwards.
void TBQItem::SetIsUPSplitt(bool value) {
  if (value == IsUPSplitt()) return;
  SetUPComponents(value ? UPCompsMask() : TUPcomponents());
}

namespace model::internal {

// Missing BQ, options or name list give an empty list, and with it no component can be part of a
// split.
QStringList BQUPNames(TBQItem& item) {
  TBQItem* bq = item.BQ();
  TBQOptBQData* data = bq ? bq->BQData() : nullptr;
  TBQUPNameList* names = data ? data->UPNames() : nullptr;
  return names ? names->UPNames() : QStringList();
}

}  // namespace model::internal

// ---------------------------------------------------------------------------------------------------
// TBQCalcData: decimal places, project, tests of the item

TBQItem* TBQCalcData::OwnerItem() const {
  // The cast rests on the rule that a hierarchical owner of a view is a TBQItem; for any other
  // owner the view counts as having no item.
  TOPObjectBase* owner = TOPObjectBase::Parent();
  return owner && owner->AsHier() ? static_cast<TBQItem*>(owner) : nullptr;
}

// The first project found is kept in FProject and returned from then on. As long as none is found,
// the lookup runs again with each call.
TProject* TBQCalcData::Project() const {
  if (FProject) return FProject;
  const TBQItem* item = OwnerItem();
  if (!item) return nullptr;
  const TBQItemList* list = item->RootList();
  FProject = list ? list->Project() : item->Project();
  return FProject;
}

TDecs TBQCalcData::ProjectDecs(int decs_kind) const {
  return TProject::GetDecs_(Project(), static_cast<TProject::TDecsKind>(decs_kind), static_cast<int8_t>(FCalcKind),
                            QString());
}

bool TBQCalcData::IsMarkupItem() const {
  const TBQItem* item = Item();
  return item && item->Kind() == ikMarkup;
}

TDecs TBQCalcData::QuantityDecs() const { return ItemQuantityDecs(Project(), static_cast<int8_t>(FCalcKind), Item()); }

TDecs TBQCalcData::MarkupDecs() const { return ProjectDecs(TProject::dkMarkup); }

// The quantity field of a markup item holds its markup, so it takes the places of markups instead
// of those of a quantity.
TDecs TBQCalcData::Decs() const { return IsMarkupItem() ? MarkupDecs() : QuantityDecs(); }

// A markup item's unit price is a sum of total prices and therefore has their places.
TDecs TBQCalcData::UPDecs() const { return IsMarkupItem() ? TPDecs() : ProjectDecs(TProject::dkUP); }

TDecs TBQCalcData::TPDecs() const { return ProjectDecs(TProject::dkTP); }

// Only a percentage has the places of discounts; absolute and lump-sum discounts are amounts like
// a total price.
TDecs TBQCalcData::DiscountDecs() const {
  return DiscountKind() == dkPercent ? ProjectDecs(TProject::dkDiscount) : TPDecs();
}

bool TBQCalcData::IsTPAble() const {
  const TBQItem* item = Item();
  return item && item->IsTPAble(FCalcKind);
}

bool TBQCalcData::IsSumAble() const {
  const TBQItem* item = Item();
  return item && item->IsSumAble(FCalcKind);
}

bool TBQCalcData::IsPriceEffective() const {
  const TBQItem* item = Item();
  return item && item->GetIsPriceEffective(FCalcKind);
}

bool TBQCalcData::GetFieldDecs(const TOPField& field, TOPDecs& decs) {
  // The fields with rules of their own must come before the test for the currency type below,
  // which gives any other currency field the places of total prices.
  if (field == FUPC() || field == FUP()) {
    decs = UPDecs();
    return true;
  }
  if (field == FQuantity()) {
    decs = Decs();
    return true;
  }
  if (field == FDiscount()) {
    decs = DiscountDecs();
    return true;
  }
  if (field.DataType() == fdtCurrency) {
    decs = TPDecs();
    return true;
  }
  return TBQCalcDataBase::GetFieldDecs(field, decs);
}

// Only the display form carries the currency sign; the other form is the bare number. If the
// project or its currency is missing, the sign is empty.
QString TBQCalcData::FmtCurr(TDecs decs, bool display, Currency value) const {
  if (!display) return decs.Fmt(value, false);
  TProject* project = Project();
  const TCurr* curr = project ? project->Curr() : nullptr;
  if (!curr) return decs.Fmt(value, QString(), 3);
  return decs.Fmt(value, curr->CurrShort(), curr->CurrFormat());
}

// ---------------------------------------------------------------------------------------------------
// TBQCalcData: discounts

TDiscountKind TBQCalcData::DiscountKind() const {
  const TBQItem* item = Item();
  // A different kind stored for a position or markup item is ignored when reading, not corrected
  // in the field.
  if (item && !item->IsBQorStruct()) return dkPercent;
  const TOPField stored = FDiscountKind();
  if (stored.IsNull()) return dkPercent;
  const int32_t n = stored.AsInteger();
  // A number outside the three kinds reads as percent, just as null does.
  return n >= dkPercent && n <= dkLumpSum ? static_cast<TDiscountKind>(n) : dkPercent;
}

void TBQCalcData::SetDiscountKind(TDiscountKind kind) {
  const TBQItem* item = Item();
  // The restriction is applied before storing, so a request for another kind on such an item
  // stores percent without an error. A view without an item stores the kind as given.
  if (item && (!item->IsDiscountAble() || !item->IsBQorStruct())) kind = dkPercent;
  FDiscountKind().SetAsInteger(kind);
}

TBQCalcData::TDiscount TBQCalcData::DiscountRec() const {
  TDiscount rec;
  rec.Init(*this);
  return rec;
}

// Gives 0 both for no discount and for an item that cannot have one. The result is a percentage or
// an amount depending on DiscountKind, and its rounding follows that.
double TBQCalcData::DiscountValid() const {
  const TBQItem* item = Item();
  const TOPField discount = FDiscount();
  if ((item && !item->IsDiscountAble()) || discount.IsNull()) return 0;
  return static_cast<double>(RoundToDecs(DiscountDecs().Max, discount.AsFloat()));
}

// Reads a discount kind from typed text, by caption first and then by number. Text that fits
// neither gives percent, so this does not report bad input.
TDiscountKind TBQCalcData::GetDiscountKind(const QString& text, TItemKind item_kind) {
  if (item_kind > ikStruct) return dkPercent;
  const struct {
    TDiscountKind kind;
    QString caption;
  } captions[] = {
      {dkPercent, LangZVBDBcon::sCAP_DISCOUNT_PERCENT()},
      {dkAbsolute, LangZVBDBcon::sCAP_DISCOUNT_ABSOLUTE()},
      {dkLumpSum, LangZVBDBcon::sCAP_DISCOUNT_LUMP()},
  };
  // Text that continues after the caption still matches. An empty caption has to be skipped,
  // because every text starts with the empty string.
  for (const auto& c : captions)
    if (!c.caption.isEmpty() && text.startsWith(c.caption, Qt::CaseInsensitive)) return c.kind;
  // The number may stand between blanks: " 2 " gives dkLumpSum, while "0" and "3" end as
  // dkPercent.
  bool is_number = false;
  const int n = text.trimmed().toInt(&is_number);
  if (is_number && n == 1) return dkAbsolute;
  if (is_number && n == 2) return dkLumpSum;
  return dkPercent;
}

QString TBQCalcData::GetDiscountStr(TDiscountKind kind) {
  switch (kind) {
    case dkPercent:
      return LangZVBDBcon::sCAP_DISCOUNT_PERCENT();
    case dkAbsolute:
      return LangZVBDBcon::sCAP_DISCOUNT_ABSOLUTE();
    case dkLumpSum:
      return LangZVBDBcon::sCAP_DISCOUNT_LUMP();
    default:
      return {};
  }
}

void TBQCalcData::SetFieldText(TOPField& field, const QString& text) {
  if (field == FDiscountKind()) {
    // The text is read without regard to the item; SetDiscountKind then falls back to percent
    // where the item does not allow the kind.
    SetDiscountKind(GetDiscountKind(text, ikUnknown));
    return;
  }
  TBQCalcDataBase::SetFieldText(field, text);
}

void TBQCalcData::GetFieldText(const TOPField& field, bool display, QString& text) {
  if (field == FDiscountKind()) {
    text = GetDiscountStr(DiscountKind());
    return;
  }
  TBQCalcDataBase::GetFieldText(field, display, text);
}

// ---------------------------------------------------------------------------------------------------
// TBQCalcData: unit prices by kind, sub-lists

TUPKinds TBQCalcData::UPMask() const {
  TBQItem* item = Item();
  if (!item) return {};
  if (item->Kind() == ikMarkup) return {ukUPMarkupCleared};
  if (item->Kind() != ikPosition) return {};
  TUPKinds mask{ukUP, ukMin, ukMax, ukUP110};
  // The components are those of this view's kind, whereas TBQItem::UPMask takes them from the
  // estimate. The cast is needed because UPComponents is not const; it only reads here.
  const TUPcomponents components = const_cast<TBQCalcData*>(this)->UPComponents();
  for (int k = ukUP1; k <= ukUP6; ++k)
    if (components.Contains(static_cast<TUPKind>(k))) mask.Include(static_cast<TUPKind>(k));
  return mask;
}

// The accessors make the sub-list when it is missing. Code that must not cause this reads the
// pointer directly and has to allow for null.
TBQItemUPList* TBQCalcData::UPList() { return GetLoadedSubList(FUPList); }

TBQUPLineList* TBQCalcData::UPLines() { return GetLoadedSubList(FUPLines); }

TBQQuantityLineList* TBQCalcData::QuantityLines() {
  // This early return also limits the notice to the index below to the call that brings in the
  // list.
  if (FQuantityLines) return FQuantityLines;
  TBQQuantityLineList* lines = GetLoadedSubList(FQuantityLines);
  // Lines loaded from the store come without a change of a field: a markup item's listing is read
  // again, in case the index read it while they were not yet loaded.
  if (TBQItem* item = Item(); item && item->Kind() == ikMarkup)
    if (model::internal::BQIndex* index = item->Index()) index->ListingChanged(item);
  return lines;
}

// A component counts when the price lines hold it and the BQ names it. Lines not loaded yet count
// as no split, as nothing is loaded here.
TUPcomponents TBQCalcData::UPComponents() {
  TBQItem* item = Item();
  if (!item || !item->IsUPAble() || !FUPLines) return {};
  const auto count = [](TUPcomponents set) {
    int n = 0;
    for (int k = ukUP1; k <= ukUP6; ++k) n += set.Contains(static_cast<TUPKind>(k)) ? 1 : 0;
    return n;
  };
  const TUPcomponents held = FUPLines->UPParts();
  if (count(held) < 2) return {};
  const TUPcomponents named = item->UPCompsMask();
  TUPcomponents both;
  for (int k = ukUP1; k <= ukUP6; ++k)
    if (held.Contains(static_cast<TUPKind>(k)) && named.Contains(static_cast<TUPKind>(k)))
      both.Include(static_cast<TUPKind>(k));
  // With ukUP1 and ukUP3 held but ukUP1 and ukUP2 named, only ukUP1 is left; one component is no
  // split, so the result is empty.
  return count(both) < 2 ? TUPcomponents() : both;
}

void TBQCalcData::SetUPComponents(TUPcomponents components) {
  TBQItem* item = Item();
  if (!item || !item->IsUPAble()) return;
  UPLines()->SetUPParts(components);  // keeps only what the BQ names
}

// Reads one price; a kind outside UPMask gives null even if a value is stored for it.
TCurrency TBQCalcData::GetUPVal_(TUPKind kind) {
  if (!UPMask().Contains(kind)) return {};
  switch (kind) {
    case ukUP: {
      const TOPField up = FUP();
      return up.IsNull() ? TCurrency() : TCurrency(up.AsCurrency());
    }
    case ukMin:
    case ukMax:
    case ukUP110: {
      // The pointer is read instead of calling UPList(), so asking for a price does not create a
      // sub-list. No list, no entry and an empty entry all give null.
      TBQItemUP* entry = FUPList ? FUPList->GetUP(kind) : nullptr;
      if (!entry || entry->FUP().IsNull()) return {};
      return entry->FUP().AsRoundedCurrency();
    }
    case ukUPMarkupCleared:
      return MarkupBase();
    default:
      return FUPLines ? FUPLines->GetUPPart(kind) : TCurrency();
  }
}

// Null is lost here; GetUPValIsNull tells it from zero. Both run GetUPVal_ anew, which for a
// markup item means going through its charged positions, so a caller that needs both answers
// should call GetUPVal_ once.
Currency TBQCalcData::GetUPVal(TUPKind kind) { return GetUPVal_(kind).Value(); }

bool TBQCalcData::GetUPValIsNull(TUPKind kind) { return GetUPVal_(kind).IsNull(); }

// Writes one price to where its kind is kept: the field, the price list or the price lines. A kind
// outside UPMask is dropped without notice.
void TBQCalcData::SetUPVal(TUPKind kind, Currency value) {
  if (!UPMask().Contains(kind)) return;
  switch (kind) {
    case ukUP:
      FUP().SetAsCurrency(value);
      break;
    case ukUPMarkupCleared:
      break;  // computed
    case ukMin:
    case ukMax:
    case ukUP110:
      UPList()->SetUPs({kind}, {TUP::Create(kind, value)});
      break;
    default:
      UPLines()->SetUPPart(kind, value);
      break;
  }
}

// With is_null false the price is set to Currency(), which also replaces an existing value; this
// call does not merely lift the null state.
void TBQCalcData::SetUPValIsNull(TUPKind kind, bool is_null) {
  if (!is_null) {
    SetUPVal(kind, Currency());
    return;
  }
  if (!UPMask().Contains(kind)) return;
  switch (kind) {
    case ukUP:
      FUP().Clear();
      break;
    case ukUPMarkupCleared:
      break;
    case ukMin:
    case ukMax:
    case ukUP110:
      // Naming the kind without giving a value for it clears it; SetUPVal makes the same call with
      // a value.
      UPList()->SetUPs({kind}, {});
      break;
    default:
      UPLines()->SetUPPart(kind, TCurrency());
      break;
  }
}

// Leaves out prices that are null, while UPns returns an entry for each kind in the mask and keeps
// the null. Both go through the kinds in the order of the enumeration.
std::vector<TUP> TBQCalcData::UPs() {
  std::vector<TUP> result;
  const TUPKinds mask = UPMask();
  for (int k = ukUP; k <= ukUP6; ++k) {
    const auto kind = static_cast<TUPKind>(k);
    if (!mask.Contains(kind)) continue;
    const TCurrency value = GetUPVal_(kind);
    if (!value.IsNull()) result.push_back(TUP::Create(kind, value.Value()));
  }
  return result;
}

std::vector<TUPn> TBQCalcData::UPns() {
  std::vector<TUPn> result;
  const TUPKinds mask = UPMask();
  for (int k = ukUP; k <= ukUP6; ++k) {
    const auto kind = static_cast<TUPKind>(k);
    if (mask.Contains(kind)) result.push_back(TUPn{GetUPVal_(kind), kind});
  }
  return result;
}

// Replaces the whole set of prices: kinds of the mask that are not given are cleared at the end.
// Giving only ukMin for an unsplit position therefore clears ukUP, ukMax and ukUP110. The mask is
// taken before the first write and is not renewed.
void TBQCalcData::SetUPs(const std::vector<TUP>& ups) {
  const TUPKinds mask = UPMask();
  TUPKinds keep;
  for (const TUP& up : ups) {
    SetUPVal(up.Kind, up.Value);
    keep.Include(up.Kind);
    if (up.Kind == ukUP) keep.Include(ukUPMarkupCleared);
    if (up.Kind == ukUPMarkupCleared) keep.Include(ukUP);
    // A component stands for a part of the unit price, so giving ukUP1 alone must not clear ukUP.
    if (up.Kind >= ukUP1 && up.Kind <= ukUP6) {
      keep.Include(ukUP);
      keep.Include(ukUPMarkupCleared);
    }
  }
  for (int k = ukUP; k <= ukUP6; ++k) {
    const auto kind = static_cast<TUPKind>(k);
    if (mask.Contains(kind) && !keep.Contains(kind)) SetUPValIsNull(kind, true);
  }
}

// The pointers are reset before the base class handles the removal. Otherwise the accessors would
// go on returning a list that no longer belongs to the view.
void TBQCalcData::ItemRemoved(TOPObjectBase* child) {
  if (child == FUPList) FUPList = nullptr;
  if (child == FUPLines) FUPLines = nullptr;
  if (child == FQuantityLines) FQuantityLines = nullptr;
  TBQCalcDataBase::ItemRemoved(child);
}

// The return value says that the index exists, not that there is a child: without must_allocate,
// true can come with a null child.
bool TBQCalcData::EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) {
  switch (index) {
    case 0:
      child = must_allocate ? QuantityLines() : FQuantityLines;
      return true;
    case 1:
      child = must_allocate ? UPList() : FUPList;
      return true;
    case 2:
      child = must_allocate ? UPLines() : FUPLines;
      return true;
    default:
      // The base class counts from 0 again, so index 4 here is index 1 there. Another sub-list
      // needs both a new case and a larger offset.
      return TBQCalcDataBase::EnumSubs(index - 3, child, must_allocate);
  }
}

// ---------------------------------------------------------------------------------------------------
// TBQCalcData: computed values

TCurrency TBQCalcData::MarkupBase() {
  TBQItem* item = Item();
  if (!item) return {};
  TCurrency base;
  // Positions whose total does not count are passed over, and so are those without a share. If
  // none contributes, the base stays null and CalcTP gives the markup item no total.
  item->EnumMarkupedPos(
      FCalcKind,
      [&](TBQItem* position, bool full_quantity, double quantity, bool, bool) {
        const TBQItem::CalcFacts facts = position->GetCalcFacts(FCalcKind);
        if (!TBQItem::IsTPAble(facts.Kind, facts.PriceKinds)) return;
        TBQCalcData* data = position->GetCalcData(FCalcKind);
        if (!data) return;
        const TCurrency share = data->GetMarkupBaseTP(full_quantity, quantity);
        if (!share.IsNull()) base.Add(share.Value());
      },
      false, false);
  return base;
}

TCurrency TBQCalcData::GetMarkupBaseTP(bool full_quantity, double quantity) {
  // The item's fields of this kind, read directly: the values the view's quantity and unit price
  // show, without the round trip through the view's fields for every position of every markup.
  TBQItem* item = Item();
  if (!item) return {};
  if (item->Kind() != ikPosition) return {};  // only a position's unit price is its own
  std::optional<Currency> amount;
  if (full_quantity) {
    // The whole quantity counts: the base takes the position's own total price, which its section
    // sums too, so the base equals the sum of the positions' total prices by construction.
    const TOPField tp = FTP();
    // The total is read, not computed, so the position has to be calculated before the markup
    // items that charge it.
    if (tp.IsNull()) return {};
    amount = tp.AsCurrency();
  } else {
    // CalcField addresses an item's values of one kind by number; the calls in these computations
    // read 0 as the quantity, 1 as the unit price and 3 as the discount.
    const TOPField own_quantity = item->CalcField(FCalcKind, 0);
    if (own_quantity.IsNull()) return {};
    const double rounded = Decs().Round(own_quantity.AsFloat());  // the view's rounded quantity
    // A listed 7.5 on a position with 5 counts as 5, so the base cannot exceed what the position
    // itself contains.
    const double counted = std::min(quantity, rounded);
    const TOPField up = item->CalcField(FCalcKind, 1);
    if (up.IsNull()) return {};
    // A part of the quantity counts as the total price counts the whole: the unit price rounded
    // to its places first, the product to the places of total prices.
    amount = model::internal::TotalPrice(counted, up.AsCurrency(), UPDecs().Max, TPDecs().Max, false);
    if (!amount) return {};
  }
  // In the estimate the share goes in without discount; for the other kinds the position's
  // discount is taken off first.
  if (FCalcKind == TBQItem::ckEstimate) return *amount;
  // The position's discount read from the item's field directly: a position's discount is a
  // percentage with the places of discounts, taken as the position's own line takes it.
  const std::optional<double> discount = item->CalcField(FCalcKind, 3).NullableFloat();
  const std::optional<Currency> share = model::internal::DiscountedTP(
      *amount, discount ? std::optional(ProjectDecs(TProject::dkDiscount).Round(*discount)) : std::nullopt,
      TPDecs().Max);
  return share ? TCurrency(*share) : TCurrency();
}

void TBQCalcData::RecalcMarkups() {
  TBQItem* item = Item();
  if (!item) return;
  // The markup items whose base may hold the item, and the sections of those that stand elsewhere.
  item->ForEachChargingMarkup([this](TBQItem* markup, bool shares_parents) {
    // Only markup items whose view of this kind already exists are recalculated; none is made for
    // the purpose.
    TBQCalcData* view = markup->CalcDataIfMade(FCalcKind);
    if (!view) return;
    // The markup item comes first, because the sections above it sum its total.
    view->Calculate();
    if (!shares_parents) markup->RecalcParents();
  });
}

void TBQCalcData::FieldChanged(TOPField* field) {
  // The base class has to handle the change first: the markup items recalculated afterwards read
  // this item's total price.
  TBQCalcDataBase::FieldChanged(field);
  const TBQItem* item = Item();
  if (item && item->IsMarkupAble()) RecalcMarkups();
}

// The computations below read the item's fields of the view's kind directly (the view's permeable
// fields would read them through the persistence layer) and ask the project once per value for
// its places: a whole tender is re-totalled item by item through them.

TCurrency TBQCalcData::CalcUPC() {
  const TBQItem* item = OwnerItem();
  if (!item) return {};
  return CalcUPC(item->Kind());
}

// Takes the kind from the caller, so that CalcTP does not ask for it twice. For a position the
// view must have an owner item, which both callers have checked.
TCurrency TBQCalcData::CalcUPC(TItemKind item_kind) {
  switch (item_kind) {
    case ikPosition:  // the stored unit price (ukUP is in every position's mask)
      return FromOptional(OwnerItem()->CalcField(FCalcKind, 1).NullableCurrency());
    case ikMarkup:
      return MarkupBase();
    default:
      return {};
  }
}

// Null when the quantity or the unit price is missing, so an unpriced position differs from one
// costing zero. The unit price is rounded before multiplying: with two places, 3 times 1.337 is 3
// times 1.34 = 4.02, not 4.01.
TCurrency TBQCalcData::CalcTP() {
  const TBQItem* item = OwnerItem();
  if (!item) return {};
  const std::optional<double> quantity = item->CalcField(FCalcKind, 0).NullableFloat();
  // Testing the quantity before the price spares a markup item without a markup the pass over its
  // charged positions.
  if (!quantity) return {};
  const TItemKind item_kind = item->Kind();
  const TCurrency up = CalcUPC(item_kind);
  if (up.IsNull()) return {};
  TProject* project = Project();
  const auto ck = static_cast<int8_t>(FCalcKind);
  const bool markup = item_kind == ikMarkup;
  const TDecs tp_decs = TProject::GetDecs_(project, TProject::dkTP, ck, QString());
  // These choices repeat UPDecs and Decs for a project and item kind read once; a change to the
  // places has to be made in both.
  const TDecs up_decs = markup ? tp_decs : TProject::GetDecs_(project, TProject::dkUP, ck, QString());
  const TDecs quantity_decs =
      markup ? TProject::GetDecs_(project, TProject::dkMarkup, ck, QString()) : ItemQuantityDecs(project, ck, item);
  return FromOptional(
      model::internal::TotalPrice(quantity_decs.Round(*quantity), up.Value(), up_decs.Max, tp_decs.Max, markup));
}

TCurrency TBQCalcData::CalcTPDiscounted() {
  const TBQItem* item = OwnerItem();
  if (!item) return {};
  const TBQItem::CalcFacts facts = item->GetCalcFacts(FCalcKind);
  if (!TBQItem::IsTPAble(facts.Kind, facts.PriceKinds)) return {};
  // Builds on the finished total price, so FTP has to be calculated before FTPDiscounted.
  const std::optional<Currency> tp = FTP().NullableCurrency();
  if (!tp) return {};
  // For the billed kind the total is passed on unchanged, and a discount stored on the item has no
  // effect here.
  if (FCalcKind == TBQItem::ckBilled) return *tp;
  TProject* project = Project();
  const auto ck = static_cast<int8_t>(FCalcKind);
  const TDecs tp_decs = TProject::GetDecs_(project, TProject::dkTP, ck, QString());
  // A position's or markup item's discount is a percentage with the places of discounts.
  const std::optional<double> discount = item->CalcField(FCalcKind, 3).NullableFloat();
  // No discount counts as 0 %, so the discounted total exists whenever the total does. With 2.5 %,
  // a total of 200.00 becomes 195.00.
  const double percent =
      discount ? TProject::GetDecs_(project, TProject::dkDiscount, ck, QString()).Round(*discount) : 0;
  return FromOptional(model::internal::LessPercent(model::internal::RoundedTo(tp_decs, *tp), percent, tp_decs.Max));
}

TCurrency TBQCalcData::SumChildren(bool cleared) {
  TBQItem* item = OwnerItem();
  if (!item) return {};
  // The children's places are this view's places (same project and kind). The child after the next
  // and the next child's view are requested while a child is summed. A sum beyond the money range
  // leaves the view's total empty.
  bool out_of_range = false;
  return model::internal::SumSection(
      *item, cleared, TPDecs(),
      [this](TBQItem& child, TBQItem::CalcFacts& facts) -> TBQCalcData* {
        facts = child.GetCalcFacts(FCalcKind);
        // Returning no view leaves the child out of the sum. The test needs only the facts, so no
        // view is made for such a child.
        if (!TBQItem::IsSumAble(facts.Kind, facts.PriceKinds, facts.Removed)) return nullptr;
        // Every kind that sums has views.
        TBQCalcData* view = child.FCalcData[FCalcKind];
        return view ? view : child.GetCalcData(FCalcKind);
      },
      [this](TBQItem* next) { return next->FCalcData[FCalcKind]; }, [](TBQCalcData&, const TOPField&) { return false; },
      out_of_range);
}

TCurrency TBQCalcData::CalcTotalSumDiscounted() {
  const TBQItem* item = Item();
  // A section that is not summed (an alternative) has its total after discount as any other; only
  // its section's sum leaves it out (SumChildren).
  if (!item || !item->IsBQorStruct()) return {};
  // The discount is taken from the cleared sum, not from FTotalSum, so FTotalSumCleared has to be
  // calculated first.
  const TOPField cleared = FTotalSumCleared();
  const std::optional<Currency> total = cleared.IsNull() ? std::nullopt : std::optional(cleared.AsRoundedCurrency());
  // The estimate ignores a discount stored on the section and takes over the cleared sum.
  if (FCalcKind == TBQItem::ckEstimate) return FromOptional(total);
  const TOPField discount = FDiscount();
  return FromOptional(model::internal::DiscountedTotal(
      DiscountKind(), total, discount.IsNull() ? std::nullopt : std::optional(discount.AsRoundedFloat()),
      TPDecs().Max));
}

void TBQCalcData::CalcComputedField(TOPField& field) {
  // The kOpIdx numbers count from the start of this class's own block. If the block starts at 12,
  // the field with index 14 is number 2; the fields of base classes come before it and end in the
  // default branch.
  const int own = field.Index() - ObjectInfos().BlockStart(ClassType().Depth());
  try {
    TCurrency value;
    switch (own) {
      case kOpIdx_FUPC:
        value = CalcUPC();
        break;
      case kOpIdx_FTP:
        value = CalcTP();
        break;
      case kOpIdx_FTPDiscounted:
        value = CalcTPDiscounted();
        break;
      case kOpIdx_FTotalSum:
        value = SumChildren(false);
        break;
      case kOpIdx_FTotalSumCleared:
        value = SumChildren(true);
        break;
      case kOpIdx_FTotalSumDiscounted:
        value = CalcTotalSumDiscounted();
        break;
      case kOpIdx_FPriceKindsShort:
        if (const TBQItem* item = Item())
          field.SetAsString(TBQItem::GetPriceKindsShortStr(item->GetPriceKinds(FCalcKind)));
        return;
      case kOpIdx_FHasUPLines:
      case kOpIdx_FHasQuantityLines: {
        const TBQItem* item = Item();
        const bool up_lines = own == kOpIdx_FHasUPLines;
        if (!item || !(up_lines ? item->IsUPAble() : item->IsQuantityAble())) return;
        // A list in memory answers first, since it may hold lines not stored yet. Otherwise the
        // storage is asked, which avoids loading the lines just to show the flag.
        TOPObjList* list = up_lines ? static_cast<TOPObjList*>(FUPLines) : FQuantityLines;
        if (list) {
          field.SetAsBoolean(list->GetFirstChild() != nullptr);
          return;
        }
        TOPProvider* provider = GetProvider();
        // Without a storage the question stays open, and the field is left unset instead of false.
        if (!provider) return;
        // Asks the storage whether a line of this item and kind is stored.
        const TOPObjectInfos& infos = *(up_lines ? TBQUPLine::ClassType() : TBQQuantityLine::ClassType()).Infos();
        IOPFilterPtr filter = CreateOPFilter();
        filter->Add(infos.FieldByName(QStringLiteral("ParentID")), item->FID().AsSQLText(), fcCaseInSensitive, foAnd,
                    fcEqual);
        filter->Add(infos.FieldByName(QStringLiteral("CalcKind")), QString::number(FCalcKind), fcCaseInSensitive, foAnd,
                    fcEqual);
        field.SetAsBoolean(provider->Exists(filter));
        return;
      }
      default:
        TBQCalcDataBase::CalcFieldData(field);
        return;
    }
    // A null result writes nothing, so this relies on the field arriving here as null.
    if (!value.IsNull()) field.SetAsCurrency(value.Value());
  } catch (const std::exception& failure) {
    NoteFailure(field, failure);
  }
}

bool TBQCalcData::WriteComputedField(TOPField& field) {
  // Of the computed fields only FUPC can be written, and the value goes to the stored unit price.
  // For a markup item ukUP is not in the mask, so the entry is dropped but still reported as
  // handled.
  if (field == FUPC()) {
    if (field.IsNull())
      SetUPValIsNull(ukUP, true);
    else
      SetUPVal(ukUP, field.AsCurrency());
    return true;
  }
  return false;
}
