// The body writer of the DA XML device: sections, positions, sub-descriptions, markup items,
// remarks, additional texts and performance descriptions with their numbers, IDs, flags, quantities,
// prices, components, discounts, price kinds, references, cost groups and totals. In the bid the
// values come from the bidder's bid data and follow the schema of the bid: no flags, no owner texts,
// the discount only after a unit price, totals in every section.
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.h"

#include <algorithm>
#include <optional>

#include <QUuid>

#include "foundation/FileText.h"
#include "foundation/Utils.MathFct.h"
#include "foundation/Utils.StrFct.h"
#include "gaeb/LangDevTexts.h"
#include "gaeb/internal/XmlDocumentIDs.h"
#include "model/ItemValues.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.QuantityLine.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.CG.h"
#include "model/RUZU.DB.Project.h"
#include "text/RUZU.Lib.TextParams.h"
#include "text/Utils.Text.Access.h"

using namespace Qt::StringLiterals;

namespace {

// The text of an amount or a number of the file, "" for none.
QString Amount(Currency value, int decimals) { return CurrToGAEBStr(value, decimals); }

// A percentage discount as the bid's totals take it, rounded to its places (`decs`), written whole:
// with at least two places and as many more as it has, up to the schema's six.
QString DiscountPercent(double discount, const TDecs& decs) {
  // FloatToGAEBStr gets the value already rounded to the discount's own places, and the loop then
  // drops zeros only while more than two places remain: the difference counts the point as well,
  // so 3 stands for two places. "12.500000" becomes "12.50", "3.125000" becomes "3.125".
  QString text = FloatToGAEBStr(decs.Round(discount), 6);
  while (text.endsWith(u'0') && text.size() - text.indexOf(u'.') > 3) text.chop(1);
  return text;
}

// The schema's limits of the values written: digits in all (totalDigits) of amounts (13, two places
// for totals, three for unit prices) and of quantities (11).
constexpr int kAmountDigits = 13;
constexpr int kQuantityDigits = 11;
// A discount in percent: nine digits in all, up to six of them places.
constexpr int kPercentDigits = 9;

// The digits of a decimal of the file as the schema counts them, those of its value as a whole number
// times a power of ten not above 1: "0012.50" 3, "100000000000.00" 12, "-0.05" 1.
int SchemaDigits(const QString& text) {
  // Works on the text and never converts it to a number, so the count is that of the characters
  // written to the file. The sign does not count.
  QString digits = text;
  digits.remove(u'-');
  // Without a point the whole text is the whole part and the fraction stays empty. Leading zeros
  // of the whole part and trailing zeros of the fraction carry no value and are removed next.
  const qsizetype point = digits.indexOf(u'.');
  QString whole = point < 0 ? digits : digits.left(point);
  QString fraction = point < 0 ? QString() : digits.mid(point + 1);
  while (whole.startsWith(u'0')) whole.remove(0, 1);
  while (fraction.endsWith(u'0')) fraction.chop(1);
  // Zeros after the point count as soon as the whole part has a digit: "1.05" gives 3, "0.05"
  // gives 1. A zero such as "0.00" loses all its digits and gives 0.
  if (whole.isEmpty())
    while (fraction.startsWith(u'0')) fraction.remove(0, 1);  // 0.05: one digit
  return static_cast<int>(whole.size() + fraction.size());
}

}  // namespace

// Reports but does not shorten: the text comes back unchanged and is written in any case, while
// the critical entry counts in CriticalCount of the run. Callers can therefore wrap a value in the
// call that writes it.
QString TGAEBXMLDevice::FitDigits(TBQItem& item, const QString& text, int max_digits, const QString& name) {
  if (SchemaDigits(text) > max_digits)
    Errors().AddCriticalError(&item, LangGAEB::sERROR_AMOUNT_TOO_LONG_3ssd(), {name, text, int64_t{max_digits}});
  return text;
}

// --- IDs and GUIDs ---------------------------------------------------------------------------------------

const gaeb::internal::XmlDocumentIDs& TGAEBXMLDevice::DocumentIDs(TBQItem& item) {
  // The cache is keyed by the topmost ancestor, so a call for any item of one tree yields the same
  // IDs.
  TBQItem* root = &item;
  while (TBQItem* parent = root->ParentItem()) root = parent;
  // Built on first use and again when an item of another tree is asked for. The callback names
  // TProjectDevice::GetItemDevID explicitly: this class's own GetItemDevID asks DocumentIDs, so
  // calling it here would lead back into the building of the table.
  if (!FDocIDs || FDocIDs->Root() != root) {
    FDocIDs = std::make_unique<gaeb::internal::XmlDocumentIDs>(
        *root, [this](TBQItem& i, bool remark) { return TProjectDevice::GetItemDevID(i, remark); });
  }
  return *FDocIDs;
}

// Goes through the same table as WriteIDAttr, so that an IDRef written from this result matches
// the ID attribute of its target even where the document had to change the wanted ID.
QString TGAEBXMLDevice::GetItemDevID(TBQItem& item, bool ref) { return DocumentIDs(item).Of(item, ref).id; }

