// Reading a bid (phase 84) back into the open BQ: the walk over the open BQ calls ReadBidItem for each
// item; the bid's elements are found through the index built when the walk starts.
#include <cstring>
#include <memory>
#include <optional>

#include "foundation/Exceptions.h"
#include "foundation/FileText.h"
#include "gaeb/LangDevTexts.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.hlp.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.text.h"
#include "gaeb/internal/XmlDocumentIDs.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "text/RUZU.Lib.TextParams.h"
#include "text/Utils.Text.Access.h"

using namespace Qt::StringLiterals;

namespace {

// The parts joined with ".", empty ones left out.
QString JoinNo(const QStringList& parts) {
  QStringList kept;
  for (const QString& part : parts)
    if (!part.isEmpty()) kept << part;
  return kept.join(u'.');
}

// The 0-based place of `item` among its parent's children; -1 without parent.
int ChildIndex(TBQItem& item) {
  auto* parent = dynamic_cast<TBQItem*>(item.Parent());
  if (parent == nullptr) return -1;
  int index = 0;
  for (TOPObject* c = parent->GetFirstChild(); c != nullptr; c = c->NextSibling(), ++index)
    if (c == &item) return index;
  return -1;
}

}  // namespace

// --- The index ---------------------------------------------------------------------------------------------

void TGAEBXMLDevice::BuildBidIndex() {
  FinishBidIndex();
  F84List = std::make_unique<TXD84Helper>();
  QStringList path;
  IndexBidBody(GAEBChild(FLV, u"BoQBody"), path, 0);
}

void TGAEBXMLDevice::IndexBidBody(XmlNode element, QStringList& path, int depth) {
  if (element.IsNull()) return;
  if (depth > kMaxDepth) {
    // Reported once; the rest of the file stays unindexed, so its items are reported as not found.
    if (!FTooDeep) Errors().AddCriticalError(LangGAEB::sERROR_XML_TOO_DEEP_1d(), {kMaxDepth});
    FTooDeep = true;
    return;
  }
  const bool remarks = FVersion >= gxv31 && FVersion != gxvUnknown;
  for (XmlNode c = element.FirstChild(); c && !FTooDeep; c = c.NextSibling()) {
    if (c.Type() != XmlNodeType::kElement) continue;
    if (GAEBNameIs(c, u"BoQCtgy")) {
      path << GAEBAttr(c, u"RNoPart").trimmed();
      TXStructData* rec = F84List->AddStruct(JoinNo(path));
      // A section is an entry of the bid only with a discount, as in every format; a repeated number
      // is named by the index instead.
      if (rec != nullptr) {
        rec->SetEntry(c);
        if (rec->IsAnalyzed()) ReadErrors().AddCount(ikStruct);
      }
      // A second body, which no schema allows (a section's end swapped with the next one's begin
      // puts the next section's body there), is read as well: its entries are named, not lost.
      for (XmlNode body : GAEBChildren(c, u"BoQBody")) IndexBidBody(body, path, depth + 1);
      path.removeLast();
    } else if (GAEBNameIs(c, u"Itemlist")) {
      IndexBidBody(c, path, depth + 1);
    } else if (GAEBNameIs(c, u"Item") || GAEBNameIs(c, u"MarkupItem")) {
      QStringList no = path;
      no << GAEBAttr(c, u"RNoPart").trimmed() << GAEBAttr(c, u"RNoIndex").trimmed();
      const QString dotted = JoinNo(no);
      TXPosData& rec = F84List->AddPos(dotted);
      rec.SetNo(dotted.isEmpty() ? dotted : dotted + u'.');
      rec.SetEntry(c);
      ReadErrors().AddCount(rec.ReportKind());
      if (rec.IsRepeat()) continue;  // the first entry of the number stands
      TXUBData* sub = nullptr;
      for (XmlNode descr : GAEBChildren(c, u"SubDescr")) {
        sub = sub == nullptr ? &rec.Add() : &sub->Add();
        sub->SetEntry(descr);
        ReadErrors().AddCount(ikSubDescr);
      }
    } else if (GAEBNameIs(c, u"PerfDescr")) {
      TXABData* text = nullptr;
      for (XmlNode descr : GAEBChildren(c, u"Description")) {
        if (text == nullptr) {
          QString perf_no = GAEBChildText(c, u"PerfNo");
          while (!perf_no.isEmpty() && perf_no.back().isSpace()) perf_no.chop(1);
          text = F84List->GetABData(perf_no);
          if (text == nullptr) {
            text = F84List->AddAB(perf_no);
            if (text == nullptr) break;
            ReadErrors().AddCount(ikPerformMain);
          }
        } else {
          text = &text->Add();
        }
        text->SetEntry(descr);
        ReadErrors().AddCount(ikPerformText);
      }
    } else if (remarks && GAEBNameIs(c, u"Remark")) {
      const QString id = GAEBAttr(c, u"ID");
      if (id.isEmpty()) continue;
      if (TXRemarkData* rec = F84List->AddRemark(id)) rec->SetEntry(c);
    }
  }
}

