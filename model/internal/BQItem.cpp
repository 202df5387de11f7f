// TBQItem as data: kind, flags and options under the kind's masks, capabilities, price kinds, the
// calculated and permeable fields, the calculation views and the item's hooks.
#include <algorithm>
#include <cassert>
#include <vector>

#include "foundation/DateTime.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.QuantityLine.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.h"
#include "model/internal/BQIndex.h"
#include "model/internal/MainThread.h"

namespace {

constexpr uint32_t Bit(int n) { return 1u << n; }
constexpr bool InMask(uint32_t mask, TItemKind kind) { return (mask >> kind) & 1u; }

// Kinds a section may hold beside sections, and kinds a position or markup item may join.
constexpr uint32_t kStructJoinKinds = 0x534;  // ikStruct, ikPreRemark, ikRemark, ikPerformMain, ikSumRemark
constexpr uint32_t kPositionJoinKinds =
    0x5B8;  // ikPosition, ikPreRemark, ikRemark, ikMarkup, ikPerformMain, ikSumRemark
// Self kinds beside which a position, markup item or text item may go as a sibling.
constexpr uint32_t kSiblingSelfKinds = 0x5B8;

constexpr int kMaxStructLevel = 5;

bool CalcKindCountsToggles(TBQItem::TCalcKind calc_kind) {
  return calc_kind == TBQItem::ckContract || calc_kind == TBQItem::ckBilled;
}

int RemovedFlag(TBQItem::TCalcKind calc_kind) {
  switch (calc_kind) {
    case TBQItem::ckContract:
      return TBQItem::ifItemIsRemovedContract;
    case TBQItem::ckBilled:
      return TBQItem::ifItemIsRemovedBilled;
    default:
      return TBQItem::ifItemIsRemovedEstimate;
  }
}

template <class E>
uint32_t SetToBits(TOPSet<E> set) {
  uint32_t bits = 0;
  for (int i = 0; i < 32; ++i)
    if (set.Contains(static_cast<E>(i))) bits |= Bit(i);
  return bits;
}

template <class E>
TOPSet<E> BitsToSet(uint32_t bits) {
  TOPSet<E> set;
  for (int i = 0; i < 32; ++i)
    if (bits & Bit(i)) set.Include(static_cast<E>(i));
  return set;
}

// Reads a stored integer field as bits; null reads 0.
uint32_t StoredBits(const TOPField& field) { return static_cast<uint32_t>(field.NullableInteger().value_or(0)); }

int32_t StoredInt(const TOPField& field) { return field.NullableInteger().value_or(0); }

const QString& TextBase(bool section) {
  static const QString kPos = QStringLiteral("Grundposition");
  static const QString kStruct = QStringLiteral("Grundausführung");
  return section ? kStruct : kPos;
}
const QString& TextAlternate(bool section) {
  static const QString kPos = QStringLiteral("Alternativposition");
  static const QString kStruct = QStringLiteral("Alternativausführung");
  return section ? kStruct : kPos;
}
const QString& TextProvisTP() {
  static const QString kText = QStringLiteral("Bedarfsposition");
  return kText;
}
const QString& TextProvisNoTP() {
  static const QString kText = QStringLiteral("Eventualposition");
  return kText;
}
const QString& TextPriceRequest() {
  static const QString kText = QStringLiteral("Preisanfrage");
  return kText;
}

bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

// ---- Kind ----------------------------------------------------------------------------------------

TBQItem::~TBQItem() = default;

TItemKind TBQItem::KindFromStored(bool is_null, int32_t stored) {
  if (is_null) return ikUnknown;
  const int32_t kind = stored / 1000;  // truncates toward zero
  return kind >= ikUnknown && kind <= ikSumRemark ? static_cast<TItemKind>(kind) : ikUnknown;
}

TItemKind TBQItem::Kind() const {
  const std::optional<int32_t> stored = FKind().NullableInteger();
  return KindFromStored(!stored, stored.value_or(0));
}

void TBQItem::SetKind(TItemKind kind) {
  if (kind == Kind()) return;
  if (kind == ikUnknown)
    FKind().Clear();
  else
    FKind().SetAsInteger(static_cast<int32_t>(kind) * 1000);
  if (Context()) {
    // The stored bits, masked by the new kind: what the old kind allowed and the new one does not
    // is dropped here.
    if (!FFlags().IsNull()) SetFlagBits(FlagBits());
    if (!FOpts().IsNull()) SetOptBits(OptBits());
  }
}

// ---- Flags and options --------------------------------------------------------------------------

uint32_t TBQItem::GetFlagsMask(TItemKind kind) {
  uint32_t mask = 0x7FFF8000u;
  if (IsPriceKind1Able(kind)) mask |= 0x4;
  if (IsPriceKind2Able(kind)) mask |= 0x38;
  if (kind == ikPosition) mask |= 0x100;
  if (kind == ikStruct) mask |= 0x200;
  if (kind == ikMarkup) mask |= 0xC0;
  if (kind == ikStruct || kind == ikPosition || kind == ikMarkup) mask |= 0x3400;
  if (kind == ikPosition || kind == ikMarkup) mask |= 0x4800;
  return mask;
}

uint32_t TBQItem::GetOptsMask(TItemKind kind) {
  uint32_t mask = 0x3FF0BC03u;
  if (IsQuantityAble(kind)) mask |= 0xC;
  if (IsUPAble(kind)) mask |= 0x4000;
  if (kind == ikPosition || kind == ikMarkup) mask |= 0x10000 | 0x60000;
  if (kind == ikPosition || kind == ikPerformMain) mask |= 0x80000;
  return mask;
}

uint32_t TBQItem::FlagBits() const { return StoredBits(FFlags()) & GetFlagsMask(Kind()); }
uint32_t TBQItem::OptBits() const { return StoredBits(FOpts()) & GetOptsMask(Kind()); }

void TBQItem::SetFlagBits(uint32_t bits) {
  if (bits == 0)
    FFlags().Clear();
  else
    FFlags().SetAsInteger(static_cast<int32_t>(bits & GetFlagsMask(Kind())));
}

void TBQItem::SetOptBits(uint32_t bits) {
  if (bits == 0)
    FOpts().Clear();
  else
    FOpts().SetAsInteger(static_cast<int32_t>(bits & GetOptsMask(Kind())));
}

TBQItem::TItemFlags TBQItem::Flags() const { return BitsToSet<TItemFlag>(FlagBits()); }
void TBQItem::SetFlags(TItemFlags flags) { SetFlagBits(SetToBits(flags)); }
TBQItem::TItemOpts TBQItem::Opts() const { return BitsToSet<TItemOpt>(OptBits()); }
void TBQItem::SetOpts(TItemOpts opts) { SetOptBits(SetToBits(opts)); }

bool TBQItem::GetIsFlagSet(int flag) const { return flag >= 0 && flag < 32 && (FlagBits() & Bit(flag)); }

void TBQItem::SetIsFlagSet(int flag, bool value) {
  if (flag < 0 || flag >= 32) return;
  const uint32_t bits = FlagBits();
  SetFlagBits(value ? bits | Bit(flag) : bits & ~Bit(flag));
}

bool TBQItem::GetIsOptSet(int opt) const { return opt >= 0 && opt < 32 && (OptBits() & Bit(opt)); }

void TBQItem::SetIsOptSet(int opt, bool value) {
  if (opt < 0 || opt >= 32) return;
  const uint32_t bits = OptBits();
  SetOptBits(value ? bits | Bit(opt) : bits & ~Bit(opt));
}

// ---- Capabilities -------------------------------------------------------------------------------

bool TBQItem::IsNoAble(TItemKind kind) {
  return kind == ikBQ || kind == ikStruct || kind == ikPosition || kind == ikSubDescr || kind == ikMarkup ||
         kind == ikPerformMain;
}

bool TBQItem::IsTEAble(TItemKind kind) {
  return kind == ikPosition || kind == ikRemark || kind == ikSubDescr || kind == ikPerformText;
}

bool TBQItem::IsCalcDataAble(TItemKind kind) {
  return kind == ikBQ || kind == ikStruct || kind == ikPosition || kind == ikSubDescr || kind == ikMarkup;
}

bool TBQItem::IsContractAdd() const {
  const TItemKind kind = Kind();
  if (kind == ikStruct) return GetIsFlagSet(ifContractAdd);
  if (IsQuantityAble(kind)) return StoredInt(FAddNo()) > 0;
  return false;
}

bool TBQItem::IsFreeQuantity() const { return IsQuantityAble() && GetIsOptSet(ioFreeQuantity); }

bool TBQItem::IsLumpSumItem() const {
  if (!IsQuantityAble()) return false;
  const QString unit = FUPUnit().AsString();
  return SameText(unit, QStringLiteral("Psch")) || SameText(unit, QStringLiteral("Pauschal"));
}

bool TBQItem::IsSumDescr() {
  if (Kind() != ikPosition) return false;
  TBQItem* first = FirstChild();
  return first && first->Kind() == ikSubDescr;
}

bool TBQItem::IsBQPreRemark() const {
  if (Kind() != ikPreRemark) return false;
  TBQItem* parent = ParentItem();
  if (!parent || parent->Kind() != ikBQ) return false;
  for (TBQItem* s = PrevSibling(); s; s = s->PrevSibling())
    if (s->Kind() != ikPreRemark) return false;
  return true;
}

bool TBQItem::IsNoIndexed() const {
  const TItemKind kind = Kind();
  if (kind != ikStruct && kind != ikPosition && kind != ikMarkup) return false;
  return NoParts().size() > Level();
}

bool TBQItem::IsHierachieValid() {
  if (!IsBQorStruct()) return true;
  bool outside_struct_kinds = false;
  bool outside_position_kinds = false;
  for (TBQItem* c = FirstChild(); c; c = c->NextSibling()) {
    const TItemKind kind = c->Kind();
    if ((kind == ikBQ || kind == ikStruct) && outside_struct_kinds) return false;
    if ((kind == ikPosition || kind == ikMarkup) && outside_position_kinds) return false;
    if (!InMask(kStructJoinKinds, kind)) outside_struct_kinds = true;
    if (!InMask(kPositionJoinKinds, kind)) outside_position_kinds = true;
  }
  return true;
}

TBQItem::TNewItemPossibilities TBQItem::IsNewItemPossible(TItemKind new_kind) {
  const TItemKind self = Kind();
  TNewItemPossibilities result;
  switch (new_kind) {
    case ikBQ:
      result.Include(nipRoot);
      if (self == ikBQ) result.Include(nipSibling);
      break;
    case ikStruct:
      if (self == ikBQ) {
        if (HasOnlyItems(BitsToSet<TItemKind>(kStructJoinKinds))) result.Include(nipChild);
      } else if (self == ikStruct) {
        result.Include(nipSibling);
        if (Level() < kMaxStructLevel && HasOnlyItems(BitsToSet<TItemKind>(kStructJoinKinds))) result.Include(nipChild);
      }
      break;
    case ikPosition:
    case ikMarkup:
      if (self == ikBQ || self == ikStruct) {
        if (HasOnlyItems(BitsToSet<TItemKind>(kPositionJoinKinds))) result.Include(nipChild);
      } else if (InMask(kSiblingSelfKinds, self)) {
        result.Include(nipSibling);
      }
      break;
    case ikPreRemark:
    case ikRemark:
    case ikPerformMain:
      if (self == ikBQ || self == ikStruct)
        result.Include(nipChild);
      else if (InMask(kSiblingSelfKinds, self))
        result.Include(nipSibling);
      break;
    case ikSubDescr:
      if (self == ikPosition) result.Include(nipChild);
      if (self == ikSubDescr) result.Include(nipSibling);
      break;
    case ikPerformText:
      if (self == ikPerformMain) result.Include(nipChild);
      if (self == ikPerformText) result.Include(nipSibling);
      break;
    case ikSumRemark:
      if (self == ikBQ) {
        result.Include(nipChild);
      } else if (TBQItem* parent = ParentItem(); parent && parent->Kind() == ikBQ) {
        result.Include(nipSibling);
      }
      break;
    default:
      break;
  }
  return result;
}

// ---- Price kinds --------------------------------------------------------------------------------

TItemPriceKinds TBQItem::GetPriceKinds(TCalcKind calc_kind) const {
  const TItemKind kind = Kind();
  return PriceKindsOf(kind, StoredBits(FFlags()) & GetFlagsMask(kind), calc_kind);
}

TBQItem::CalcFacts TBQItem::GetCalcFacts(TCalcKind calc_kind) const {
  CalcFacts facts;
  facts.Kind = Kind();
  const uint32_t flags = StoredBits(FFlags()) & GetFlagsMask(facts.Kind);
  facts.PriceKinds = PriceKindsOf(facts.Kind, flags, calc_kind);
  facts.Removed = flags & Bit(RemovedFlag(calc_kind));
  facts.Marked = flags & Bit(ifMarkuped);
  return facts;
}

TItemPriceKinds TBQItem::PriceKindsOf(TItemKind kind, uint32_t flags, TCalcKind calc_kind) const {
  TItemPriceKinds kinds;
  const bool toggles = CalcKindCountsToggles(calc_kind);
  if (IsPriceKind1Able(kind) && StoredInt(FBaseNo()) > 0) {
    kinds.Include(StoredInt(FAlterNo()) > 0 ? ipkAlternate : ipkBase);
    if (toggles && (flags & Bit(ifToggleBaseAlter))) kinds.Include(ipkToggleBaseAlter);
  }
  if (IsPriceKind2Able(kind)) {
    const bool p1 = flags & Bit(ifProvis1);
    const bool p2 = flags & Bit(ifProvis2);
    if (p1 || p2) {
      kinds.Include(p1 && p2 ? ipkPriceRequest : (p1 ? ipkProvisTP : ipkProvisNoTP));
      if (toggles && (flags & Bit(ifToggleProvis))) kinds.Include(ipkToggleProvis);
    }
  }
  return kinds;
}

void TBQItem::SetPriceKinds(TCalcKind calc_kind, TItemPriceKinds kinds) {
  const TItemKind kind = Kind();
  uint32_t flags = StoredBits(FFlags()) & GetFlagsMask(kind);
  const bool toggles = CalcKindCountsToggles(calc_kind);
  if (IsPriceKind1Able(kind)) {
    flags &= ~(Bit(ifBaseAlter1_Reserve) | Bit(ifBaseAlter2_Reserve));
    const TItemPriceKinds current = GetPriceKinds(calc_kind);
    if (toggles && (current.Contains(ipkBase) || current.Contains(ipkAlternate))) {
      if (kinds.Contains(ipkToggleBaseAlter))
        flags |= Bit(ifToggleBaseAlter);
      else
        flags &= ~Bit(ifToggleBaseAlter);
    }
  } else {
    flags &= ~0x7u;
  }
  if (IsPriceKind2Able(kind)) {
    flags &= ~(Bit(ifProvis1) | Bit(ifProvis2));
    if (kinds.Contains(ipkProvisTP))
      flags |= Bit(ifProvis1);
    else if (kinds.Contains(ipkProvisNoTP))
      flags |= Bit(ifProvis2);
    else if (kinds.Contains(ipkPriceRequest))
      flags |= Bit(ifProvis1) | Bit(ifProvis2);
    if (toggles && (flags & (Bit(ifProvis1) | Bit(ifProvis2)))) {
      if (kinds.Contains(ipkToggleProvis))
        flags |= Bit(ifToggleProvis);
      else
        flags &= ~Bit(ifToggleProvis);
    }
  } else {
    flags &= ~0x38u;
  }
  SetFlagBits(flags);
}

namespace {
// The base/alternative rule: a base counts unless toggled, an alternative only when toggled.
bool BaseAlterCounts(TItemPriceKinds kinds) {
  if (kinds.Contains(ipkBase)) return !kinds.Contains(ipkToggleBaseAlter);
  if (kinds.Contains(ipkAlternate)) return kinds.Contains(ipkToggleBaseAlter);
  return true;
}
}  // namespace

bool TBQItem::IsTPAble(TItemKind kind, TItemPriceKinds kinds) {
  if (kind != ikPosition && kind != ikMarkup) return false;
  if (!BaseAlterCounts(kinds)) return false;
  if (kinds.Contains(ipkProvisTP)) return !kinds.Contains(ipkToggleProvis);
  if (kinds.Contains(ipkProvisNoTP) || kinds.Contains(ipkPriceRequest)) return kinds.Contains(ipkToggleProvis);
  return true;
}

bool TBQItem::IsTSAble(TItemKind kind, TItemPriceKinds kinds) {
  return (kind == ikBQ || kind == ikStruct) && BaseAlterCounts(kinds);
}

bool TBQItem::IsSumAble(TItemKind kind, TItemPriceKinds kinds, bool removed) {
  if (removed) return false;
  return IsBQorStruct(kind) ? IsTSAble(kind, kinds) : IsTPAble(kind, kinds);
}

bool TBQItem::IsSumAble(TCalcKind calc_kind) const {
  return IsSumAble(Kind(), GetPriceKinds(calc_kind), GetIsRemoved(calc_kind));
}

bool TBQItem::GetIsSumAbleConsidderParent(TCalcKind calc_kind) const {
  for (const TBQItem* item = this; item; item = item->ParentItem())
    if (!item->IsSumAble(calc_kind)) return false;
  return true;
}

bool TBQItem::GetIsRemoved(TCalcKind calc_kind) const { return GetIsFlagSet(RemovedFlag(calc_kind)); }

bool TBQItem::GetIsRemovedConsiderParent(TCalcKind calc_kind) const {
  for (const TBQItem* item = this; item; item = item->ParentItem())
    if (item->GetIsRemoved(calc_kind)) return true;
  return false;
}

void TBQItem::SetIsRemoved(TCalcKind calc_kind, bool value) { SetIsFlagSet(RemovedFlag(calc_kind), value); }

bool TBQItem::GetIsPriceEffective(TCalcKind calc_kind) const {
  // Only a BQ or section reads its stored discount kind; every other item's reads as a percentage.
  for (const TBQItem* item = ParentItem(); item; item = item->ParentItem()) {
    if (!item->IsBQorStruct()) continue;
    const TOPField kind = item->CalcField(calc_kind, 4);
    if (!kind.IsNull() && kind.AsInteger() == dkLumpSum) return false;
  }
  return true;
}

TItemPriceKinds TBQItem::GetPriceKind(const QString& text, bool base_alter) {
  if (base_alter) {
    if (SameText(text, TextBase(false)) || SameText(text, TextBase(true))) return {ipkBase};
    if (SameText(text, TextAlternate(false)) || SameText(text, TextAlternate(true))) return {ipkAlternate};
    return {};
  }
  if (SameText(text, TextProvisTP())) return {ipkProvisTP};
  if (SameText(text, TextProvisNoTP())) return {ipkProvisNoTP};
  if (SameText(text, TextPriceRequest())) return {ipkPriceRequest};
  return {};
}

QString TBQItem::GetPriceKindStr(TItemPriceKinds kinds, bool base_alter, TItemKind kind) {
  const bool section = kind == ikStruct;
  if (base_alter) {
    if (kinds.Contains(ipkBase)) return TextBase(section);
    if (kinds.Contains(ipkAlternate)) return TextAlternate(section);
    return {};
  }
  if (kinds.Contains(ipkProvisTP)) return TextProvisTP();
  if (kinds.Contains(ipkProvisNoTP)) return TextProvisNoTP();
  if (kinds.Contains(ipkPriceRequest)) return TextPriceRequest();
  return {};
}

QString TBQItem::GetKindStr(TItemKind kind) {
  static const QString kCaptions[kItemKindCount] = {
      QString(),
      QStringLiteral("LV"),
      QStringLiteral("Gliederungsstufe"),
      QStringLiteral("Position"),
      QStringLiteral("Vorbemerkung"),
      QStringLiteral("Hinweistext"),
      QStringLiteral("Unterbeschreibung"),
      QStringLiteral("Zuschlagsposition"),
      QStringLiteral("Ausführungsbeschreibung"),
      QStringLiteral("Ausführungstext"),
      QStringLiteral("Schlussbemerkung"),
  };
  return kind <= ikSumRemark ? kCaptions[kind] : QString();
}

TBQItem::TMarkupKind TBQItem::MarkupKind() const {
  const uint32_t flags = FlagBits() & (Bit(ifMarkup1) | Bit(ifMarkup2));
  if (flags == Bit(ifMarkup1)) return mkMarkupAll;
  if (flags == Bit(ifMarkup2)) return mkMarkupListed;
  return mkMarkupMarked;
}

void TBQItem::SetMarkupKind(TMarkupKind kind) {
  uint32_t flags = FlagBits() & ~(Bit(ifMarkup1) | Bit(ifMarkup2));
  if (kind == mkMarkupAll) flags |= Bit(ifMarkup1);
  if (kind == mkMarkupListed) flags |= Bit(ifMarkup2);
  SetFlagBits(flags);
}

// ---- Calculation views --------------------------------------------------------------------------

TBQCalcData* TBQItem::GetCalcData(TCalcKind calc_kind) {
  if (calc_kind > ckBilled || !IsCalcDataAble(Kind())) return nullptr;
  TBQCalcData*& slot = FCalcData[calc_kind];
  if (!slot) {
    assert(model::internal::OnMainThread());
    TOPPtr<TBQCalcData> view = TBQCalcData::Create(nullptr, Context());
    view->FCalcKind = calc_kind;
    view->SetParent(this);
    slot = view.release();
  }
  return slot;
}

TBQCalcData* TBQItem::CalcDataIfMade(TCalcKind calc_kind) const {
  return calc_kind <= ckBilled ? FCalcData[calc_kind] : nullptr;
}

std::vector<TOPField> TBQItem::GetCalcDataFields(int calc_kind) const {
  if (calc_kind < ckEstimate || calc_kind > ckBilled) return {};
  std::vector<TOPField> fields;
  for (int which = 0; which < 5; ++which) fields.push_back(CalcField(static_cast<TCalcKind>(calc_kind), which));
  return fields;
}

QStringList TBQItem::GetCalcDataFieldNames(int calc_kind) {
  static const char16_t* const kPrefixes[] = {u"Estimate_", u"Contract_", u"Billed_"};
  static const char16_t* const kNames[] = {u"Quantity", u"UP", u"UP_Date", u"Discount", u"DiscountKind"};
  if (calc_kind < ckEstimate || calc_kind > ckBilled) return {};
  QStringList names;
  for (const char16_t* name : kNames) names << QString::fromUtf16(kPrefixes[calc_kind]) + QString::fromUtf16(name);
  return names;
}

// ---- Overrides ----------------------------------------------------------------------------------

void TBQItem::ItemRemoved(TOPObjectBase* child) {
  for (TBQCalcData*& view : FCalcData)
    if (view == child) view = nullptr;
  if (child == FCGRefs) FCGRefs = nullptr;
  if (child == FBiddOpt) {
    FBiddOpt = nullptr;
    FBiddStd = nullptr;
  }
  if (child->AsHier()) {
    if (model::internal::BQIndex* index = Index()) index->RemoveTree(static_cast<TBQItem*>(child));
  }
  TBQItemBase::ItemRemoved(child);
}

void TBQItem::ItemAdded(TOPObjectBase* child) {
  if (child->AsHier()) {
    if (model::internal::BQIndex* index = Index()) index->AddTree(static_cast<TBQItem*>(child));
  } else if (child->InheritsFrom(TBQOptData::ClassType())) {
    static_cast<TBQOptData*>(child)->AttachTo(this);
  }
  TBQItemBase::ItemAdded(child);
}

bool TBQItem::EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) {
  switch (index) {
    case 0:
    case 1:
    case 2: {
      const auto calc_kind = static_cast<TCalcKind>(index);
      child = must_allocate ? GetCalcData(calc_kind) : FCalcData[index];
      return true;
    }
    case 3:
      child = must_allocate && IsCGAble() ? CGs() : FCGRefs;
      return true;
    case 4:
      if (must_allocate) (void)BiddDataList();
      child = FindOptData(TBQOptBiddData::ClassType(), false, false);
      return true;
    case 5:
      child = IsBQ() ? FindOptData(TBQOptBQData::ClassType(), false, false) : nullptr;
      return true;
    default:
      return TBQItemBase::EnumSubs(index - 6, child, must_allocate);
  }
}