// Writes the ID the document assigned to the item and reports when it is not the wanted one. Both
// reports are plain errors, not critical ones, and name the wanted and the given ID.
void TGAEBXMLDevice::WriteIDAttr(TBQItem& item, XmlNode node, bool remark) {
  using Change = gaeb::internal::XmlDocumentIDs::Change;
  // A BQ or section can occur twice in the document, as itself and as the Remark that WriteBody
  // makes of its text, so only there does the remark flag select a separate ID. For other kinds it
  // is dropped, and the ID is the one that references ask for with false.
  const gaeb::internal::XmlDocumentIDs::Given& given = DocumentIDs(item).Of(item, remark && item.IsBQorStruct());
  AddAttribute(node, u"ID", DocNameSpace()).SetText(given.id);
  if (given.change == Change::kDouble) {
    Errors().AddError(&item, LangGAEB::sERROR_ID_DOUBLE_2ss(),
                      {foundation::QuotedText(given.wanted), foundation::QuotedText(given.id)});
  } else if (given.change == Change::kNoName) {
    Errors().AddError(&item, LangGAEB::sERROR_ID_NO_NAME_2ss(),
                      {foundation::QuotedText(given.wanted), foundation::QuotedText(given.id)});
  }
}

// Does nothing unless the version is gxv33 and UseGUID is set. The item's stored GUID is used when
// it can be parsed; an empty or unreadable one is replaced by a new GUID.
void TGAEBXMLDevice::WriteItemGUID(TBQItem& item, XmlNode node) {
  if (!(FVersion == gxv33 && UseGUID)) return;
  QString text = QString::fromLatin1(item.FUUID().AsAnsiString());
  std::optional<QUuid> guid = GAEBStrToGuid(text);
  if (!guid) {
    guid = QUuid::createUuid();
    // A new GUID is stored in the item, in upper case and without braces, so that the next export
    // finds it again. A test write still puts a GUID into the document but leaves the project
    // unchanged.
    if (!WriteTest) {
      item.Edit();
      item.FUUID().SetAsAnsiString(guid->toString(QUuid::WithoutBraces).toUpper().toLatin1());
      item.Post();
    }
  }
  AddAttribute(node, u"GUID", DocNameSpace()).SetText(GAEBGuidToStr(*guid));
}

// Like WriteItemGUID, but for elements without an item of their own: a GUID created here is stored
// nowhere, so the next export of the same element gets another one.
void TGAEBXMLDevice::WriteGUIDAttrText(const QString& guid, XmlNode node) {
  if (!(FVersion == gxv33 && UseGUID)) return;
  std::optional<QUuid> value = GAEBStrToGuid(guid);
  if (!value) value = QUuid::createUuid();
  AddAttribute(node, u"GUID", DocNameSpace()).SetText(GAEBGuidToStr(*value));
}

// --- The body ------------------------------------------------------------------------------------------------

void TGAEBXMLDevice::WriteBody(TBQItem& parent, XmlNode body) {
  // The schema's body holds either categories, remarks and performance descriptions side by side, or
  // one Itemlist, the only place of items and markup items. Only a child written as one of those asks
  // for the list: texts before and after the BQ (a leading pre-remark, a closing remark of the root)
  // stand outside the body, and remarks go either way.
  XmlNode container = body;
  for (TBQItem* c = parent.FirstChild(); c != nullptr; c = c->NextSibling()) {
    // The same filter as in the writing loop below; otherwise a position that is not written could
    // leave an empty Itemlist.
    if (!DoItemShallWrite(*c)) continue;
    const TItemKind kind = c->Kind();
    if (kind == ikPosition || kind == ikMarkup) {
      container = El(body, u"Itemlist");
      break;
    }
  }
  // The parent's own text has no place in the section element, so it becomes a Remark ahead of the
  // children, inside the Itemlist if there is one. A picture alone is enough when graphics are
  // written.
  if (IsTenderPhase() && WriteLongText &&
      (GetTextLengthA(parent.FText().AsAnsiString()) > 0 || (WriteGraphic && !parent.FImage().IsNull()))) {
    FAct = container;
    WriteRemark(parent);
  }
  for (TBQItem* c = parent.FirstChild(); c != nullptr; c = c->NextSibling()) {
    if (!DoItemShallWrite(*c)) continue;
    // The writers called below add their element under FAct, so it is set anew for each child and
    // does not depend on what the previous one left there.
    FAct = container;
    // What the document changed in the child's texts is named with the child (a section's children
    // name their own).
    foundation::FixedTextLog fixed;
    // Kinds not listed write nothing at this level; sub-descriptions, for example, are written by
    // WritePosition inside their position.
    switch (c->Kind()) {
      case ikStruct:
        WriteBoQCtgy(*c);
        break;
      case ikPosition:
        WritePosition(*c);
        break;
      case ikPreRemark:
        WritePreRemark(*c);
        break;
      case ikRemark:
        WriteRemark(*c);
        break;
      case ikMarkup:
        WriteMarkupItem(*c);
        break;
      case ikPerformMain:
        WritePerfDescr(*c);
        break;
      case ikSumRemark:
        WriteClosingRemark(*c);
        break;
      default:
        break;
    }
    ReportFixedTexts(fixed, c);
  }
}