void TGAEBXMLDevice::FinishBidIndex() {
  if (!F84List) return;
  F84List->Analyze(ReadErrors());
  for (int i = 0; i < F84List->ErrorCount(); ++i) Errors().AddError(F84List->GetError(i));
  F84List.reset();
}

// --- The item step -------------------------------------------------------------------------------------------

void TGAEBXMLDevice::ReadBidItem(TBQItem& item, bool begin) {
  if (!begin) {
    if (item.Kind() != ikBQ) return;
    FinishBidIndex();
    CheckTakenDiscounts(item);
    if (FBidBidder != nullptr) FBidBidder->ReCalcSums(0, {});
    FBidBidder = nullptr;
    CheckBidFigures(item);
    ClearDocument();
    DoProgress(paClose);
    return;
  }
  switch (item.Kind()) {
    case ikBQ: {
      ClearErrors();
      ForgetBidFigures();
      FTooDeep = false;
      const bool loaded = LoadHeader();
      if (!loaded || DPKind() != gkD84 || FLV.IsNull()) {
        ClearDocument();
        // The device stays one that reads a bid: a second attempt fails the same way rather than
        // reading the file as a tender over the open BQ.
        SetDPKind(gkD84);
        throw Exception(LangGAEB::sERROR_NO_DP84_FILE_1s({FFileName}));
      }
      BuildBidIndex();
      FBidBidder = DevCalcKind() == dckBidder ? CreateBidder(item) : nullptr;
      CheckFileVAT(&item);
      ReadDiscount(item, GAEBChild(FLVInfo, u"Totals"), false);
      NoteBidTotals(item, GAEBChild(FLVInfo, u"Totals"));
      Progress = 0;
      MaxProgress = item.TotalCount() + 1;
      DoProgress(paOpen);
      break;
    }
    case ikStruct: {
      if (!F84List) break;
      // A position of the bid numbered like the section is an entry of another kind.
      if (TXPosData* pos = F84List->GetPos(item.FNo().AsString())) pos->SetOtherKind(ikStruct);
      TXStructData* rec = F84List->GetStruct(item.FNo().AsString());
      if (rec == nullptr) break;
      rec->MarkMet();
      const XmlNode totals = GAEBChild(rec->Entry(), u"Totals");
      if (rec->Readed() == 0) NoteBidTotals(item, totals);
      if (rec->Readed() > 0 || ReadDiscount(item, totals, false)) rec->MarkReaded(item);
      break;
    }
    case ikPosition:
    case ikMarkup: {
      TXPosData* rec = F84List ? F84List->GetPos(item.FNo().AsString()) : nullptr;
      if (rec == nullptr) {
        ReadErrors().AddNotFound(item);
        break;
      }
      // An entry of another kind (a unit price where the tender has a markup item) is not taken.
      if (rec->ReportKind() != item.Kind()) {
        rec->SetOtherKind(item.Kind());
        break;
      }
      if (rec->Readed() == 0) ReadBidValues(item, rec->Entry());
      rec->MarkReaded(item);
      break;
    }
    case ikRemark: {
      if (!F84List || FVersion < gxv31 || FVersion == gxvUnknown) break;
      // The ID this program's bids give the remark; a bid of another writer carries the tender's own,
      // which differs where the tender's is no XML name or repeats another.
      const gaeb::internal::XmlDocumentIDs::Given& id = DocumentIDs(item).Of(item, false);
      TXRemarkData* rec = F84List->GetRemark(id.id);
      if (rec == nullptr && id.change != gaeb::internal::XmlDocumentIDs::Change::kNone) {
        rec = F84List->GetRemark(id.wanted);
        if (rec != nullptr && rec->Readed() > 0) rec = nullptr;  // the remark that kept the ID took it
      }
      if (rec == nullptr) break;
      rec->MarkReaded(item);
      if (rec->Entry()) ReadBidDescription(item, GAEBChild(rec->Entry(), u"Description"));
      break;
    }
    case ikSubDescr: {
      auto* parent = dynamic_cast<TBQItem*>(item.Parent());
      if (parent == nullptr || !parent->IsUPAble() || !F84List) break;
      TXPosData* pos = F84List->GetPos(parent->FNo().AsString());
      TXUBData* rec = pos != nullptr ? gaeb::internal::ChainAt(pos->UBdata(), ChildIndex(item)) : nullptr;
      if (rec == nullptr) {
        ReadErrors().AddNotFound(item);
        break;
      }
      if (rec->Readed() == 0) {
        XmlNode e = rec->Entry();
        if (item.IsFreeQuantity()) ReadBidQuantity(item, e);
        ReadBidDescription(item, GAEBChild(e, u"Description"));
      }
      rec->MarkReaded(item);
      break;
    }
    case ikPerformText: {
      auto* parent = dynamic_cast<TBQItem*>(item.Parent());
      if (parent == nullptr || parent->Kind() != ikPerformMain || !F84List) break;
      TXABData* rec = gaeb::internal::ChainAt(F84List->GetABData(parent->FNo().AsString()), ChildIndex(item));
      if (rec == nullptr) break;
      if (rec->Readed() == 0) ReadBidDescription(item, rec->Entry());
      rec->MarkReaded(item);
      break;
    }
    default:
      break;
  }
  item.PostWithOwnObjects();  // the bid data with it
  IncProgress();
}