bool TBQItem::EnumSubNames(int index, QString& name) {
  static const char16_t* const kNames[] = {
      u"CalcDataEstimate", u"CalcDataContract", u"CalcDataBilled", u"CGs", u"BiddData", u"BQData"};
  if (index < 0) return false;
  if (index < 6) {
    name = QString::fromUtf16(kNames[index]);
    return true;
  }
  return TBQItemBase::EnumSubNames(index - 6, name);
}

void TBQItem::CalcFieldData(TOPField& field) {
  const int index = field.Index() - ObjectInfos().BlockStart(ClassType().Depth());
  switch (index) {
    case kOpIdx_FKindStr: {
      const TItemKind kind = Kind();
      field.SetAsString(kind == ikStruct ? GetKindStr(kind, Level(), this) : GetKindStr(kind));
      break;
    }
    case kOpIdx_FPriceKind1Str:
      field.SetAsString(GetPriceKindStr(GetPriceKinds(ckEstimate), true, Kind()));
      break;
    case kOpIdx_FPriceKind2Str:
      field.SetAsString(GetPriceKindStr(GetPriceKinds(ckEstimate), false, Kind()));
      break;
    case kOpIdx_FBaseAlterNo: {
      const int32_t base = StoredInt(FBaseNo());
      if (!IsPriceKind1Able() || base <= 0) break;
      QString text = QString::number(base).rightJustified(3, u'0');
      const int32_t alter = StoredInt(FAlterNo());
      if (alter > 0) text += u'.' + QString::number(alter);
      field.SetAsString(text);
      break;
    }
    default:
      TBQItemBase::CalcFieldData(field);
      break;
  }
}