// Writes one section and, through WriteBody, everything below it; the two methods call each other
// down the tree.
void TGAEBXMLDevice::WriteBoQCtgy(TBQItem& item) {
  const bool removed = item.GetIsRemoved(CalcKind());
  // A bid leaves out a removed section together with all its children. The tender phases keep it
  // and mark it as not applicable further down.
  if (!IsTenderPhase() && removed) return;
  const QString ns = DocNameSpace();
  // WriteBody points FAct at the containers of this section, so the caller's node is kept here and
  // put back at the end.
  const XmlNode saved = FAct;
  XmlNode ctgy = El(FAct, u"BoQCtgy");
  WriteIDAttr(item, ctgy, false);
  WriteItemNo(item, ctgy);
  if (IsTenderPhase()) {
    XmlNode label = El(ctgy, u"LblTx");
    WriteLabelText(label, item.CapFull());
    WritePriceKinds(item, ctgy);
    if (removed) {
      if (FVersion == gxv20)
        El(ctgy, u"NotAppl", GAEBEnumWrite(GAEBEnumTexts::NotApplBoQ, FVersion));
      else
        El(ctgy, u"NotApplBoQ", u"Yes"_s);
    }
  }
  // The totals follow the body, so the sequence of these calls is the sequence of the elements in
  // the file.
  XmlNode body = El(ctgy, u"BoQBody");
  WriteBody(item, body);
  WriteTotals(item, ctgy);
  FAct = saved;
  IncProgress();
}

void TGAEBXMLDevice::WriteItemFlags(TBQItem& item, XmlNode node) {
  // The bid carries no flags: its schema has none of them.
  if (!IsTenderPhase()) return;
  const QString ns = DocNameSpace();
  WriteFlag(node, GAEBFlags::NotAppl, item.GetIsRemoved(CalcKind()), false, FVersion, ns);
  WriteFlag(node, GAEBFlags::HourIt, item.GetIsFlagSet(TBQItem::ifHourIt), false, FVersion, ns);
  // The key item flag is withheld in one case only: a gkD83 file written without prices.
  if (!(DPKind() == gkD83 && !WritePrices)) WriteFlag(node, GAEBFlags::KeyIt, item.IsKeyItem(), false, FVersion, ns);
}

void TGAEBXMLDevice::WritePosition(TBQItem& item) {
  if (!IsTenderPhase() && item.GetIsRemoved(CalcKind())) return;
  const QString ns = DocNameSpace();
  const bool tender = IsTenderPhase();
  // One view of the item for quantity, prices and totals, fed with the bid data and the
  // calculation data that apply to this run.
  const ItemValues values(item, WriteBid(item), WriteCalc(item), CalcKind());

  const XmlNode saved = FAct;
  XmlNode e = El(FAct, u"Item");
  // FAct becomes the position for the sub-descriptions at the end; the saved node is restored
  // before returning, so that the next sibling is not nested in this position.
  FAct = e;
  WriteIDAttr(item, e, false);
  WriteItemNo(item, e);
  WriteItemGUID(item, e);
  WritePriceKinds(item, e);
  WriteItemFlags(item, e);
  if (tender) {
    WriteFlag(e, GAEBFlags::LumpSumItem, item.IsLumpSumItem(), false, FVersion, ns);
    if (item.IsUPSplitt()) El(e, u"UPBkdn", u"Yes"_s);
    WriteFlag(e, GAEBFlags::MarkupIt, item.IsMarkuped(), false, FVersion, ns);
  }
  // Only items with an addendum number above 0 in a gkD88 file. WriteCOInfo adds the matching
  // header entry once per number, however many items share it.
  if (DPKind() == gkD88 && item.FAddNo().AsInteger() > 0) {
    El(e, u"CONo", QString::number(item.FAddNo().AsInteger()));
    El(e, u"COStatus", QString::fromUtf16(kCOStatusWritten));
    WriteCOInfo(item.FAddNo().AsInteger());
  }
  WriteReference(item, e);
  if (tender && item.IsFreeQuantity()) El(e, u"QtyTBD", u"Yes"_s);
  // Each value once: in the bid most of them are computed on reading.
  const std::optional<double> qty = values.Quantity();
  // A quantity the bidder is free to set is left out only from a gkD83 file without prices; in
  // every other case an existing value is written.
  if (qty && (!item.IsFreeQuantity() || DPKind() == gkD84 || DPKind() != gkD83 || WritePrices))
    El(e, u"Qty",
       FitDigits(item, FloatToGAEBStr(values.QuantityDecs().Round(*qty), 3), kQuantityDigits,
                 LangGAEB::sVAL_QUANTITY()));
  if (tender) El(e, u"QU", MapUnit(item.FUPUnit().AsString()));
  WriteCostGroupRefs(item, e);
  if (WritePrices) {
    const std::optional<Currency> up = values.UP();
    // Read only when there is a unit price, so that the total further down takes the discounted
    // value exactly when a DiscountPcnt has been written.
    const std::optional<double> discount = up ? values.Discount() : std::nullopt;
    if (up) {
      El(e, u"UP", FitDigits(item, Amount(*up, 3), kAmountDigits, LangGAEB::sVAL_EP()));
      if (item.IsUPSplitt()) {
        std::vector<TUP> ups = values.UPs();
        // Puts the components into the order of their numbers; parts of the same kind keep their
        // relative order.
        std::stable_sort(ups.begin(), ups.end(), [](const TUP& a, const TUP& b) { return a.Kind < b.Kind; });
        const TUPcomponents mask = item.UPCompsMask();
        for (const TUP& part : ups) {
          // Kinds outside ukUP1 to ukUP6 have no element, and those not in the item's mask are not
          // in use. The element number counts from ukUP1 as 1, so the kind two above it becomes
          // UPComp3.
          if (part.Kind < ukUP1 || part.Kind > ukUP6 || !mask.Contains(part.Kind)) continue;
          El(e, QString(u"UPComp"_s + QString::number(part.Kind - ukUP1 + 1)),
             FitDigits(item, Amount(part.Value, 3), kAmountDigits, LangGAEB::sVAL_EP()));
        }
      }
      // The discount follows the unit price only: the bid's schema has no discount without one.
      if (discount)
        El(e, u"DiscountPcnt",
           FitDigits(item, DiscountPercent(*discount, values.DiscountDecs()), kPercentDigits,
                     LangGAEB::sVAL_DISCOUNT()));
    }
    // The item total of the file includes the item's discount (a reader adds these totals up).
    if (qty && up && values.IsTPAble())
      El(e, u"IT",
         FitDigits(item, Amount((discount ? values.TPDiscounted() : values.TP()).value_or(Currency()), 2),
                   kAmountDigits, LangGAEB::sVAL_GP()));
  }
  if (GetIsWritePrices() && (!VersionAtLeast(gxv32) || DPKind() != gkD83)) {
    // Once bid data exists, its time alone decides: when that is null no TimeQu is written, with
    // no fallback to the item's own time.
    const TOPFloatField time = values.Bid() != nullptr ? values.Bid()->FUnitTime() : item.FUnitTime();
    if (!time.IsNull()) El(e, u"TimeQu", FloatToGAEBStr(time.AsFloat(), 2));
  }
  WriteDescription(item, e, false);
  if (tender && item.IsSumDescr()) WriteFlag(e, GAEBFlags::SumDescr, true, false, FVersion, ns);
  WriteBidComm(item, e);
  for (TBQItem* c = item.FirstChild(); c != nullptr; c = c->NextSibling()) {
    if (c->Kind() != ikSubDescr) continue;
    // WriteSubDescr adds its element under FAct, which the calls before it may have moved.
    FAct = e;
    WriteSubDescr(*c);
  }
  FAct = saved;
  IncProgress();
}