std::optional<double> TGAEBXMLDevice::ReadBidNumber(TBQItem& item, const QString& text, const QString& name) {
  double value = 0;
  if (ValGetNumber(text, value)) return value;
  NameValueNotTaken(&item, text, name);
  return std::nullopt;
}

void TGAEBXMLDevice::NoteBidTotals(TBQItem& item, XmlNode totals) {
  if (totals.IsNull()) return;
  constexpr int kPlaces = 2;  // of every amount of "Totals"
  NoteBidFigure(item, BidFigure::kTotal, GAEBChildText(totals, u"Total"), kPlaces);
  NoteBidFigure(item, BidFigure::kTotalAfterDiscount, GAEBChildText(totals, u"TotAfterDisc"), kPlaces);
  NoteBidFigure(item, BidFigure::kTotalAfterDiscount, GAEBChildText(totals, u"TotalNet"), kPlaces);
  // A bid of several VAT rates ("VATPart") states a VAT the one rate of the program does not form.
  if (GAEBChild(totals, u"VATPart")) return;
  NoteBidFigure(item, BidFigure::kVatAmount, GAEBChildText(totals, u"VATAmount"), kPlaces);
  NoteBidFigure(item, BidFigure::kGross, GAEBChildText(totals, u"TotalGross"), kPlaces);
}