void TBQItem::WritePermeableField(TOPField& field) {
  const int index = field.Index() - ObjectInfos().BlockStart(ClassType().Depth());
  switch (index) {
    case kOpIdx_FPriceKind1Str: {
      if (!IsPriceKind1Able()) break;
      const QString text = field.AsString();
      const bool section = Kind() == ikStruct;
      TItemPriceKinds kinds = GetPriceKinds(ckContract);
      kinds.Exclude(ipkBase);
      kinds.Exclude(ipkAlternate);
      kinds.Exclude(ipkToggleBaseAlter);
      if (SameText(text, TextBase(false)) || SameText(text, TextBase(section)))
        kinds.Include(ipkBase);
      else if (SameText(text, TextAlternate(false)) || SameText(text, TextAlternate(section)))
        kinds.Include(ipkAlternate);
      SetPriceKinds(ckContract, kinds);
      break;
    }
    case kOpIdx_FPriceKind2Str: {
      if (!IsPriceKind2Able()) break;
      const QString text = field.AsString();
      TItemPriceKinds kinds = GetPriceKinds(ckContract);
      for (TItemPriceKind k : {ipkProvisTP, ipkProvisNoTP, ipkPriceRequest, ipkToggleProvis}) kinds.Exclude(k);
      if (SameText(text, TextProvisTP()))
        kinds.Include(ipkProvisTP);
      else if (SameText(text, TextProvisNoTP()))
        kinds.Include(ipkProvisNoTP);
      else if (SameText(text, TextPriceRequest()))
        kinds.Include(ipkPriceRequest);
      SetPriceKinds(ckContract, kinds);
      break;
    }
    case kOpIdx_FBaseAlterNo: {
      const QString text = field.AsString();
      const qsizetype dot = text.indexOf(u'.');
      const QString base = (dot < 0 ? text : text.left(dot)).trimmed();
      const QString alter = dot < 0 ? QString() : text.mid(dot + 1).trimmed();
      FBaseNo().SetText(base);
      FAlterNo().SetText(alter);
      break;
    }
    default:
      TBQItemBase::WritePermeableField(field);
      break;
  }
}