// Expects FAct to be the element of the parent position, as WritePosition sets it.
void TGAEBXMLDevice::WriteSubDescr(TBQItem& item) {
  const QString ns = DocNameSpace();
  XmlNode e = El(FAct, u"SubDescr");
  WriteItemGUID(item, e);
  int index = 0;
  if (TBQItem* parent = item.ParentItem()) {
    // Counts every earlier child of the parent, whatever its kind. With two before it the item
    // gets index 2 and is written as number 3.
    for (TBQItem* c = parent->FirstChild(); c != nullptr && c != &item; c = c->NextSibling()) ++index;
  }
  El(e, VersionAtLeast(gxv30) ? u"SubDNo" : u"SubDNr", QString::number(index + 1));
  WriteDescription(item, e, false);
  const bool free = item.IsFreeQuantity();
  // In a bid a sub-description carries a quantity only where the bidder sets it; all others end
  // after the description.
  if (!IsTenderPhase() && !free) {
    IncProgress();
    return;
  }
  const ItemValues values(item, WriteBid(item), WriteCalc(item), CalcKind());
  const std::optional<double> qty = values.Quantity();
  // A unit without a quantity is enough for the quantity block: the tender then gets the marker
  // and QU, but no Qty.
  const bool present = qty.has_value() || !item.FUPUnit().AsString().isEmpty();
  if (present || free) {
    if (IsTenderPhase()) El(e, free ? u"QtyTBD" : u"QtySpec", u"Yes"_s);
    // An empty quantity is no number: Qty is written only with a value.
    if (qty && (!free || DPKind() == gkD84 || DPKind() != gkD83 || WritePrices))
      El(e, u"Qty",
         FitDigits(item, FloatToGAEBStr(values.QuantityDecs().Round(*qty), 3), kQuantityDigits,
                   LangGAEB::sVAL_QUANTITY()));
    if (IsTenderPhase()) El(e, u"QU", MapUnit(item.FUPUnit().AsString()));
  }
  IncProgress();
}