bool TGAEBXMLDevice::ReadBidQuantity(TBQItem& item, XmlNode entry) {
  const QString qty = GAEBChildText(entry, u"Qty").trimmed();
  if (qty.isEmpty()) return false;
  const std::optional<double> value = ReadBidNumber(item, qty, LangGAEB::sVAL_QUANTITY());
  if (!value) return false;
  TBQCalcData* calc = nullptr;
  TBQBiddData* bid = nullptr;
  GetItemData(item, calc, bid);
  TakeBidQuantity(item, bid, calc, qty, *value);
  return true;
}

void TGAEBXMLDevice::ReadBidValues(TBQItem& item, XmlNode entry) {
  TBQCalcData* calc = nullptr;
  TBQBiddData* bid = nullptr;
  GetItemData(item, calc, bid);
  if (calc == nullptr && bid == nullptr) return;
  constexpr int kPlaces = 2;  // of "IT" and "ITMarkup"
  NoteBidFigure(item, BidFigure::kItemTotalAfterDiscount, GAEBChildText(entry, u"IT"), kPlaces);
  if (item.IsMarkupPos()) NoteBidFigure(item, BidFigure::kMarkupBase, GAEBChildText(entry, u"ITMarkup"), kPlaces);
  const TDecs up_decs = bid != nullptr ? bid->UPDecs() : calc->UPDecs();
  const auto set_quantity = [&](double value) {
    if (bid != nullptr) bid->Quantity().SetAsFloat(value);
    if (calc != nullptr) calc->FQuantity().SetAsFloat(value);
  };
  const auto set_up = [&](Currency value) {
    if (bid != nullptr) bid->FUP().SetAsCurrency(value);
    if (calc != nullptr) calc->FUP().SetAsCurrency(value);
  };
  // A price the item cannot take refuses the whole entry.
  bool refused = false;
  const auto amount = [&](const QString& text, const QString& name) {
    std::optional<Currency> taken = TakeAmount(item, name, text, up_decs, AmountUse::kBid, true);
    if (!taken && !text.isEmpty()) refused = true;
    return taken;
  };
  if (item.IsUPAble()) {
    NoteBidFigure(item, BidFigure::kUnitPrice, GAEBChildText(entry, u"UP"), up_decs.Max);
    if (item.IsFreeQuantity() && !ReadBidQuantity(item, entry) && bid != nullptr) {
      // A bid that leaves the free quantity open (or gives no number) prices the tender's
      // (predefined) quantity.
      TBQCalcData* tender = item.GetCalcData(CalcKind());
      if (tender != nullptr && !tender->FQuantity().IsNull()) bid->Quantity().SetAsFloat(tender->FQuantity().AsFloat());
    }
    if (const std::optional<Currency> up = amount(GAEBChildText(entry, u"UP").trimmed(), LangGAEB::sVAL_EP()))
      set_up(*up);
    const bool up_empty = bid != nullptr ? bid->FUP().IsNull() : calc->FUP().IsNull();
    if (!refused && item.IsLumpSumItem() && up_empty && item.IsTPAble(CalcKind())) {
      if (const std::optional<Currency> it = amount(GAEBChildText(entry, u"IT").trimmed(), LangGAEB::sVAL_GP()))
        set_up(*it);
    }
    if (!refused && item.IsUPSplitt() && item.BQ() != nullptr) {
      const QStringList names = item.BQ()->BQData()->UPNames()->UPNames();
      for (int i = 1; i <= names.size() && i <= 6; ++i) {
        const QString text = GAEBChildText(entry, QString(u"UPComp"_s + QString::number(i))).trimmed();
        const std::optional<Currency> taken = amount(text, UPPartCaption(names, i - 1));
        if (!taken) continue;
        const auto kind = static_cast<TUPKind>(ukUP1 + i - 1);
        if (bid != nullptr) bid->SetUPVal(kind, *taken);
        if (calc != nullptr) calc->SetUPVal(kind, *taken);
      }
    }
    if (refused || !CheckTotalInRange(item, bid, calc)) {
      RefuseBidEntry(item, bid, calc);
      return;
    }
  } else if (item.IsMarkupPos()) {
    const QString rate = GAEBChildText(entry, u"Markup").trimmed();
    if (!rate.isEmpty()) {
      if (const std::optional<double> value = ReadBidNumber(item, rate, LangGAEB::sVAL_MARKUP())) {
        set_quantity(*value);
        CheckTakenRounded(item, LangGAEB::sVAL_MARKUP(), rate, *value,
                          bid != nullptr ? bid->MarkupDecs() : calc->MarkupDecs());
      }
    }
  }
  if (item.IsDiscountAble()) ReadDiscount(item, entry, false);
  // A note from the description's comment keeps its formatting; "BidComm" carries the same note as
  // plain text and only counts when the comment is missing (bids of other programs).
  if (!ReadBidDescription(item, GAEBChild(entry, u"Description"))) ReadBidComm(item, entry);
}

