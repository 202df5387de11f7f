/*
 * Computes a tender's bids: the bidder's entries per item, the totals formed from them and the
 * bidder's summary. Calculated fields are filled when read, so a section's total pulls the values
 * of its children. A changed field works upwards instead: FieldChanged calls ReCalcChain, which
 * drops computed values up to the root and at the markup items that may charge the item. An item
 * reaches its bid data through its optional data and keeps the standard line last found, a pointer
 * the lists must reset when they change. AssignAll fills a bid from a calculation, and ReCalcSums
 * stores the net sum and error counts in the bidder.
 */
#include "model/RUZU.DB.Project.BQ.Bidd.h"

#include <algorithm>
#include <optional>

#include "foundation/ConvertAhead.h"
#include "foundation/Exceptions.h"
#include "foundation/Utils.MathFct.h"
#include "foundation/Utils.XML.Simple.h"
#include "model/Lang.ZVBDBcon.h"
#include "model/RUZU.DB.Project.BQ.UP.h"
#include "model/internal/Prefetch.h"
#include "model/internal/SectionSums.h"
#include "model/internal/Totals.h"
#include "persistence/OP.Filter.h"
#include "text/RUZU.Lib.TextParams.h"
#include "text/Utils.RTF.Std.h"
#include "text/Utils.Text.Access.h"