void TBQItem::FieldChanged(TOPField* field) {
  if (field) {
    const int index = field->Index() - ObjectInfos().BlockStart(ClassType().Depth());
    switch (index) {
      case kOpIdx_FID:
        if (model::internal::BQIndex* idx = Index()) idx->IDChanged(this);
        break;
      case kOpIdx_FNo:
        if (model::internal::BQIndex* idx = Index()) idx->NoChanged(this);
        break;
      case kOpIdx_FKind:
        if (model::internal::BQIndex* idx = Index()) idx->KindChanged(this);
        break;
      case kOpIdx_FEstimate_UP:
      case kOpIdx_FContract_UP:
      case kOpIdx_FBilled_UP:
        if (IsUPAble()) {
          // The date field sits right after its unit price.
          TOPField date(this, field->Index() + 1);
          date.SetAsDate(DateOf(Now()));
        }
        break;
      default:
        break;
    }
  }
  TBQItemBase::FieldChanged(field);
  // The views compute from the item's fields (price kinds, unit, values): their cached results go.
  for (TBQCalcData* view : FCalcData)
    if (view) view->Calculate();
}

void TBQItem::GetFieldText(const TOPField& field, bool display, QString& text) {
  if (field == FUPUnit()) {
    const TItemKind kind = Kind();
    if (IsQuantityAble(kind))
      text = field.AsString();
    else if (kind == ikMarkup)
      text = QStringLiteral("%");
    else
      text.clear();
    return;
  }
  TBQItemBase::GetFieldText(field, display, text);
}