// --- Texts ---------------------------------------------------------------------------------------------------

bool TGAEBXMLDevice::ReadBidDescription(TBQItem& item, XmlNode description) {
  if (description.IsNull()) return false;
  XmlNode long_node = GAEBChild(GAEBChild(description, u"CompleteText"), u"DetailTxt");
  if (long_node && (XMLHasElementChild(long_node) || !long_node.Text().trimmed().isEmpty())) {
    if (std::unique_ptr<TTextParams> params = item.CreateTextParams()) {
      params->AssignTextParts(ReadBidTextParts(long_node), true);
      // The item keeps its entries in the gaps of its long text: written there, the bidder's only.
      if (TBQBiddData* bid = GetItemBiddData(item))
        bid->WriteParams(params.get());
      else
        item.WriteTextParamsVals(params.get(), true);
    }
  }
  const QByteArray note = ReadBidNote(description);
  if (note.isEmpty()) return false;
  SetEDFont(FontLangText);
  TTextAccessor& ed = GetED();
  ed.SetSelNativeText(note);
  if (ed.Text().trimmed().isEmpty()) return false;
  const QByteArray native = ed.NativeText();
  if (TBQBiddData* bid = GetItemBiddData(item))
    bid->FNotice().SetAsString(QString::fromLatin1(native));
  else
    item.FNotice().SetAsAnsiString(native);
  return true;
}

TTextParts TGAEBXMLDevice::ReadBidTextParts(XmlNode element) {
  TTextParts out;
  for (const TNTextPart& part : TGAEBXMLText::GetTextParts(element)) {
    TTextPart p;
    p.Complement = part.Complement;
    p.DataType = part.DataType;
    p.Bidder = part.Bidder;
    p.KNr = part.KNr;
    p.ArtChrIdent = part.ArtChrIdent;
    // A complement the bid flags as empty was left empty by the bidder, whatever holds its place.
    if (!part.Empty) p.Body = QString::fromLatin1(GAEBText().GetRTFText(part.Body));
    out.push_back(std::move(p));
  }
  return out;
}

QByteArray TGAEBXMLDevice::ReadBidNote(XmlNode description) {
  for (XmlNode c = description.FirstChild(); c; c = c.NextSibling()) {
    if (c.Type() != XmlNodeType::kComment) continue;
    // Measured before anything is copied: a comment may be as large as the file.
    const char* value = c.ValueUtf8();
    if (static_cast<int64_t>(std::strlen(value)) > kMaxBidNoteBytes) continue;
    const QByteArray text = QByteArray(value).trimmed();
    if (text.isEmpty()) continue;
    // The fragment is outside input like the file: the facade's loader, without DTD or entities.
    XmlDocument fragment;
    if (!fragment.LoadFromBytes(text, kMaxBidNoteBytes).ok) continue;
    XmlNode root = fragment.DocumentElement();
    if (!GAEBNameIs(root, u"_VELDMAR")) continue;
    XmlNode note = GAEBChild(root, u"Notiz");
    if (note.IsNull()) continue;
    return GAEBText().GetRTFText(note);
  }
  return {};
}