// Adds everything to its own node and leaves FAct alone, so nothing has to be saved or restored
// here.
void TGAEBXMLDevice::WriteMarkupItem(TBQItem& item) {
  if (!IsTenderPhase() && item.GetIsRemoved(CalcKind())) return;
  const QString ns = DocNameSpace();
  const ItemValues values(item, WriteBid(item), WriteCalc(item), CalcKind());
  XmlNode e = El(FAct, u"MarkupItem");
  WriteIDAttr(item, e, false);
  WriteItemNo(item, e);
  WritePriceKinds(item, e);
  WriteItemFlags(item, e);
  if (DPKind() == gkD88 && item.FAddNo().AsInteger() > 0) {
    El(e, u"CONo", QString::number(item.FAddNo().AsInteger()));
    El(e, u"COStatus", QString::fromUtf16(kCOStatusWritten));
    WriteCOInfo(item.FAddNo().AsInteger());
  }
  if (IsTenderPhase()) {
    switch (item.MarkupKind()) {
      case TBQItem::mkMarkupAll:
        El(e, u"MarkupType", GAEBEnumWrite(GAEBEnumTexts::MarkupAll, FVersion));
        break;
      case TBQItem::mkMarkupListed: {
        El(e, u"MarkupType", GAEBEnumWrite(GAEBEnumTexts::MarkupListed, FVersion));
        TBQCalcData* data = item.GetCalcData(CalcKind());
        // Without calculation data the list is null and the loop does not run; the MarkupType is
        // then written without any MarkupSubQty.
        TBQQuantityLineList* lines = data != nullptr ? data->QuantityLines() : nullptr;
        for (int i = 0; lines != nullptr && i < lines->Count(); ++i) {
          TBQQuantityLine* line = lines->Items(i);
          // Only normal lines whose variable name is a whole number refer to an item; other lines
          // are passed over silently. The parsed number serves only as this test, the item itself
          // comes from MarkupedItem().
          if (line->Kind() != qlkNormal) continue;
          const QString var = line->FVarName().AsString();
          bool is_id = false;
          var.trimmed().toLongLong(&is_id);
          if (!is_id) continue;
          TBQItem* target = line->MarkupedItem();
          if (target == nullptr) {
            // The line does refer to an item but none is found. The reference is left out and the
            // run gets a critical error, since the listed markup would otherwise lose part of its
            // base unnoticed.
            Errors().AddCriticalError(&item, LangGAEB::sERROR_PosNo_Addition_Not_Found_1s(), {var});
            continue;
          }
          XmlNode sub = El(e, u"MarkupSubQty");
          XmlNode ref = El(sub, u"RefItem");
          // The same ID as WriteIDAttr writes on the target's element, also where the document had
          // to change it.
          AddAttribute(ref, u"IDRef", ns).SetText(GetItemDevID(*target, false));
          if (!line->FValue_().IsNull()) El(sub, u"SubQty", FloatToGAEBStr(line->FValue_().AsFloat(), 3));
        }
        break;
      }
      default:
        El(e, u"MarkupType", GAEBEnumWrite(GAEBEnumTexts::MarkupMarked, FVersion));
        break;
    }
  }
  if (WritePrices) {
    // The quantity of a markup item is its rate in percent. Without a rate none of the three
    // elements is written; with a rate but no base, ITMarkup is written as zero.
    if (const std::optional<double> rate = values.Quantity()) {
      El(e, u"ITMarkup",
         FitDigits(item, Amount(values.MarkupBase().value_or(Currency()), 2), kAmountDigits, LangGAEB::sVAL_EP()));
      El(e, u"Markup", FloatToGAEBStr(*rate, 2));
      if (values.IsTPAble())
        El(e, u"IT",
           FitDigits(item, Amount(values.TPDiscounted().value_or(Currency()), 2), kAmountDigits, LangGAEB::sVAL_GP()));
    }
  }
  WriteDescription(item, e, false);
  WriteCostGroupRefs(item, e);
  IncProgress();
}

// Tells whether a text holds something the bidder filled in; WriteRemark and WritePerfDescr use it
// to decide whether a bid needs the text at all. Missing bid data or missing parameters count as
// no entries.
bool TGAEBXMLDevice::HasBidderEntries(TBQItem& item) {
  if (WriteBidderMode()) {
    TBQBiddData* bid = WriteBid(item);
    if (bid == nullptr) return false;
    const std::unique_ptr<TTextParams> params = bid->CreateParams();
    return params != nullptr && params->BidderEntrysModified();
  }
  const std::unique_ptr<TTextParams> params = item.CreateTextParams();
  if (params == nullptr) return false;
  // The entries must be extracted from the item's text first, because the question after it is
  // answered from the parameters' own state.
  params->ExtractEntries(item.FText().AsAnsiString(), false);
  return params->BidderEntrysModified();
}

// Tender phases always write the remark. A bid does so only where remarks may carry bidder entries
// and this one has some. The progress advances in both cases.
void TGAEBXMLDevice::WriteRemark(TBQItem& item) {
  if (IsTenderPhase() || (GetIsRemarkBTEPossible() && HasBidderEntries(item))) {
    XmlNode e = El(FAct, u"Remark");
    WriteIDAttr(item, e, true);
    WriteItemGUID(item, e);
    WriteDescription(item, e, false);
  }
  IncProgress();
}

void TGAEBXMLDevice::WritePreRemark(TBQItem& item) {
  if (!IsTenderPhase()) return;
  TBQItem* parent = item.ParentItem();
  // A pre-remark goes in front of the BoQ only when it is a child of the BQ itself and only
  // pre-remarks come before it. With the order pre-remark, section, pre-remark, the first is moved
  // out and the last stays in place as a Remark.
  bool leading = WritePreRemarkFirst && parent != nullptr && parent->Kind() == ikBQ;
  for (TBQItem* c = leading ? parent->FirstChild() : nullptr; c != nullptr && c != &item; c = c->NextSibling())
    if (c->Kind() != ikPreRemark) leading = false;
  if (!leading) {
    WriteRemark(item);
    return;
  }
  // Before BoQ, after the additional texts already placed there, so they keep the BQ's order.
  XmlNode before_boq = FLV.PreviousSibling();
  while (before_boq && before_boq.Type() != XmlNodeType::kElement) before_boq = before_boq.PreviousSibling();
  // Uses the element found just ahead of the BoQ as its anchor, so two leading pre-remarks come
  // out in their own order.
  WriteAddText(item, FMain, before_boq);
  IncProgress();
}