void TBQItem::DoAfterPost(bool new_or_modified) {
  TBQItemBase::DoAfterPost(new_or_modified);
  if (!new_or_modified) return;
  if (IsMarkupAble())
    for (TBQCalcData* view : FCalcData)
      if (view) view->RecalcMarkups();
  RecalcParents();
}

void TBQItem::RecalcParents() {
  // Only views that exist hold computed values; a missing one computes afresh when made.
  for (TBQItem* parent = ParentItem(); parent; parent = parent->ParentItem()) {
    if (!parent->IsBQorStruct()) continue;
    for (TBQCalcData* view : parent->FCalcData)
      if (view) view->Calculate();
  }
}

void TBQItem::ForEachChargingMarkup(const std::function<void(TBQItem* markup, bool shares_parents)>& proc) {
  TBQItem* parent = ParentItem();
  model::internal::BQIndex* index = Index();
  if (parent && (!index || index->HasMarkupChild(parent))) {
    bool in_run = false;
    for (TBQItem* s = NextSibling(); s; s = s->NextSibling()) {
      if (s->Kind() != ikMarkup) {
        if (in_run) break;
        continue;
      }
      in_run = true;
      if (s->MarkupKind() != mkMarkupListed) proc(s, true);  // listed ones follow below
    }
  }
  if (FID().IsNull()) return;
  const int64_t id = FID().AsLargeInt();
  const TBQItem* root = Root();
  const auto listing = [&](TBQItem* markup) {
    if (markup != this && markup->Root() == root) proc(markup, markup->ParentItem() == parent);
  };
  if (index) {
    index->ForEachListingMarkup(id, listing);
    return;
  }
  // A tree outside a list of BQs has no index: its markup items are looked at one by one.
  Root()->Enum(
      [&](TBQItem* item) {
        if (item->Kind() != ikMarkup) return;
        for (int kind = 0; kind < kCalcKindCount; ++kind) {
          TBQCalcData* view = item->CalcDataIfMade(static_cast<TCalcKind>(kind));
          TBQQuantityLineList* lines = view ? view->QuantityLinesIfMade() : nullptr;
          if (!lines) continue;
          const std::vector<TBQQuantityLineList::TMarkupRec> ids = lines->MarkupIDs();
          if (std::any_of(ids.begin(), ids.end(), [&](const auto& entry) { return entry.ID == id; })) {
            listing(item);
            return;
          }
        }
      },
      false);
}

void TBQItem::InitNew() {
  // ProjectID comes from the project above (the persistence layer's global object) or the parent.
  TBQItemBase::InitNew();
}

model::internal::BQIndex* TBQItem::Index() const {
  TBQItemList* list = RootList();
  return list ? &list->Index() : nullptr;
}

TBQItemList* TBQItem::RootList() const {
  const TOPObjHier* root = this;
  while (TOPObjHier* p = root->ParentItem()) root = p;
  TOPObjectBase* owner = root->Parent();
  return owner && owner->InheritsFrom(TBQItemList::ClassType()) ? static_cast<TBQItemList*>(owner) : nullptr;
}

QString TBQItem::GetKindStr(TItemKind kind, int level, TBQItem* item) {
  if (kind == ikStruct && item) {
    if (TBQItem* root = item->BQ()) {
      QString label;
      if (root->BQData()->OZInfos()->GetStructLabel(level, label) && !label.isEmpty()) return label;
    }
  }
  return GetKindStr(kind);
}