namespace {

// The bid summary of one bidder, all of it or nothing (SumNet null).
struct Summary {
  // Null when the net sum is 0, since no percentage can be formed from it then.
  TDouble discount_perc;
  Currency after_discount;
  Currency cash_discount;
  Currency after_cash_discount;
  Currency before_vat;
  Currency vat;
  Currency gross;
};

// An enumeration kept in a small-integer field: null and numbers outside [first, last] read as
// `first`, which is stored as null.
template <class E>
E ReadEnum(const TOPSmallIntField& field, E first, E last) {
  // The range is tested on the number before the cast, so a stored number the enumeration does not
  // cover cannot reach a switch or comparison as an odd value.
  const std::optional<int32_t> value = field.NullableInteger();
  return value && *value >= first && *value <= last ? static_cast<E>(*value) : first;
}

// The default is kept as null, so "not set" and "set to the default" are the same in the database.
// The value given as `first` must match the one ReadEnum is called with for the same field.
template <class E>
void WriteEnum(TOPSmallIntField field, E value, E first) {
  if (value == first)
    field.Clear();
  else
    field.SetAsInteger(value);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// TBQBidder

TBQBidder::TBidderKind TBQBidder::BidderKind() const { return ReadEnum(FBidderKind_(), bkNormal, bkMax); }

void TBQBidder::SetBidderKind(TBidderKind kind) { WriteEnum(FBidderKind_(), kind, bkNormal); }

TProject* TBQBidder::Project() const { return static_cast<TProject*>(GetSpecialParent(TProject::ClassType())); }

TDecs TBQBidder::GetDecs(TProject::TDecsKind kind) const { return TProject::GetDecs_(Project(), kind, -1, QString()); }

// Loads through a temporary list with an example object that carries the ID. The bidder found is
// detached before the list goes out of scope, because the list would otherwise take it along. The
// caller owns the result; an unknown ID gives null.
TOPPtr<TBQBidder> TBQBidder::CreateBidder(TOPContext* context, int64_t id) {
  TOPPtr<TBQBidderList> list(TBQBidderList::Create(nullptr, context));
  TOPPtr<TBQBidder> example(TBQBidder::Create(nullptr, nullptr));
  example->FID().SetAsLargeInt(id);
  list->Load(example.get(), foAnd);
  TBQBidder* found = list->FirstChild();
  if (!found) return nullptr;
  found->Detach();
  return TOPPtr<TBQBidder>(found);
}

// An unset rate comes back as null and not as 0: null sends the search for the relevant VAT on to
// the project, while 0 is a rate in its own right.
TDouble TBQBidder::BQPropsVAT() const {
  TBQBidderList* list = Parent();
  TBQOptBQData* data = list ? list->Parent() : nullptr;
  if (!data) return {};
  const TOPField vat = data->Props()->FVAT();
  return vat.IsNull() ? TDouble() : TDouble(vat.AsFloat());
}

// The named percentages are tested before the data type, and what is left of type currency takes
// the places of total prices. False means that this class sets no places for the field.
bool TBQBidder::GetFieldDecs(const TOPField& field, TOPDecs& decs) {
  if (field == FDiscountPercC()) {
    decs = GetDecs(TProject::dkDiscount);
  } else if (field == FSkonto()) {
    decs = GetDecs(TProject::dkEPDiscount);
  } else if (field == FVAT() || field == FRelevantVAT()) {
    decs = GetDecs(TProject::dkVAT);
  } else if (field.DataType() == fdtCurrency) {
    decs = GetDecs(TProject::dkTP);
  } else {
    return false;
  }
  return true;
}

// Works out the whole summary for whichever field is asked for. Example: net 1000.00, discount
// 100.00, cash discount 2 %, VAT 19 %. After the discount 900.00 remain, the cash discount is
// 18.00 and 882.00 remain. With the cash discount counted in, VAT is 167.58 and gross 1049.58;
// without it they are 171.00 and 1071.00.
void TBQBidder::CalcFieldData(TOPField& field) {
  try {
    // Answered before the test for a net sum, as the rate is known without one and the steps below
    // read it themselves. The bidder's own rate wins, then the one in the BQ's properties, then
    // the project's; with none of them the field stays null.
    if (field == FRelevantVAT()) {
      TDouble vat;
      if (!FVAT().IsNull()) {
        vat = FVAT().AsRoundedFloat();
      } else if (const TDouble props = BQPropsVAT(); !props.IsNull()) {
        vat = props;
      } else if (TProject* project = Project(); project && !project->FVAT().IsNull()) {
        vat = project->FVAT().AsRoundedFloat();
      }
      if (!vat.IsNull()) field.SetAsFloat(vat.Value());
      return;
    }
    if (field.Info().DataKind() != fdkCalculated || FSumNet().IsNull()) return;

    const Currency s = FSumNet().AsRoundedCurrency();
    const Currency d = FDiscount().AsRoundedCurrency();
    const TDecs tp = GetDecs(TProject::dkTP);
    Summary sum;
    if (!s.IsZero())
      sum.discount_perc =
          static_cast<double>(TProject::GetDecsDef_(TProject::dkDiscount).Round(d.ToExtended() / s.ToExtended() * 100));
    sum.after_discount = s - d;
    // The cash discount is a percentage of the amount after the discount, as every percentage of an
    // amount is formed.
    const std::optional<Currency> cash_discount =
        model::internal::PercentOf(sum.after_discount, FSkonto().AsRoundedFloat(), tp.Max);
    // Leaves also those fields null that could already be given, such as the sum after the
    // discount: a summary is shown whole or not at all.
    if (!cash_discount) return;
    sum.cash_discount = *cash_discount;
    sum.after_cash_discount = sum.after_discount - sum.cash_discount;
    const TBQBidderList* list = Parent();
    // Without a parent list the flag cannot be read, and the cash discount stays out of the amount
    // that is taxed.
    sum.before_vat = list && list->CalcCashDiscountIn() ? sum.after_cash_discount : sum.after_discount;
    // The VAT and the gross amount by the rules every view and file uses.
    const double rate = FRelevantVAT().IsNull() ? 0 : FRelevantVAT().AsFloat();
    const std::optional<Currency> vat = model::internal::VatOf(sum.before_vat, rate, tp.Max);
    const std::optional<Currency> gross = model::internal::GrossOf(sum.before_vat, rate, tp.Max);
    if (!vat || !gross) return;
    sum.vat = *vat;
    sum.gross = *gross;

    if (field == FDiscountPercC()) {
      if (!sum.discount_perc.IsNull()) field.SetAsFloat(sum.discount_perc.Value());
    } else if (field == FSumAfterDiscountC()) {
      field.SetAsCurrency(sum.after_discount);
    } else if (field == FCashDiscountC()) {
      field.SetAsCurrency(sum.cash_discount);
    } else if (field == FSumAfterCashDiscountC()) {
      field.SetAsCurrency(sum.after_cash_discount);
    } else if (field == FSumBeforeVATC()) {
      field.SetAsCurrency(sum.before_vat);
    } else if (field == FVATC()) {
      field.SetAsCurrency(sum.vat);
    } else if (field == FGrossC()) {
      field.SetAsCurrency(sum.gross);
    }
  } catch (const Exception&) {
    // An amount out of range leaves the field null.
  }
}

// ---------------------------------------------------------------------------------------------------
// TBQBidderList

TBQBidder* TBQBidderList::FindBidder(int64_t id) {
  // Bidders without an ID are passed over, since their field has no number to compare.
  for (TBQBidder* bidder = FirstChild(); bidder; bidder = bidder->NextSibling())
    if (!bidder->FID().IsNull() && bidder->FID().AsLargeInt() == id) return bidder;
  return nullptr;
}

void TBQBidderList::Sort(TSortKind kind) {
  if (kind == skNone || !FirstChild()) return;
  const QString first = kind == skName               ? QStringLiteral("Name")
                        : kind == skSumAfterDiscount ? QStringLiteral("SumAfterDiscountC")
                                                     : QStringLiteral("SumAfterCashDiscountC");
  // The sort string belongs to the list and is replaced just for this sort, with the ID as second
  // key so that equal names or sums keep a fixed order. It is put back on failure too, or later
  // sorts would run by the wrong field.
  const QString saved = SortStr();
  SetSortStr(first + QStringLiteral(";ID"));
  try {
    TBQBidderListBase::Sort();
  } catch (...) {
    SetSortStr(saved);
    throw;
  }
  SetSortStr(saved);
  ReSortSortID();
}

void TBQBidderList::SetCalcCashDiscountIn(bool value) {
  if (FCalcCashDiscountIn == value) return;
  FCalcCashDiscountIn = value;
  // The summaries read the flag: drop what they computed with the former one.
  for (TBQBidder* bidder = FirstChild(); bidder; bidder = bidder->NextSibling()) bidder->ReCalc();
}

namespace {

// The two kinds a bid may switch; the other price kinds come from the item.
constexpr uint8_t kToggleBits = (1u << ipkToggleBaseAlter) | (1u << ipkToggleProvis);

// Packs the set into a byte, bit k standing for kind number k, so the kinds up to ipkToggleProvis
// must stay below 8. Kinds turns the byte back, and the stored change relies on both using the
// same numbering.
uint8_t Bits(TItemPriceKinds kinds) {
  uint8_t bits = 0;
  for (int k = ipkBase; k <= ipkToggleProvis; ++k)
    if (kinds.Contains(static_cast<TItemPriceKind>(k))) bits |= static_cast<uint8_t>(1u << k);
  return bits;
}

TItemPriceKinds Kinds(uint8_t bits) {
  TItemPriceKinds kinds;
  for (int k = ipkBase; k <= ipkToggleProvis; ++k)
    if (bits & (1u << k)) kinds.Include(static_cast<TItemPriceKind>(k));
  return kinds;
}

// Counts just ukUP1 to ukUP6. From two components on, the unit price is their sum and can no
// longer be entered itself, a rule that reading, setting and clearing share.
int CountComponents(TUPKinds mask) {
  int count = 0;
  for (int k = ukUP1; k <= ukUP6; ++k)
    if (mask.Contains(static_cast<TUPKind>(k))) ++count;
  return count;
}

// The XML document of a Params blob; an unreadable or oversized blob gives an empty document.
std::unique_ptr<TXMLNode> ParamsDocument(const QByteArray& bytes) {
  std::unique_ptr<TXMLNode> doc = TXMLNode::CreateDoc(enUTF8);
  if (bytes.isEmpty() || bytes.size() > TBQBiddData::kMaxParamsBytes) return doc;
  try {
    doc->SetAsUTF8String(bytes);
  } catch (const Exception&) {
    // A fresh document replaces the one whose parse failed, so that callers do not meet half-read
    // content.
    doc = TXMLNode::CreateDoc(enUTF8);
  }
  return doc;
}

// Looks at direct children and gives the first match; text nodes and deeper levels are passed
// over.
TXMLNode* ChildElement(const TXMLNode& parent, QStringView name) {
  for (TXMLNode* node = parent.FirstChild(); node; node = node->NextSibling())
    if (node->IsElement() && node->NodeName() == name) return node;
  return nullptr;
}

bool HasElementChild(const TXMLNode& node) {
  for (TXMLNode* child = node.FirstChild(); child; child = child->NextSibling())
    if (child->IsElement()) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// TBQBiddData

TBQItem* TBQBiddData::Item() const {
  // Null for an object without a list, such as the examples made for loading and deleting, so
  // callers test for it.
  const TBQBiddDataList* list = Parent();
  return list ? list->Item() : nullptr;
}

// The line stores just the bidder's ID. The object is found by way of the item, its BQ, that BQ's
// optional data and the bidder list, and a gap anywhere on this way gives null.
TBQBidder* TBQBiddData::Bidder() const {
  if (FBidderID().IsNull()) return nullptr;
  TBQItem* item = Item();
  TBQItem* root = item ? item->BQ() : nullptr;
  TBQOptBQData* data = root ? root->BQData() : nullptr;
  TBQBidderList* bidders = data ? data->Bidders() : nullptr;
  return bidders ? bidders->FindBidder(FBidderID().AsLargeInt()) : nullptr;
}

TProject* TBQBiddData::Project() const {
  const TBQBiddDataList* list = Parent();
  // The list keeps the project it found, which spares the search upwards that an object without a
  // list has to make.
  return list ? list->Project() : static_cast<TProject*>(GetSpecialParent(TProject::ClassType()));
}

TBQBiddData::TLineKind TBQBiddData::LineKind() const { return ReadEnum(FLineKind_(), bdlkStandard, bdlkGross); }

void TBQBiddData::SetLineKind(TLineKind kind) { WriteEnum(FLineKind_(), kind, bdlkStandard); }

TDiscountKind TBQBiddData::DiscountKind() const { return ReadEnum(FDiscountKind_(), dkPercent, dkLumpSum); }

void TBQBiddData::SetDiscountKind(TDiscountKind kind) { WriteEnum(FDiscountKind_(), kind, dkPercent); }

// Passes on whether a discount was entered besides its value, since 0 alone would not tell an
// entered 0 from none. The value is rounded on the places of its kind first.
TBQCalcDiscount TBQBiddData::DiscountRec() {
  const TDecs decs = DiscountDecs();
  const bool is_null = FDiscount().IsNull();
  const double value = is_null ? 0 : static_cast<double>(RoundToDecs(decs.Max, FDiscount().AsFloat()));
  return TBQCalcDiscount::Create(DiscountKind(), is_null, value, decs, TPDecs());
}

TItemPriceKinds TBQBiddData::PriceKinds() const {
  TBQItem* item = Item();
  if (!item) return {};
  return ItemFacts(*item).PriceKinds;
}

// Gives the item's facts as this bid sees them. The low byte of the stored change says which
// toggles differ from the item, the high byte which of those are on. With b as a toggle's bit, a
// stored b switches it off, 256 * b + b switches it on, and a toggle in neither byte follows the
// item.
TBQItem::CalcFacts TBQBiddData::ItemFacts(const TBQItem& item) const {
  TBQItem::CalcFacts facts = item.GetCalcFacts(TBQItem::ckEstimate);
  if (const std::optional<int32_t> stored = FIPKChange().NullableInteger()) {
    const auto packed = static_cast<uint16_t>(*stored);
    const uint8_t changed = packed & kToggleBits;
    const uint8_t now_set = (packed >> 8) & kToggleBits;
    facts.PriceKinds = Kinds(static_cast<uint8_t>((Bits(facts.PriceKinds) & ~changed) | now_set));
  }
  return facts;
}

// Stores the difference to the item's estimate kinds, not the kinds themselves, so a later change
// of the item's other kinds still shows in the bid. Differences outside the two toggles are not
// kept.
void TBQBiddData::SetPriceKinds(TItemPriceKinds kinds) {
  TBQItem* item = Item();
  if (!item) {
    FIPKChange().Clear();
    return;
  }
  uint8_t old_bits = Bits(item->GetPriceKinds(TBQItem::ckEstimate)) & 0x7F;
  uint8_t new_bits = Bits(kinds) & 0x7F;
  const auto has = [](uint8_t bits, TItemPriceKind k) { return (bits >> k) & 1u; };
  // The toggle between base and alternative means something just for an item that is one of them.
  // Taking the bit from both sides makes them equal, so no change is recorded for it.
  if (!has(old_bits, ipkBase) && !has(old_bits, ipkAlternate)) {
    old_bits &= ~(1u << ipkToggleBaseAlter);
    new_bits &= ~(1u << ipkToggleBaseAlter);
  }
  // The same for the provisional toggle, which needs one of three price kinds on the item.
  if (!has(old_bits, ipkProvisTP) && !has(old_bits, ipkProvisNoTP) && !has(old_bits, ipkPriceRequest)) {
    old_bits &= ~(1u << ipkToggleProvis);
    new_bits &= ~(1u << ipkToggleProvis);
  }
  uint8_t changed = 0;
  uint8_t now_set = 0;
  for (TItemPriceKind k : {ipkToggleBaseAlter, ipkToggleProvis}) {
    if (has(old_bits, k) == has(new_bits, k)) continue;
    changed |= static_cast<uint8_t>(1u << k);
    if (has(new_bits, k)) now_set |= static_cast<uint8_t>(1u << k);
  }
  // Null stands for "as the item has it", the state ItemFacts passes through unchanged.
  if (changed == 0 && now_set == 0)
    FIPKChange().Clear();
  else
    FIPKChange().SetAsInteger((now_set << 8) | changed);
}

TUPKinds TBQBiddData::UPMask() const {
  TBQItem* item = Item();
  if (!item) return {};
  return UPMaskOf(*item, item->Kind());
}

// Takes item and kind as arguments so that callers who have read them need not read them again. A
// markup item has just its computed base in the mask, and a kind that carries no unit price gets
// an empty mask, which makes every price lookup fail.
TUPKinds TBQBiddData::UPMaskOf(TBQItem& item, TItemKind kind) const {
  if (kind == ikMarkup) return {ukUPMarkupCleared};
  if (!TBQItem::IsUPAble(kind)) return {};
  TUPKinds mask = item.UPMask();
  mask.Exclude(ukMin);
  mask.Exclude(ukMax);
  mask.Exclude(ukUP110);
  return mask;
}

TBQBiddUPList* TBQBiddData::UPList() { return GetSubList(FUPList); }

std::vector<TUP> TBQBiddData::UPs() { return UPList()->GetUPs(UPMask()); }

void TBQBiddData::SetUPs(const std::vector<TUP>& ups) { UPList()->SetUPs(UPMask(), ups); }

bool TBQBiddData::GetUPVal_(TUPKind kind, Currency& value) { return UPValOf(kind, UPMask(), value); }

// Finds a unit price in one of three ways: as the sum of its components, as a markup base summed
// over the charged positions, or as a stored value. False means there is no price, which differs
// from a price of 0, and leaves `value` as it was.
bool TBQBiddData::UPValOf(TUPKind kind, TUPKinds mask, Currency& value) {
  if (kind > 15 || !mask.Contains(kind)) return false;
  if (kind == ukUP && CountComponents(mask) >= 2) {
    TUPKinds components;
    for (int k = ukUP1; k <= ukUP6; ++k)
      if (mask.Contains(static_cast<TUPKind>(k))) components.Include(static_cast<TUPKind>(k));
    const std::vector<TUP> parts = UPList()->GetUPs(components);
    // Components not entered are simply missing from the list: 12.50 and 7.50 give 20.00 although
    // the mask may hold a third. With none entered there is no price.
    if (parts.empty()) return false;
    Currency sum;
    for (const TUP& part : parts) sum += part.Value;
    value = sum;
    return true;
  }
  if (kind == ukUPMarkupCleared) {
    // The markup base: the sum of the positions' shares (GetMarkupedTP), each the figure on the
    // position's own line where the markup counts the whole quantity, as the markup listing
    // (MarkupListing) shows them.
    TBQItem* item = Item();
    if (!item || FBidderID().IsNull()) return false;
    const int64_t bidder = FBidderID().AsLargeInt();
    // Tells a base of 0 from no base at all: it turns true with the first position that has a
    // share, even one of 0.
    bool any = false;
    Currency sum;
    item->EnumMarkupedPos(
        TBQItem::ckEstimate,
        [&](TBQItem* position, bool full_quantity, double quantity, bool, bool) {
          TBQBiddData* data = position->GetBiddData(bidder);
          if (!data || !data->IsTPAble()) return;
          Currency share;
          if (!data->GetMarkupedTP(full_quantity, share, quantity)) return;
          sum += share;
          any = true;
        },
        false, false);
    if (!any) return false;
    value = sum;
    return true;
  }
  const TCurrency stored = UPList()->GetUPVal(kind);
  if (stored.IsNull()) return false;
  value = stored.Value();
  return true;
}

// Ignores kinds the bid computes: the markup base, and the unit price once it has two or more
// components. With fewer components the unit price is stored like any other kind. The mask handed
// to SetUPs names just the one kind, to keep the others out of the call.
void TBQBiddData::SetUPVal(TUPKind kind, Currency value) {
  const TUPKinds mask = UPMask();
  if (kind > 15 || !mask.Contains(kind) || kind == ukUPMarkupCleared) return;
  if (kind == ukUP && CountComponents(mask) >= 2) return;
  TUPKinds one;
  one.Include(kind);
  UPList()->SetUPs(one, {TUP::Create(kind, value)});
}

// Refuses the same kinds as SetUPVal. Naming the kind in the mask with no value in the list is
// what clears it.
void TBQBiddData::ClearUPVal(TUPKind kind) {
  const TUPKinds mask = UPMask();
  if (kind > 15 || !mask.Contains(kind) || kind == ukUPMarkupCleared) return;
  if (kind == ukUP && CountComponents(mask) >= 2) return;
  TUPKinds one;
  one.Include(kind);
  UPList()->SetUPs(one, {});
}

bool TBQBiddData::BidQuantity(double& value) const {
  const TBQItem* item = Item();
  return item && BidQuantity(*item, item->Kind(), value);
}

// The bidder's own figure counts for a markup rate and for a quantity the tender leaves free;
// otherwise the tender's estimate applies, whatever the bid's quantity field holds. An empty free
// quantity does not fall back to the estimate. On false `value` is untouched.
bool TBQBiddData::BidQuantity(const TBQItem& item, TItemKind kind, double& value) const {
  const bool quantity_able = TBQItem::IsQuantityAble(kind);
  if (kind == ikMarkup || (quantity_able && item.GetIsOptSet(TBQItem::ioFreeQuantity))) {
    const std::optional<double> own = FQuantity().NullableFloat();
    if (!own) return false;
    value = *own;
    return true;
  }
  if (!quantity_able) return false;
  // The estimate quantity, as the item's estimate view reads it.
  const std::optional<double> estimate = item.CalcField(TBQItem::ckEstimate, 0).NullableFloat();
  if (!estimate) return false;
  value = *estimate;
  return true;
}

bool TBQBiddData::BidUP(Currency& value) {
  TBQItem* item = Item();
  if (!item) return GetUPVal_(ukUP, value);
  return BidUP(*item, item->Kind(), value);
}

// A markup item has no ukUP in its mask, so its base must be asked for under its own kind.
bool TBQBiddData::BidUP(TBQItem& item, TItemKind kind, Currency& value) {
  return UPValOf(kind == ikMarkup ? ukUPMarkupCleared : ukUP, UPMaskOf(item, kind), value);
}

// Gives the position's share in a markup base. The quantity is rounded before it is compared with
// the part: of a quantity of 10, a part of 4 counts as 4 and a part of 12 as 10. False means that
// quantity or price is missing, and the position is left out.
bool TBQBiddData::GetMarkupedTP(bool whole_quantity, Currency& value, double part_quantity) {
  double quantity = 0;
  if (!BidQuantity(quantity)) return false;
  TBQItem* item = Item();
  quantity = (item && item->IsMarkupPos() ? MarkupDecs() : QuantityDecs()).Round(quantity);
  const double q = whole_quantity ? quantity : std::min(part_quantity, quantity);
  Currency up;
  if (!GetUPVal_(ukUP, up)) return false;
  const std::optional<double> discount =
      FDiscount().IsNull() ? std::nullopt : std::optional(FDiscount().AsRoundedFloat());
  const std::optional<Currency> share = model::internal::MarkupShare(q, up, UPDecs().Max, TPDecs().Max, discount);
  // Thrown and not answered with false, because false would drop the position and leave a base
  // that is too small. CalcFieldData catches it, and the base reads as null.
  if (!share) throw EOverflow(QStringLiteral("markup share out of range"));
  value = *share;
  return true;
}

bool TBQBiddData::IsTPAble() const {
  TBQItem* item = Item();
  if (!item) return false;
  // The facts are fetched once and both answers taken from them, with the bid's own toggles
  // already applied.
  const TBQItem::CalcFacts facts = ItemFacts(*item);
  return TBQItem::IsTPAble(facts.Kind, facts.PriceKinds);
}

bool TBQBiddData::IsSumAble() const {
  TBQItem* item = Item();
  if (!item) return false;
  const TBQItem::CalcFacts facts = ItemFacts(*item);
  return TBQItem::IsSumAble(facts.Kind, facts.PriceKinds, facts.Removed);
}

// Also asks the sections above, since an item in a section that is not summed does not reach the
// total. A section without bid data does not exclude it, and without a bidder just the item's own
// answer counts.
bool TBQBiddData::IsSumAbleConsidderParent() const {
  if (!IsSumAble()) return false;
  TBQItem* item = Item();
  if (FBidderID().IsNull()) return true;
  const int64_t bidder = FBidderID().AsLargeInt();
  for (TBQItem* p = item->ParentItem(); p; p = p->ParentItem()) {
    TBQBiddData* data = p->GetBiddData(bidder);
    if (data && !data->IsSumAble()) return false;
  }
  return true;
}

// Climbs like the method above with another question: whether a section replaces its sum by a lump
// sum. Whether the sections themselves are summed is not asked.
bool TBQBiddData::IsPriceEffective() const {
  if (!IsSumAble()) return false;
  TBQItem* item = Item();
  if (FBidderID().IsNull()) return true;
  const int64_t bidder = FBidderID().AsLargeInt();
  for (TBQItem* p = item->ParentItem(); p; p = p->ParentItem()) {
    TBQBiddData* data = p->GetBiddData(bidder);
    if (data && data->DiscountKind() == dkLumpSum) return false;
  }
  return true;
}

TDecs TBQBiddData::Decs(TProject::TDecsKind kind) const {
  // Only the quantity rules depend on the unit: the other kinds skip reading it.
  const bool by_unit =
      kind == TProject::dkQuantity || kind == TProject::dkQuantityLineNormal || kind == TProject::dkQuantityLineVar;
  TBQItem* item = by_unit ? Item() : nullptr;
  return TProject::GetDecs_(Project(), kind, TBQItem::ckEstimate, item ? item->FUPUnit().AsString() : QString());
}

TDecs TBQBiddData::QuantityDecs() const { return Decs(TProject::dkQuantity); }
TDecs TBQBiddData::TPDecs() const { return Decs(TProject::dkTP); }
TDecs TBQBiddData::MarkupDecs() const { return Decs(TProject::dkMarkup); }

TDecs TBQBiddData::UPDecs() const {
  TBQItem* item = Item();
  // A markup item's unit price is a sum of total prices, so it is kept on their places.
  return item && item->IsMarkupPos() ? TPDecs() : Decs(TProject::dkUP);
}

// Just a percentage has places of its own; the other kinds are amounts of money. Changing the kind
// therefore changes how the same number is rounded.
TDecs TBQBiddData::DiscountDecs() const { return DiscountKind() == dkPercent ? Decs(TProject::dkDiscount) : TPDecs(); }

// The discount and the unit price are tested before the data type, since a currency field that
// gets as far as that branch takes the places of total prices.
bool TBQBiddData::GetFieldDecs(const TOPField& field, TOPDecs& decs) {
  if (field == FDiscount()) {
    decs = DiscountDecs();
  } else if (field == FUP()) {
    decs = UPDecs();
  } else if (field == FQuantity() || field == FQuantity_()) {
    TBQItem* item = Item();
    decs = item && item->IsMarkupPos() ? MarkupDecs() : QuantityDecs();
  } else if (field.DataType() == fdtCurrency) {
    decs = TPDecs();
  } else {
    return TBQBiddDataBase::GetFieldDecs(field, decs);
  }
  return true;
}

// An item that cannot have a discount shows neither kind nor value, even if some are stored. A
// percentage gets its " %" just for display, so that an editor works on the bare number.
void TBQBiddData::GetFieldText(const TOPField& field, bool display, QString& text) {
  TBQItem* item = Item();
  const bool discount_able = !item || item->IsDiscountAble();
  if (field == FDiscountKind_()) {
    text = discount_able ? TBQCalcData::GetDiscountStr(DiscountKind()) : QString();
    return;
  }
  if (field == FDiscount()) {
    if (FDiscount().IsNull() || !discount_able) {
      text.clear();
      return;
    }
    const TDecs decs = DiscountDecs();
    if (DiscountKind() == dkPercent) {
      text = decs.Fmt(static_cast<double>(RoundToDecs(decs.Max, FDiscount().AsFloat())), display);
      if (display) text += QStringLiteral(" %");
      return;
    }
    const Currency amount = RoundCurrToDecs(decs.Max, FDiscount().AsFloat());
    TCurrencyFormat fmt;
    if (display && GetFieldCurrFmt(field, fmt))
      text = decs.Fmt(amount, fmt.CurrencyString, fmt.CurrencyFormat);
    else
      text = decs.Fmt(amount, display);
    return;
  }
  TBQBiddDataBase::GetFieldText(field, display, text);
}

void TBQBiddData::SetFieldText(TOPField& field, const QString& text) {
  if (field == FDiscountKind_()) {
    TBQItem* item = Item();
    // The item's kind goes along with the text because the reading may depend on it.
    SetDiscountKind(TBQCalcData::GetDiscountKind(text, item ? item->Kind() : ikUnknown));
    return;
  }
  TBQBiddDataBase::SetFieldText(field, text);
}

// Sends a value written to a calculated field on to where it is stored. The unit price goes to the
// component list, which ignores it when it is a sum, and the quantity to the bidder's own field.
void TBQBiddData::WritePermeableField(TOPField& field) {
  if (field == FUP()) {
    if (field.IsNull())
      ClearUPVal(ukUP);
    else
      SetUPVal(ukUP, field.AsCurrency());
  } else if (field == FQuantity_()) {
    TBQItem* item = Item();
    // The bidder may set a quantity here just where BidQuantity would read it back. Elsewhere the
    // write has no effect and the tender's quantity stands.
    if (item && (item->IsMarkupPos() || item->IsFreeQuantity())) {
      if (field.IsNull())
        FQuantity().Clear();
      else
        FQuantity().SetAsFloat(field.AsFloat());
    }
  }
}

// Fills one calculated field, usually from others that are computed in turn when read. A branch
// that cannot give a value returns without setting the field, which leaves it null and makes the
// fields built on it null or incomplete in a way their own branches decide.
void TBQBiddData::CalcFieldData(TOPField& field) {
  try {
    TBQItem* item = Item();
    if (field == FUP()) {
      Currency up;
      if (BidUP(up)) field.SetAsCurrency(up);
    } else if (field == FQuantity_()) {
      double quantity = 0;
      if (BidQuantity(quantity)) field.SetAsFloat(quantity);
    } else if (field == FTP()) {
      if (!item) return;
      const TItemKind kind = item->Kind();
      const bool markup = kind == ikMarkup;
      double quantity = 0;
      // A missing quantity or price means no total, not a total of 0. The kind is read once and
      // handed on to the lookups.
      if (!(markup || TBQItem::IsUPAble(kind)) || !BidQuantity(*item, kind, quantity)) return;
      Currency up;
      if (!BidUP(*item, kind, up)) return;
      const TDecs tp_decs = TPDecs();
      // The quantity is rounded before it is multiplied, so the total agrees with the printed
      // line: on two places, 2.346 at 10.00 is taken as 2.35 and gives 23.50, not 23.46.
      const double q = static_cast<double>(RoundToDecs((markup ? MarkupDecs() : QuantityDecs()).Max, quantity));
      const int up_places = markup ? tp_decs.Max : Decs(TProject::dkUP).Max;  // UPDecs
      if (const std::optional<Currency> tp = model::internal::TotalPrice(q, up, up_places, tp_decs.Max, markup))
        field.SetAsCurrency(*tp);
    } else if (field == FTPDiscounted()) {
      // Stricter than the total itself, which is formed for any item with quantity and price: here
      // the price kinds must give the item a total. Without a discount 0 percent is taken off.
      if (!Parent() || !IsTPAble() || FTP().IsNull()) return;
      const double discount = FDiscount().IsNull() ? 0 : FDiscount().AsRoundedFloat();
      if (const std::optional<Currency> tp =
              model::internal::LessPercent(FTP().AsRoundedCurrency(), discount, TPDecs().Max))
        field.SetAsCurrency(*tp);
    } else if (field == FTPdiff()) {
      // The total the bidder stated less the computed one: 105.00 stated against 100.00 gives
      // 5.00. Sections are compared by their sum before discounts.
      if (!IsSumAble() || FTPBidded().IsNull()) return;
      const TOPField own = IsTPAble() ? TOPField(FTP()) : TOPField(FTotalSum());
      field.SetAsCurrency(FTPBidded().AsRoundedCurrency() - own.AsRoundedCurrency());
    } else if (field == FTotalSum() || field == FTotalSumCleared() || field == FTotalSumDiscounted()) {
      const TLineKind kind = LineKind();
      // The standard line adds up the items below; the VAT and gross lines are derived from its
      // result.
      if (kind == bdlkStandard)
        CalcTotals(field);
      else
        CalcLine(field, kind);
    }
  } catch (const Exception&) {
    // A value out of range leaves the field null.
  }
}

int TBQBiddData::OutOfRangeFlag(const TOPField& field) const {
  if (field == FTotalSum()) return fTotalSumOutOfRange;
  if (field == FTotalSumCleared()) return fTotalSumClearedOutOfRange;
  if (field == FTotalSumDiscounted()) return fTotalSumDiscountedOutOfRange;
  // Tells TotalOutOfRange that the field has no such flag.
  return -1;
}

bool TBQBiddData::TotalOutOfRange(const TOPField& field) {
  const int flag = OutOfRangeFlag(field);
  // The flags are set in CalcTotals, which serves just the standard line, so the VAT and gross
  // lines answer false.
  if (flag < 0 || LineKind() != bdlkStandard) return false;
  // The flag is set with the field: reading the field first computes both when they are not yet.
  if (!field.IsNull()) return false;
  return GetIsFlagSet(flag);
}

// Computes a standard line's three totals. The two sums before the section's own discount come
// from SumSection, the third takes the cleared sum and applies the discount. Besides the amount it
// leaves a flag that tells a reader why a null total is null: too large, or nothing priced.
void TBQBiddData::CalcTotals(TOPField& field) {
  const int flag = OutOfRangeFlag(field);
  // Cleared before any return, so a flag from an earlier computation cannot outlive the values it
  // was about.
  SetIsFlagSet(flag, false);
  if (FBidderID().IsNull()) return;
  TBQItem* item = Item();
  if (!item) return;
  const int64_t bidder = FBidderID().AsLargeInt();
  if (field == FTotalSum() || field == FTotalSumCleared()) {
    bool out_of_range = false;
    const TCurrency sum = model::internal::SumSection(
        *item, field == FTotalSumCleared(), TPDecs(),
        [bidder](TBQItem& child, TBQItem::CalcFacts& facts) {
          TBQBiddData* data = child.GetBiddData(bidder);
          // Replaces the child's facts by those of the bid, so an alternative the bidder has
          // switched on is summed and one switched off is not.
          if (data) facts = data->ItemFacts(child);
          return data;
        },
        nullptr, [](TBQBiddData& data, const TOPField& part) { return data.TotalOutOfRange(part); }, out_of_range);
    SetIsFlagSet(flag, out_of_range);
    if (!sum.IsNull()) field.SetAsCurrency(sum.Value());
    return;
  }
  // Every section has a total after its discount, one that is not summed too (an alternative): it is
  // offered at that total, and only its section's sum leaves it out (SumSection).
  if (!item->IsBQorStruct()) return;
  const TOPCurrencyField cleared = FTotalSumCleared();
  const TOPFloatField discount = FDiscount();
  const TDiscountKind kind = DiscountKind();
  // A lump sum takes the place of the total, also of one beyond the range; any other discount is
  // taken off a total, which must be there.
  if (TotalOutOfRange(cleared) && !(kind == dkLumpSum && !discount.IsNull())) {
    SetIsFlagSet(flag, true);
    return;
  }
  std::optional<Currency> total;
  try {
    // With a cleared sum of 1000.00, a discount of 10 percent leaves 900.00, an absolute one of
    // 50.00 leaves 950.00, and a lump sum of 800.00 gives 800.00. Overflow is caught and treated
    // like an empty result.
    total = model::internal::DiscountedTotal(
        kind, cleared.IsNull() ? std::nullopt : std::optional(cleared.AsRoundedCurrency()),
        discount.IsNull() ? std::nullopt : std::optional(discount.AsRoundedFloat()), TPDecs().Max);
  } catch (const EOverflow&) {
  }
  // With a total to take it from, a discount that gives none has left the range.
  if (!total) {
    // A section with neither a total nor an amount entered as discount is merely unpriced and
    // stays unflagged.
    SetIsFlagSet(flag, !cleared.IsNull() || (kind != dkPercent && !discount.IsNull()));
    return;
  }
  field.SetAsCurrency(*total);
}

// Serves the VAT and gross lines, which have values just on the BQ itself. With a rate of 19, a
// net of 1000.00 gives 190.00 on the VAT line and 1190.00 on the gross line.
void TBQBiddData::CalcLine(TOPField& field, TLineKind kind) {
  TBQItem* item = Item();
  TBQBiddDataList* list = Parent();
  if (!item || !item->IsBQ() || !list || FBidderID().IsNull()) return;
  double rate = 0;
  if (TBQBidder* bidder = Bidder()) {
    if (!bidder->FVAT().IsNull())
      rate = bidder->FVAT().AsRoundedFloat();
    else if (TProject* project = bidder->Project(); project && !project->FVAT().IsNull())
      rate = project->FVAT().AsRoundedFloat();
  }
  TBQBiddData* standard = list->GetBiddData(bdlkStandard, true, FBidderID().AsLargeInt());
  // Looked up by name, so the three totals share this code: each reads its counterpart on the
  // standard line. If that is null, this one stays null.
  const TOPField same = standard->FieldByName(field.Name());
  if (same.IsNull()) return;
  const Currency net = same.AsRoundedCurrency();
  const int places = TPDecs().Max;
  const std::optional<Currency> amount =
      kind == bdlkVAT ? model::internal::VatOf(net, rate, places) : model::internal::GrossOf(net, rate, places);
  if (amount) field.SetAsCurrency(*amount);
}

void TBQBiddData::FieldChanged(TOPField* field) {
  TBQBiddDataBase::FieldChanged(field);
  ReCalcChain(true);
}

// Drops the computed values that may depend on this line; they are formed again when next read.
// While fPreventCalculate is set it does nothing, so bulk changes must call it once afterwards.
void TBQBiddData::ReCalcChain(bool field_changed) {
  if (GetIsFlagSet(fPreventCalculate) || FBidderID().IsNull()) return;
  ReCalc();
  TBQItem* item = Item();
  if (!item) return;
  const int64_t bidder = FBidderID().AsLargeInt();
  for (TBQItem* p = item; p; p = p->ParentItem()) {
    // Sections whose list was never made hold no computed values. Asking for lists and lines
    // without creating them keeps a mere change from filling memory with empty bid data.
    TBQBiddDataList* list = p->BiddDataListIfMade();
    if (!list) continue;
    if (p != item) {
      if (TBQBiddData* data = list->GetBiddData(bdlkStandard, false, bidder)) data->ReCalc();
    }
    // The BQ's VAT and gross lines and the bidder's summary are formed from its totals, so they go
    // stale with them.
    if (p->IsBQ()) {
      if (TBQBiddData* data = list->GetBiddData(bdlkVAT, false, bidder)) data->ReCalc();
      if (TBQBiddData* data = list->GetBiddData(bdlkGross, false, bidder)) data->ReCalc();
      if (TBQBidder* owner = Bidder()) owner->ReCalc();
    }
  }
  // Ends the calls made below for markup items, which would otherwise look for further markup
  // items in turn.
  if (!field_changed) return;
  // The markup items whose base may hold the item, and the sections of those that stand elsewhere.
  item->ForEachChargingMarkup([bidder](TBQItem* markup, bool shares_parents) {
    TBQBiddDataList* list = markup->BiddDataListIfMade();
    TBQBiddData* data = list ? list->GetBiddData(bdlkStandard, false, bidder) : nullptr;
    if (!data) return;
    // The loop above has already reset the sections such a markup shares with the item; one
    // standing elsewhere needs its own way up.
    if (shares_parents)
      data->ReCalc();
    else
      data->ReCalcChain(false);
  });
}

void TBQBiddData::Assign(TBQCalcData* cd) { AssignWith(cd, nullptr); }

// Overwrites the bid line with the values of a calculation view, clearing what the item cannot
// have or the view does not give. Recalculation is held back during the writes, so the chain runs
// once and not for each field. `entries` are bidder entries prepared ahead, or null to take them
// here.
void TBQBiddData::AssignWith(TBQCalcData* cd, TPreparedEntries* entries) {
  TBQItem* item = Item();
  // Remembered and put back later instead of being cleared, as a caller may have set it for a
  // larger run.
  const bool prevented = GetIsFlagSet(fPreventCalculate);
  SetIsFlagSet(fPreventCalculate, true);
  Edit();
  try {
    if (cd && item && item->IsDiscountAble()) {
      SetDiscountKind(ReadEnum(cd->FDiscountKind(), dkPercent, dkLumpSum));
      FDiscount().Assign(&static_cast<const TOPField&>(cd->FDiscount()));
    } else {
      FDiscountKind_().Clear();
      FDiscount().Clear();
    }
    // Copied just where the bid has a quantity of its own. Elsewhere the tender's quantity is read
    // through, and a copy would be a second source.
    if (cd && item && ((item->IsQuantityAble() && item->IsFreeQuantity()) || item->IsMarkupAble())) {
      const TOPField quantity = cd->FQuantity();
      FQuantity().Assign(&quantity);
      const TOPField unit_time = item->FUnitTime();
      FUnitTime().Assign(&unit_time);
    } else {
      FQuantity().Clear();
      FUnitTime().Clear();
    }
    // The empty list removes components left from an earlier assignment when the item or the view
    // has none.
    SetUPs(cd && item && item->IsUPAble() ? cd->UPs() : std::vector<TUP>());
    FTPBidded().Clear();
    FNotice().Clear();
    if (cd && item)
      SetPriceKinds(item->GetPriceKinds(cd->Kind()));
    else
      FIPKChange().Clear();
    bool params_written = false;
    // The entries come from the item's own text, hence the check that the view belongs to this
    // item.
    if (cd && item && item->IsBTEAble() && cd->Item() == item) {
      TPreparedEntries own;
      // Declared out here because `entries` points to it until the set has been written below.
      if (entries == nullptr) {
        own = PrepareEntries(*item);
        TakeEntries(own);
        entries = &own;
      }
      if (entries->Params) {
        // Bytes made ahead hold the set alone, as written into a bid that has no stored set yet.
        if (FParams().IsNull() && !entries->Bytes.isEmpty())
          FParams().SetAsBytes(entries->Bytes);
        else
          WriteParams(entries->Params.get());
        params_written = true;
      }
    }
    // A set from an earlier assignment must not stay behind when this one brings none.
    if (!params_written) FParams().Clear();
    Post();
  } catch (...) {
    SetIsFlagSet(fPreventCalculate, prevented);
    Cancel();
    throw;
  }
  SetIsFlagSet(fPreventCalculate, prevented);
  // Must come after the flag is restored, because the chain returns at once while it is set.
  ReCalcChain(true);
}

// The first half of taking entries: reads what is needed from the item, so that TakeEntries can
// work on the result without touching the item. This split is what lets AssignAll hand the second
// half to workers. Without a draft set the result is empty, and TakeEntries then does nothing.
TBQBiddData::TPreparedEntries TBQBiddData::PrepareEntries(TBQItem& item) {
  TPreparedEntries prepared;
  TBQItem::TTextParamsDraft draft = item.DraftTextParams(false);
  if (!draft.Params) return prepared;
  prepared.Text = item.FText().AsAnsiString();
  prepared.Draft = std::move(draft);
  // A set that reads a plain text gets it from the editor below, not from a parse of its own.
  if (!IsRTFTextA(prepared.Text)) prepared.Draft.Text = prepared.Text;
  return prepared;
}

// The costly half: parses the text, completes the set, draws the bidder entries out of it and
// turns it into bytes. It works on `prepared` alone. When the set has no bidder entries, Params
// stays empty and the caller writes nothing.
void TBQBiddData::TakeEntries(TPreparedEntries& prepared) {
  if (!prepared.Draft.Params) return;
  // One parse of the text serves both: its plain text finds the set's gaps, the parsed document
  // gives the entries with their formatting.
  const std::unique_ptr<TRTFContainer> editor = CreateRTFEditorWithRTF(prepared.Text);
  const std::function<QString()> plain = [&editor] { return editor->Editor().Text(); };
  const bool rtf = IsRTFTextA(prepared.Text);
  std::unique_ptr<TTextParams> params = TBQItem::FinishTextParams(std::move(prepared.Draft), rtf ? &plain : nullptr);
  // Emptied since its content was moved out, which leaves just the result for the wait until it is
  // written.
  prepared.Draft = {};
  if (!params || params->BidderEntryCount() <= 0) return;
  const auto ed = TTextAccessor::CreateAccessor(EditorHandle(editor.get()), true, false);
  params->ExtractEntries(*ed, true);
  // Built against empty stored bytes, so they fit just a bid without a stored set; AssignWith
  // checks that before it uses them.
  prepared.Bytes = ParamsBytes(QByteArray(), params.get());
  prepared.Params = std::move(params);
}

namespace {

// Below this many items with bidder entries threads cost more than they bring.
constexpr size_t kMinEntryItems = 64;
// Items taken ahead at most: what waits stays a few MB however large the tender.
constexpr size_t kEntryWindow = 512;

}  // namespace

// Runs in two passes. The first collects the items and notes which take entries from their text;
// the second writes the bid lines in the same order. Knowing the entry items beforehand lets the
// texts be converted ahead while earlier lines are being written.
void TBQBiddData::AssignAll(TBQItem& root, TBQItem::TCalcKind calc_kind, int64_t bidder_id) {
  struct Step {
    TBQItem* item;
    TBQCalcData* cd;
    bool entries;  // the item takes bidder entries from its text
  };
  std::vector<Step> steps;
  std::vector<TBQItem*> entry_items;  // of the steps with entries, in order
  root.Enum(
      [&](TBQItem* item) {
        TBQCalcData* cd = item->GetCalcData(calc_kind);
        if (cd == nullptr) return;
        const bool entries = item->IsBTEAble() && cd->Item() == item;
        if (entries) entry_items.push_back(item);
        steps.push_back({item, cd, entries});
      },
      true);
  std::optional<foundation::ConvertWindow<TPreparedEntries, TPreparedEntries>> ahead;
  // 63 such items are converted one by one in the loop below, 64 start the window.
  if (entry_items.size() >= kMinEntryItems) {
    // The first function reads item data by index, the second converts what it got. Both the list
    // and the items must stay unchanged while the window lives; the list is declared earlier and
    // so outlives it.
    ahead.emplace(
        entry_items.size(), [&](size_t index) { return PrepareEntries(*entry_items[index]); },
        [](TPreparedEntries& job, unsigned) {
          TakeEntries(job);
          return std::move(job);
        },
        foundation::AheadWorkers(), kEntryWindow);
  }
  // Counts just the steps with entries, in step with `entry_items`. It moves on even when nothing
  // could be taken, or every later item would get its predecessor's entries.
  size_t entry_index = 0;
  for (const Step& step : steps) {
    TBQBiddData* bidd = step.item->GetBiddData(bidder_id);
    if (!step.entries) {
      bidd->Assign(step.cd);
      continue;
    }
    std::optional<TPreparedEntries> entries;
    if (ahead) entries = ahead->Take(entry_index);
    ++entry_index;
    if (!entries) {
      // Taken here: no workers, or the worker's conversion failed, and then an error raises here in
      // the item's context.
      entries = PrepareEntries(*step.item);
      TakeEntries(*entries);
    }
    bidd->AssignWith(step.cd, &*entries);
  }
}

std::unique_ptr<TTextParams> TBQBiddData::CreateParams() {
  if (FParams().IsNull()) return nullptr;
  return ParamsFromBytes(FParams().AsBytes());
}

// Reads the stored set back, or gives null. The "bdopts" element must exist; the "params" folder
// is looked for inside it first, then beside it. Each element in the folder names a possible type,
// and the first type that is known and can read the folder wins.
std::unique_ptr<TTextParams> TBQBiddData::ParamsFromBytes(const QByteArray& bytes) {
  const std::unique_ptr<TXMLNode> doc = ParamsDocument(bytes);
  const TXMLNode* bdopts = ChildElement(*doc, u"bdopts");
  if (!bdopts) return nullptr;
  TXMLNode* folder = ChildElement(*bdopts, u"params");
  if (!folder) folder = ChildElement(*doc, u"params");
  if (!folder) return nullptr;
  for (TXMLNode* node = folder->FirstChild(); node; node = node->NextSibling()) {
    if (!node->IsElement()) continue;
    std::unique_ptr<TTextParams> params = TTextParams::CreateForType(node->NodeName());
    if (!params) continue;
    try {
      if (params->ReadFromFolder(TTextParamsFolder{folder, nullptr})) return params;
    } catch (const Exception&) {
      // A set that cannot read the folder is skipped.
    }
  }
  return nullptr;
}

void TBQBiddData::WriteParams(TTextParams* params) {
  const QByteArray bytes = ParamsBytes(FParams().AsBytes(), params);
  // Empty bytes become null, the state that CreateParams and AssignWith take for "no set".
  if (bytes.isEmpty())
    FParams().Clear();
  else
    FParams().SetAsBytes(bytes);
}

// Puts the set into the stored document, or takes it out when `params` is null, and leaves other
// content of "bdopts" in place. Elements are made just when there is something to write, and an
// empty result means the document has no element left.
QByteArray TBQBiddData::ParamsBytes(const QByteArray& stored, TTextParams* params) {
  std::unique_ptr<TXMLNode> doc = ParamsDocument(stored);
  TXMLNode* bdopts = ChildElement(*doc, u"bdopts");
  if (!bdopts && params) bdopts = TXMLNode::CreateElement(*doc, u"bdopts");
  TXMLNode* current = bdopts;
  if (bdopts) {
    TXMLNode* folder = ChildElement(*bdopts, u"params");
    if (folder && !params) folder->ClearChilds();
    if (!folder && params) folder = TXMLNode::CreateElement(*bdopts, u"params");
    if (folder) current = folder;
    if (params) params->WriteToFolder(TTextParamsFolder{folder, nullptr}, true);
  }
  // Climbs from the innermost element and deletes those without children and attributes. Once a
  // set is removed, "params" goes and then "bdopts" if nothing else is in it. The parent is read
  // before the delete, as the node is gone afterwards.
  while (current && current != doc.get() && !current->FirstChild() && !current->FirstAttr()) {
    TXMLNode* parent = current->ParentNode();
    delete current;
    current = parent;
  }
  return HasElementChild(*doc) ? doc->AsUTF8String() : QByteArray();
}

void TBQBiddData::ItemRemoved(TOPObjectBase* child) {
  // The pointer must go with the child; the next UPList() then makes a new list.
  if (child == FUPList) FUPList = nullptr;
  TBQBiddDataBase::ItemRemoved(child);
}

// This class's one child comes first, so the base class is asked with the index lowered by one.
// Without `must_allocate` the child may be null although the index is valid.
bool TBQBiddData::EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) {
  if (index == 0) {
    child = must_allocate ? UPList() : FUPList;
    return true;
  }
  return TBQBiddDataBase::EnumSubs(index - 1, child, must_allocate);
}

// ---------------------------------------------------------------------------------------------------
// TBQBiddDataList

TBQItem* TBQBiddDataList::Item() const {
  // Just a found item is kept: a list asked before it has an owner tries again next time.
  if (!FItem) {
    const TBQOptBiddData* owner = Parent();
    FItem = owner ? owner->Item() : nullptr;
  }
  return FItem;
}

TProject* TBQBiddDataList::Project() const {
  if (!FProjectKnown) {
    TBQItem* item = Item();
    if (!item) return nullptr;
    FProject = item->Project();
    // Stays false while there is no project, so an item that joins one later is not stuck with
    // null.
    FProjectKnown = FProject != nullptr;
  }
  return FProject;
}

// Looks for the line in order of cost: the one found last, the others in the list, the database,
// and at last a new one. With `create` false it ends after the list and gives null. A list that
// was not loaded yet is loaded for this bidder first.
TBQBiddData* TBQBiddDataList::GetBiddData(TBQBiddData::TLineKind kind, bool create, int64_t bidder_id) {
  const bool was_loaded = IsLoaded();
  if (!was_loaded) {
    // Bid data built in memory stays: only an empty list is loaded.
    if (FirstChild())
      SetIsLoaded(true);
    else
      Load(bidder_id);
  }
  if (TBQBiddData* last = FLastFound;
      last && !last->FBidderID().IsNull() && last->FBidderID().AsLargeInt() == bidder_id && last->LineKind() == kind) {
    if (kind == TBQBiddData::bdlkStandard) KeepOnItem(last);
    return last;
  }
  // A line of another kind shows that this bidder's lines are in the list already, which spares
  // the query below.
  bool other_kind = false;
  for (TBQBiddData* data = FirstChild(); data; data = data->NextSibling()) {
    if (data->FBidderID().IsNull() || data->FBidderID().AsLargeInt() != bidder_id) continue;
    if (data->LineKind() == kind) {
      FLastFound = data;
      if (kind == TBQBiddData::bdlkStandard) KeepOnItem(data);
      return data;
    }
    other_kind = true;
  }
  if (!create) return nullptr;
  // An earlier load may have fetched another bidder's lines alone, so this bidder's are added now.
  // When the load has just happened in this call, a second query would find nothing new.
  if (was_loaded && !other_kind && LoadAdd(bidder_id) > 0) {
    // Added lines stand at the end, so the search runs backwards and stops at the first that
    // belongs to someone else.
    for (TBQBiddData* data = LastChild(); data; data = data->PrevSibling()) {
      if (data->FBidderID().IsNull() || data->FBidderID().AsLargeInt() != bidder_id) break;
      if (data->LineKind() == kind) return data;
    }
  }
  TBQBiddData* data = Add();
  // Filling in the keys is no change of the bid and must not start the recalculation chain.
  data->SetIsFlagSet(TOPObjectBase::fPreventCalculate, true);
  data->FBidderID().SetAsLargeInt(bidder_id);
  if (TBQItem* item = Item(); item && !item->FID().IsNull()) data->FBQItemID().SetAsLargeInt(item->FID().AsLargeInt());
  data->SetLineKind(kind);
  data->SetIsFlagSet(TOPObjectBase::fPreventCalculate, false);
  // A line made by a mere lookup must not count as edited.
  data->SetIsModified(false);
  return data;
}

int TBQBiddDataList::Load(int64_t bidder_id) {
  Clear();
  return LoadAdd(bidder_id);
}

void TBQBiddDataList::ItemAdded(TOPObjectBase* child) {
  // Both shortcuts are dropped on any change of the list: after a removal they could point to a
  // freed line.
  FLastFound = nullptr;
  KeepOnItem(nullptr);
  TBQBiddDataListBase::ItemAdded(child);
}

void TBQBiddDataList::ItemRemoved(TOPObjectBase* child) {
  FLastFound = nullptr;
  KeepOnItem(nullptr);
  TBQBiddDataListBase::ItemRemoved(child);
}

// Sets or clears the item's direct pointer to its standard line, the one TBQItem::GetBiddData
// tries first.
void TBQBiddDataList::KeepOnItem(TBQBiddData* data) {
  TBQItem* item = Item();
  if (!item) return;
  // Only the list the item reaches through its optional data sets the item's line; any list of
  // the item may forget it (forgetting only costs the next lookup the way through the list).
  const auto* holder = static_cast<TBQOptBiddData*>(item->FBiddOpt);
  if (data && (!holder || holder->FBiddData != this)) return;
  item->FBiddStd = data;
}

int TBQBiddDataList::LoadAdd(int64_t bidder_id) {
  TBQItem* item = Item();
  // An item without an ID has no key to look up rows by.
  if (!item || item->FID().IsNull()) return 0;
  TOPPtr<TBQBiddData> example(TBQBiddData::Create(nullptr, nullptr));
  example->FBQItemID().SetAsLargeInt(item->FID().AsLargeInt());
  example->FBidderID().SetAsLargeInt(bidder_id);
  return TOPObjList::LoadAdd(example.get(), foAnd);
}

// Restricts the list to its item but not to a bidder, unlike LoadAdd, which asks for both.
IOPFilterPtr TBQBiddDataList::GetDefFilter() {
  TBQItem* item = Item();
  if (!item || item->FID().IsNull()) return nullptr;
  TOPPtr<TBQBiddData> example(TBQBiddData::Create(nullptr, nullptr));
  example->FBQItemID().SetAsLargeInt(item->FID().AsLargeInt());
  IOPFilterPtr filter = CreateOPFilter();
  filter->Add(*example, foAnd, fcCaseInSensitive, fcEqual);
  return filter;
}

int TBQBiddDataList::IntLoad() {
  // Without an item there is no filter either, so nothing is loaded.
  if (!Item()) return 0;
  return TBQBiddDataListBase::IntLoad();
}

// ---------------------------------------------------------------------------------------------------
// TBQOptBiddData

TBQBiddDataList* TBQOptBiddData::BiddData() { return GetSubList(FBiddData); }

void TBQOptBiddData::ItemRemoved(TOPObjectBase* child) {
  if (child == FBiddData) {
    FBiddData = nullptr;
    // The item's pointer leads into the list that is going away. It is reset just when the item
    // reaches its bid data through this object.
    if (TBQItem* item = Item(); item && item->FBiddOpt == this) item->FBiddStd = nullptr;
  }
  TBQOptData::ItemRemoved(child);
}

bool TBQOptBiddData::EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) {
  if (index == 0) {
    child = must_allocate ? BiddData() : FBiddData;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------------
// The item's bid data

TBQOptBiddData* TBQItem::FindBiddOpt(bool create) {
  if (FBiddOpt) return static_cast<TBQOptBiddData*>(FBiddOpt);
  auto* data = static_cast<TBQOptBiddData*>(FindOptData(TBQOptBiddData::ClassType(), false, false));
  if (!data && create) {
    data = static_cast<TBQOptBiddData*>(FindOptData(TBQOptBiddData::ClassType(), true, false));
    // The item finds its optional data through the data's link: tie it unless that happened.
    if (FindOptData(TBQOptBiddData::ClassType(), false, false) != data) data->AttachTo(this);
  }
  // Kept while it is the item's child: removing it (or freeing it) tells the item.
  if (data && data->Parent() == this) FBiddOpt = data;
  return data;
}

TBQBiddDataList* TBQItem::BiddDataList() { return FindBiddOpt(true)->BiddData(); }

// Null when the item has no optional bid data. Callers that merely reset or inspect values use
// this one, so that they create none.
TBQBiddDataList* TBQItem::BiddDataListIfMade() {
  TBQOptBiddData* data = FindBiddOpt(false);
  return data ? data->BiddData() : nullptr;
}

// Repeated reads for one bidder end here without touching the list. Just one line is kept, so
// another bidder goes through the list, which then puts that line in its place.
TBQBiddData* TBQItem::GetBiddData(int64_t bidder_id) {
  if (TBQBiddData* last = FBiddStd; last && !last->FBidderID().IsNull() &&
                                    last->FBidderID().AsLargeInt() == bidder_id &&
                                    last->LineKind() == TBQBiddData::bdlkStandard)
    return last;
  return BiddDataList()->GetBiddData(bidder_id);
}

// ---- bidder
TBQItem* TBQBidder::BQ() const {
  const TBQBidderList* list = Parent();
  return list ? list->BQ() : nullptr;
}

TBQItem* TBQBidderList::BQ() const {
  const TBQOptBQData* owner = Parent();
  return owner ? owner->Item() : nullptr;
}

// Removes the bidder's lines of all items with one delete by example, before the bidder itself
// goes, so none stay behind without an owner. A new bidder has nothing stored to delete.
void TBQBidder::DeleteWithChildren(const TOPDeleteEvent& on_delete) {
  if (!IsNew() && !FID().IsNull()) {
    if (TOPProvider* provider = Provider()) {
      TOPPtr<TBQBiddData> example(TBQBiddData::Create(nullptr, nullptr));
      example->FBidderID().SetAsLargeInt(FID().AsLargeInt());
      provider->Delete(*example, foAnd);
    }
  }
  TBQBidderBase::DeleteWithChildren(on_delete);
}

// Walks the whole BQ once, children before their parent's totals, counts missing prices and
// deviating totals, and then stores counts, net sum and discount in the bidder. Without a BQ or an
// ID it does nothing.
void TBQBidder::ReCalcSums(int item_count, const TProgressEvent& on_progress) {
  TBQItem* root = BQ();
  if (!root || FID().IsNull()) return;
  const int64_t id = FID().AsLargeInt();
  // The items are counted just when progress is reported and the caller gave no number; the 1
  // stands for the root.
  if (item_count < 1 && on_progress) item_count = root->TotalCountDB() + 1;
  int no_price = 0;
  int tp_errors = 0;
  int position = 0;
  // Held in a std::function because it passes itself on for the children.
  const std::function<void(TBQItem*)> visit = [&](TBQItem* item) {
    TBQBiddData* data = item->GetBiddData(id);
    if (const TItemKind kind = item->Kind(); TBQItem::IsUPAble(kind)) {
      // The rounded reads of Quantity and UP, each computed once.
      double quantity = 0;
      if (data->BidQuantity(*item, kind, quantity)) quantity = data->QuantityDecs().Round(quantity);
      Currency up;
      if (data->BidUP(*item, kind, up)) up = data->Decs(TProject::dkUP).Round(up);  // UPDecs of a position
      // A quantity that is missing or rounds to 0 needs no price. A price that rounds to 0 counts
      // as missing.
      if (quantity > 0 && up.IsZero()) ++no_price;
    }
    ++position;
    if (on_progress && item_count != 0) on_progress(*this, position, item_count);
    // The child after the next and the next child's estimate view (its unit price mask) are
    // requested while a child is visited.
    model::internal::WalkSiblingsAhead(
        item->FirstChild(), [](TBQItem* next) { return next->CalcDataIfMade(TBQItem::ckEstimate); }, visit);
    // A missing computed total counts as 0: a stated 0.00 is then no error, while 100.00 stated
    // against 99.99 is one.
    if (data->IsSumAble() && !data->FTPBidded().IsNull() &&
        data->FTPBidded().AsRoundedCurrency() != (data->FTP().IsNull() ? Currency() : data->FTP().AsRoundedCurrency()))
      ++tp_errors;
    // Placed after the walk over the children, so that the totals read next are formed from their
    // new values.
    data->ReCalc();
    // The values the parent's sums read of this line, computed now while the item, its bid data
    // and their children are still in the cache; left to the pull from the root, every item would
    // be reached a second time from cold memory. The values are the same: each is computed from
    // stored fields and from the children's values, which are current at this point.
    const TBQItem::CalcFacts facts = data->ItemFacts(*item);
    // The root is included whatever its kinds say, because its totals are stored below. Testing a
    // field for null is enough to have it computed.
    if (TBQItem::IsSumAble(facts.Kind, facts.PriceKinds, facts.Removed) || item == root) {
      if (TBQItem::IsTPAble(facts.Kind, facts.PriceKinds)) {
        (void)data->FTP().IsNull();
        (void)data->FTPDiscounted().IsNull();
      } else {
        (void)data->FTotalSum().IsNull();
        (void)data->FTotalSumDiscounted().IsNull();
      }
    }
  };
  visit(root);
  Edit();
  try {
    FErrNoPrice().SetAsInteger(no_price);
    FErrTP().SetAsInteger(tp_errors);
    TBQBiddDataList* list = root->BiddDataListIfMade();
    TBQBiddData* data = list ? list->GetBiddData(TBQBiddData::bdlkStandard, false, id) : nullptr;
    if (data && !data->FTotalSum().IsNull()) {
      // The discount is the whole distance between both totals, so it holds the discounts further
      // down as well as the root's own: with 1000.00 before, 950.00 after the children's and
      // 855.00 after 10 percent on the BQ, it is 145.00.
      const Currency sum = data->FTotalSum().AsCurrency();
      FSumNet().SetAsCurrency(sum);
      if (data->FTotalSumDiscounted().IsNull())
        FDiscount().Clear();
      else
        FDiscount().SetAsCurrency(sum - data->FTotalSumDiscounted().AsCurrency());
    } else {
      // A null net sum keeps the whole summary empty, where a sum left from an earlier run would
      // look current.
      FSumNet().Clear();
      FDiscount().Clear();
    }
    Post();
  } catch (...) {
    Cancel();
    throw;
  }
  // The summary also reads rates outside the bidder (BQ properties, project): computed anew.
  ReCalc();
}

// ---------------------------------------------------------------------------------------------------
// The BQ's bidders

TBQBidderList* TBQOptBQData::Bidders() { return GetLoadedSubList(FBidders); }

TBQBidderList* TBQOptBQData::BiddersUnLoaded() { return GetSubList(FBidders); }

int TBQBidderList::IntLoad() {
  TBQItem* root = BQ();
  // Bidders belong to the BQ as a whole, so lists of other items stay empty, as do those of a BQ
  // that has no ID to search by.
  if (!root || !root->IsBQ() || root->FID().IsNull()) return 0;
  TOPPtr<TBQBidder> example(TBQBidder::Create(nullptr, nullptr));
  example->FBQID().SetAsLargeInt(root->FID().AsLargeInt());
  return TOPObjList::LoadAdd(example.get(), foAnd);
}