void TGAEBXMLDevice::WriteClosingRemark(TBQItem& item) {
  if (!IsTenderPhase()) return;
  TBQItem* parent = item.ParentItem();
  // Only a closing remark of the BQ itself is placed outside the body; one inside a section is
  // written in place as a normal Remark.
  if (parent == nullptr || parent->Kind() != ikBQ) {
    WriteRemark(item);
    return;
  }
  // Starts at FMain and moves on to the last AddText among the siblings after it, so that several
  // closing remarks follow each other in the order of the BQ.
  XmlNode after = FMain;
  for (XmlNode n = FMain.NextSibling(); n; n = n.NextSibling())
    if (n.Type() == XmlNodeType::kElement && GAEBNameIs(n, u"AddText")) after = n;
  WriteAddText(item, FRoot, after);
  IncProgress();
}

void TGAEBXMLDevice::WriteAddText(TBQItem& item, XmlNode parent, XmlNode after) {
  const QString ns = DocNameSpace();
  const QString head = JoinWithBlank(item.FNo().AsString().trimmed(), item.CapFull().trimmed());
  QByteArray text = item.FText().AsAnsiString();
  // An item without number, caption and text characters leaves no empty AddText behind.
  if (head.isEmpty() && GetTextLengthA(text) == 0) return;
  if (!VersionAtLeast(gxv30) && !head.isEmpty()) {
    // Versions before 3.0 have no caption of their own: the head becomes a bold first line.
    SetEDFont(FontLangText);
    TTextAccessor& ed = GetED();
    // The text has to be loaded before the head is inserted at position 0, since loading sets the
    // editor's whole content.
    if (!text.isEmpty()) ed.SetNativeText(text);
    ed.SetSelStart(0);
    ed.SetSelText(head + u"\r\n"_s);
    // Selects the inserted head again, without its line break, so that bold covers the first line
    // only and the text below keeps its format.
    ed.SetSelStart(0);
    ed.SetSelLength(static_cast<int>(head.size()));
    ed.SelAttributes().SetFontBold(true);
    ed.TrimRight();
    // The result is taken out before the editor is cleared; clearing leaves nothing behind for the
    // next user of the shared editor.
    text = ed.NativeText();
    ed.Clear();
  }
  XmlNode add = after ? AddElement(parent, u"AddText", ns, true, after) : El(parent, u"AddText");
  // Before version 3.0 text and pictures go directly into AddText; from 3.0 on they go into
  // DetailAddText, and the head gets its own OutlineAddText.
  XmlNode target = add;
  if (VersionAtLeast(gxv30)) {
    if (!head.isEmpty()) WriteLabelText(El(add, u"OutlineAddText"), head);
    target = El(add, u"DetailAddText");
  }
  WriteFormattedTextA(target, text, 0);
  WritePictures(item, target, {});
}

void TGAEBXMLDevice::WritePerfDescr(TBQItem& item) {
  if (!IsTenderPhase()) {
    // A bid writes the performance description only if at least one of its children has bidder
    // entries; if so, the descriptions of all children are written, not just of those with
    // entries.
    bool any = false;
    for (TBQItem* c = item.FirstChild(); c != nullptr && !any; c = c->NextSibling()) any = HasBidderEntries(*c);
    if (!any) return;
  }
  const QString ns = DocNameSpace();
  XmlNode e = El(FAct, u"PerfDescr");
  WriteIDAttr(item, e, false);
  WriteItemGUID(item, e);
  El(e, u"PerfNo", item.FNo().AsString());
  if (IsTenderPhase()) El(e, u"PerfLbl", item.CapFull());
  for (TBQItem* c = item.FirstChild(); c != nullptr; c = c->NextSibling()) {
    WriteDescription(*c, e, true);
    IncProgress();
  }
  IncProgress();
}

// --- Values of items --------------------------------------------------------------------------------------

void TGAEBXMLDevice::WriteTotals(TBQItem& item, XmlNode node) {
  // Every section of a bid carries its totals: the bid's schema requires them.
  if (!WritePrices && !(DPKind() == gkD84 && item.Kind() == ikStruct)) return;
  const QString ns = DocNameSpace();
  const ItemValues values(item, WriteBid(item), WriteCalc(item), CalcKind());
  XmlNode totals = El(node, u"Totals");
  // The sum before the discount. A section without a sum is written with zero, so the element is
  // present in any case.
  const Currency total = values.TotalSumCleared().value_or(Currency());
  const QString sum = LangGAEB::sVAL_SUM();
  El(totals, u"Total", FitDigits(item, Amount(total, 2), kAmountDigits, sum));
  // Holds the amount on which VAT and gross are based; the branches below replace it according to
  // the kind of discount.
  Currency net = total;
  if (const std::optional<double> discount = values.Discount()) {
    const TDiscountKind kind = values.DiscountKind();
    switch (kind) {
      case dkPercent:
        El(totals, u"DiscountPcnt",
           FitDigits(item, DiscountPercent(*discount, values.DiscountDecs()), kPercentDigits,
                     LangGAEB::sVAL_DISCOUNT()));
        break;
      case dkAbsolute:
        // Here net holds the discount amount only for writing it; the step after the switch sets
        // it to the discounted sum. With a discount of 50 that leaves 950 of 1000, DiscountAmt is
        // 50 and TotAfterDisc 950.
        net = Currency::FromDouble(*discount);
        El(totals, u"DiscountAmt", FitDigits(item, Amount(net, 2), kAmountDigits, LangGAEB::sVAL_DISCOUNT()));
        break;
      case dkLumpSum:
        // A lump sum replaces the total instead of reducing it: with a total of 1000 and a lump
        // sum of 900, TotalLSUM is 900, VAT is based on 900 and no TotAfterDisc is written.
        net = Currency::FromDouble(*discount);
        El(totals, u"TotalLSUM", FitDigits(item, Amount(net, 2), kAmountDigits, sum));
        break;
    }
    if (kind == dkPercent || kind == dkAbsolute) {
      net = values.TotalSumDiscounted().value_or(Currency());
      El(totals, u"TotAfterDisc", FitDigits(item, Amount(net, 2), kAmountDigits, sum));
    }
  }
  // The BQ has VAT and gross in every version, a section only in gxv20 and gxv21.
  if (item.Kind() == ikBQ || FVersion == gxv20 || FVersion == gxv21) {
    // The rate that applies and the gross by the rules of every view: net + VAT, each on the places
    // of total prices.
    const TDouble rate = VATRate(item);
    // Without a rate the VAT is written as 0, and the gross is computed with that rate.
    const double vat = rate.IsNull() ? 0.0 : rate.Value();
    El(totals, u"VAT", FloatToGAEBStr(vat, 2));
    // Verification refuses a bid whose gross the money range cannot hold (AfterVerifyBQ): no gross of
    // such a net is ever written, neither as none nor as the net.
    if (const std::optional<Currency> gross = values.GrossOf(net, vat))
      El(totals, u"TotalGross", FitDigits(item, Amount(*gross, 2), kAmountDigits, sum));
  }
}

void TGAEBXMLDevice::WritePriceKinds(TBQItem& item, XmlNode node) {
  if (!IsTenderPhase()) return;
  const QString ns = DocNameSpace();
  const TItemPriceKinds kinds = ItemValues(item, WriteBid(item), nullptr, CalcKind()).PriceKinds();
  const bool section = item.IsBQorStruct();
  // Relies on the order of the enumeration: every kind from gkD86 to gkD89 counts as late, the
  // phases in which a decision on alternates and provisional items is written.
  const bool late = DPKind() >= gkD86 && DPKind() <= gkD89;
  if (kinds.Contains(ipkBase) || kinds.Contains(ipkAlternate)) {
    // The base entry of a group has serial number 0, its alternates their own number: alternate 2
    // of group 5 gives group number 5 and serial number 2. When both kinds are set, base wins.
    const bool base = kinds.Contains(ipkBase);
    El(node, section ? u"ALNBGroupNo" : u"ALNGroupNo", QString::number(item.FBaseNo().AsInteger()));
    AddTextElement(node, section ? u"ALNBSerNo" : u"ALNSerNo",
                   base ? u"0"_s : QString::number(item.FAlterNo().AsInteger()), ns);
    // Written only where the decision departs from the default: a toggled base is rejected, a
    // toggled alternate accepted.
    if (late && kinds.Contains(ipkToggleBaseAlter))
      AddTextElement(node, u"Accepted",
                     GAEBEnumWrite(base ? GAEBEnumTexts::BaseRejected : GAEBEnumTexts::AlternateAccepted, FVersion),
                     ns);
  }
  const bool toggle = kinds.Contains(ipkToggleProvis);
  // In gxv20 acceptance is a bare label that is either there or not, so a refusal writes nothing;
  // later versions write Yes or No.
  const auto accept = [&](bool value) {
    if (FVersion == gxv20) {
      if (value) El(node, u"ProvisAccpt", QString::fromUtf16(GAEBFlags::ProvisAccpt.label20));
    } else {
      El(node, u"ProvisAccpt", value ? u"Yes"_s : u"No"_s);
    }
  };
  if (kinds.Contains(ipkProvisTP)) {
    // With AdjustProvis an item that lost its total by the toggle is written as one without total
    // and not accepted, instead of as one with total that is refused.
    if (toggle && late && AdjustProvis) {
      El(node, u"Provis", GAEBEnumWrite(GAEBEnumTexts::ProvisWithoutTotal, FVersion));
      accept(false);
      return;
    }
    El(node, u"Provis", GAEBEnumWrite(GAEBEnumTexts::ProvisWithTotal, FVersion));
    if (late) {
      // In gxv20 the accept(false) that follows leaves no trace in the file, so this combination
      // is checked first.
      if (toggle && FVersion == gxv20) CheckPriceKindAllowed(item);
      accept(!toggle);
    }
  } else if (kinds.Contains(ipkProvisNoTP) || kinds.Contains(ipkPriceRequest)) {
    El(node, u"Provis", GAEBEnumWrite(GAEBEnumTexts::ProvisWithoutTotal, FVersion));
    // The reverse of the case with total: without a toggle the item is not accepted, with one it
    // is.
    if (late) accept(toggle);
  }
}

void TGAEBXMLDevice::WriteReference(TBQItem& item, XmlNode node) {
  if (!IsTenderPhase()) return;
  const QString ns = DocNameSpace();
  // At most one reference is written, in this order: the item is itself a reference description,
  // it repeats another position, or it points to a performance description.
  if (item.IsRefPos()) {
    El(node, u"RefDescr", u"Ref"_s);
    return;
  }
  if (TBQItem* target = item.RefPosition()) {
    El(node, u"RefDescr", u"Rep"_s);
    AddAttribute(El(node, u"RefRNo"), u"IDRef", ns).SetText(GetItemDevID(*target, false));
    return;
  }
  if (TBQItem* target = item.RefPerformDescr())
    AddAttribute(El(node, u"RefPerfNo"), u"IDRef", ns).SetText(GetItemDevID(*target, false));
}

void TGAEBXMLDevice::WriteCostGroupRefs(TBQItem& item, XmlNode node) {
  const std::vector<TCGPosGroup> groups = GetCGs(item);
  if (groups.empty()) return;
  const QString ns = DocNameSpace();
  TCGList* cgs = ProjCGs();
  const auto assigns = [&](XmlNode parent, const TCGPosGroup& group) {
    for (const TCGPosEntry& entry : group.PEs) {
      // An entry whose cost group is not in the project's list, or a project without a list, is
      // skipped without a message.
      TCG* cg = cgs != nullptr ? cgs->FindID(entry.ID) : nullptr;
      if (cg == nullptr) continue;
      XmlNode assign = El(parent, u"CtlgAssign");
      const QString title = cg->FDisplayTitle().AsString();
      // The versions name the catalogue differently: gxv20 by name and label, gxv21 by name alone,
      // later ones by an ID.
      if (FVersion == gxv20) {
        El(assign, u"CtlgNam", title);
        El(assign, u"CtlgLbl", title);
      } else if (FVersion == gxv21) {
        El(assign, u"CtlgNam", title);
      } else {
        El(assign, u"CtlgID", GetCGMapStr(cg));
      }
      El(assign, u"CtlgCode", entry.CG.trimmed());
    }
  };
  for (const TCGPosGroup& group : groups) {
    // An assignment to the whole item hangs directly on its element. A markup item is treated the
    // same way, so it never gets a QtySplit.
    if (item.IsMarkupPos() || group.IsWhole()) {
      assigns(node, group);
      continue;
    }
    // A split follows the quantity's elements; further splits follow the first one.
    XmlNode after;
    for (XmlNode c = node.FirstChild(); c; c = c.NextSibling()) {
      if (c.Type() != XmlNodeType::kElement) continue;
      if (GAEBNameIs(c, u"QtySplit")) {
        after = c;
        // Follows the unbroken run of QtySplit elements and ends on its last one, so a new split
        // is placed behind those written for earlier groups.
        for (XmlNode n = c.NextSibling(); n; n = n.NextSibling())
          if (n.Type() == XmlNodeType::kElement) {
            if (!GAEBNameIs(n, u"QtySplit")) break;
            after = n;
          }
        break;
      }
    }
    if (after.IsNull()) {
      // For the first split the anchor is the first of these names that exists, tried in this
      // order. If there is none, the split is added through El.
      for (QStringView name : {u"PredQty", u"BillQty", u"QU"}) {
        after = GAEBChild(node, name);
        if (after) break;
      }
    }
    XmlNode split = after ? AddElement(node, u"QtySplit", ns, true, after) : El(node, u"QtySplit");
    // The first entry's group text supplies the GUID; when it is empty or unreadable,
    // WriteGUIDAttrText creates one.
    WriteGUIDAttrText(group.PEs.empty() ? QString() : group.PEs.front().Group, split);
    if (group.PosType == cgtPercent) {
      El(split, u"QtyPcnt", FloatToGAEBStr(group.Value.IsNull() ? 0 : group.Value.Value(), 2));
    } else {
      const ItemValues values(item, WriteBid(item), WriteCalc(item), CalcKind());
      // The places of the item's quantities, but no more than three: a maximum of 2 stays 2, a
      // maximum of 4 becomes 3.
      const int decimals = std::min<int>(values.QuantityDecs().Max, 3);
      El(split, u"Qty", FloatToGAEBStr(group.Value.IsNull() ? 0 : group.Value.Value(), decimals));
    }
    assigns(split, group);
  }
}

void TGAEBXMLDevice::WriteCOInfo(int no) {
  // Repeats the callers' condition, so a call for another phase or for number 0 adds nothing.
  if (DPKind() != gkD88 || no <= 0) return;
  const QString ns = DocNameSpace();
  XmlNode last;
  for (XmlNode info : GAEBChildren(FMainInfo, u"COInfo")) {
    // An existing entry with this number ends the call, which is why every item of an addendum can
    // call this method. Otherwise the loop leaves the last COInfo in hand, and the new one is
    // placed after it.
    if (GAEBChildText(info, u"CONo").trimmed().compare(QString::number(no), Qt::CaseInsensitive) == 0) return;
    last = info;
  }
  XmlNode info = last ? AddElement(FMainInfo, u"COInfo", ns, true, last) : El(FMainInfo, u"COInfo");
  El(info, u"CONo", QString::number(no));
  El(info, u"COPhase", QString::fromUtf16(kCOPhaseWritten));
  El(info, u"COStatus", QString::fromUtf16(kCOStatusWritten));
}
