// Reading a bid (phase 84) back into the open tender: the whole file is indexed by number at the BQ
// root's begin step, each BQ item takes the values of its record, and the root's end step reports
// what was not used or used twice.
#include <optional>

#include "gaeb/LangDevTexts.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._2000.h"
#include "gaeb/internal/Gaeb2000Layout.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "text/RTFContainer.h"
#include "text/RUZU.Lib.TextParams.h"
#include "text/Utils.Text.Access.h"

using namespace gaeb::internal;

namespace {

bool HasEntry(TCustomEntry* section, Da2 id) {
  return section != nullptr && section->FindEntry(Da2Name(id)) != nullptr;
}

// Whether a section carries a discount of its own.
bool HasDiscount(TCustomEntry* section) {
  return HasEntry(section, Da2::kNachlassProz) || HasEntry(section, Da2::kNachlassAbs) ||
         HasEntry(section, Da2::kSummePsch);
}

// The position of `item` among its siblings, from 0.
int IndexAmongSiblings(TBQItem& item) {
  int index = 0;
  TBQItem* parent = item.ParentItem();
  for (TBQItem* sibling = parent != nullptr ? parent->FirstChild() : nullptr; sibling != nullptr && sibling != &item;
       sibling = sibling->NextSibling()) {
    ++index;
  }
  return index;
}

}  // namespace

// ---- Records of the index ----

QString TUBData::ReportUbNr() const {
  return Entry() == nullptr ? QString() : Entry()->GetPropVal(Da2Name(Da2::kUbNr));
}

TItemKind TPosData::ReportKind() const {
  return Entry() != nullptr && Entry()->SameName(Da2Name(Da2::kZuschlPosition)) ? ikMarkup : ikPosition;
}

QString TPosData::ReportValue() const {
  const auto value = [this](Da2 id) { return Entry() == nullptr ? QString() : Entry()->GetPropVal(Da2Name(id)); };
  return BidEntryValue(value(Da2::kEP), value(Da2::kGB), value(Da2::kZuschlag));
}

bool TStructData::IsAnalyzed() const { return HasDiscount(Entry()); }

// ---- Building and finishing the index ----

void TGAEB2000Device::BuildBidIndex() {
  FinishBidIndex();
  F84List = std::make_unique<TD84Helper>();
  if (FLV != nullptr) IndexBidSections(FLV);
}

void TGAEB2000Device::IndexBidSections(TCustomEntry* section) {
  TItemReadDataErrors& counts = ReadErrors();
  for (TCustomEntry* child : *section) {
    if (!child->IsFolder()) continue;
    if (child->SameName(Da2Name(Da2::kLVBereich))) {
      // A section is an entry of the bid only with a discount, as in every format; a repeated number
      // is named by the index instead.
      if (TStructData* rec = F84List->AddStruct(OZToDottedNo(PropVal(child, Da2Name(Da2::kOZ))))) {
        rec->SetEntry(child);
        if (rec->IsAnalyzed()) counts.AddCount(ikStruct);
      }
      IndexBidSections(child);  // nesting is bounded by the parser's depth limit
    } else if (child->SameName(Da2Name(Da2::kPosition)) || child->SameName(Da2Name(Da2::kZuschlPosition))) {
      const QString no = OZToDottedNo(PropVal(child, Da2Name(Da2::kOZ)));
      TPosData& rec = F84List->AddPos(no);
      rec.SetNo(no);
      rec.SetEntry(child);
      counts.AddCount(rec.ReportKind());
      if (rec.IsRepeat()) continue;  // the first entry of the number stands
      if (!Da2Flag(PropVal(child, Da2Name(Da2::kLeitBeschr)))) continue;
      TUBData* last = nullptr;
      for (TCustomEntry* sub : *child) {
        if (!sub->IsFolder() || !sub->SameName(Da2Name(Da2::kUnterBeschr))) continue;
        last = last == nullptr ? &rec.Add() : &last->Add();
        last->SetEntry(sub);
        counts.AddCount(ikSubDescr);
      }
    } else if (child->SameName(Da2Name(Da2::kAusfBeschr))) {
      TABData* last = nullptr;
      for (TCustomEntry* text : *child) {
        if (!text->IsFolder() || !text->SameName(Da2Name(Da2::kBeschreibung))) continue;
        if (last == nullptr) {
          last = F84List->AddAB(PropVal(child, Da2Name(Da2::kAusfNr)).trimmed());
          if (last == nullptr) break;  // a second description of that number: the rest is skipped
          counts.AddCount(ikPerformMain);
        } else {
          last = &last->Add();
        }
        last->SetEntry(text);
        counts.AddCount(ikPerformText);
      }
    }
  }
}

void TGAEB2000Device::FinishBidIndex() {
  if (!F84List) return;
  std::unique_ptr<TD84Helper> index = std::move(F84List);  // freed also when a step below raises
  index->Analyze(ReadErrors());
  for (int i = 0; i < index->ErrorCount(); ++i) Errors().AddError(index->GetError(i));
}

// ---- The read step ----

void TGAEB2000Device::ReadBidItem(TBQItem& item, bool begin) {
  if (item.Kind() == ikBQ && !begin) {
    FinishBidIndex();
    DropTree();  // the index was the last to point into it
    CheckTakenDiscounts(item);
    if (IsWriteBidderData()) {
      if (TBQOptBQData* data = item.BQData()) {
        if (TBQBidder* bidder = data->Bidders()->FindBidder(BidderID().Value()))
          bidder->ReCalcSums(item.TotalCount(), {});
      }
    }
    CheckBidFigures(item);
    DoProgress(paClose);
    return;
  }
  if (!begin) return;

  switch (item.Kind()) {
    case ikBQ: {
      ClearErrors();
      ForgetBidFigures();
      const bool bidder = DevCalcKind() == dckBidder;
      ReadDocument(false);
      if (DPKind() != gkD84 || FRoot == nullptr) {
        DropTree();
        throw Exception(LangGAEB::sERROR_NO_DP84_FILE_1s({FormatArg(FFileName)}));
      }
      BuildBidIndex();
      if (bidder) CreateBidder(item);
      CheckFileVAT(&item);
      if (FLVInfoSec != nullptr) ReadDiscount(item, FLVInfoSec);
      NoteBidFigures(item, FLVInfoSec);
      MaxProgress = item.TotalCount() + 1;
      Progress = 0;
      DoProgress(paOpen);
      break;
    }
    case ikStruct: {
      if (!F84List) break;
      // A position of the bid numbered like the section is an entry of another kind.
      if (TPosData* pos = F84List->GetPos(item.FNo().AsString())) pos->SetOtherKind(ikStruct);
      TStructData* rec = F84List->GetStruct(item.FNo().AsString());
      if (rec == nullptr) break;
      rec->MarkMet();
      if (rec->Readed() == 0) NoteBidFigures(item, rec->Entry());
      // A section without a discount in the file stays untaken and is not reported.
      if (rec->Readed() > 0 || ReadDiscount(item, rec->Entry())) rec->MarkReaded(item);
      break;
    }
    case ikPosition:
    case ikMarkup: {
      TPosData* rec = F84List ? F84List->GetPos(item.FNo().AsString()) : nullptr;
      if (rec == nullptr) {
        ReadErrors().AddNotFound(item);
        break;
      }
      // An entry of another kind (a unit price where the tender has a markup item) is not taken.
      if (rec->ReportKind() != item.Kind()) {
        rec->SetOtherKind(item.Kind());
        break;
      }
      // A second item with the number keeps its values; the record counts it.
      if (rec->Readed() == 0) {
        TCustomEntry* sec = rec->Entry();
        NoteBidFigures(item, sec);
        TBQCalcData* calc = nullptr;
        TBQBiddData* bidd = nullptr;
        GetItemData(item, calc, bidd);
        bool refused = false;  // a price the item cannot take refuses the whole entry
        if (item.IsUPAble() && (bidd != nullptr || calc != nullptr)) {
          const TDecs up_decs = bidd != nullptr ? bidd->UPDecs() : calc->UPDecs();
          // The amount of an element as the item takes it (TakeAmount).
          const auto amount = [&](const QString& element, const QString& name) {
            const QString text = PropVal(sec, element);
            std::optional<Currency> taken = TakeAmount(item, name, text, up_decs, AmountUse::kBid, true);
            if (!taken && !text.trimmed().isEmpty()) refused = true;
            return taken;
          };
          auto set_up = [&](Currency value) {
            if (bidd != nullptr) {
              bidd->FUP().SetAsCurrency(value);
            } else {
              calc->FUPC().SetAsCurrency(value);
            }
          };
          auto up_is_null = [&] { return bidd != nullptr ? bidd->FUP().IsNull() : calc->FUPC().IsNull(); };
          if (const std::optional<Currency> up = amount(Da2Name(Da2::kEP), LangGAEB::sVAL_EP())) set_up(*up);
          const bool tp_able = bidd != nullptr ? bidd->IsTPAble() : calc->IsTPAble();
          if (!refused && item.IsLumpSumItem() && tp_able && up_is_null()) {
            if (const std::optional<Currency> tp = amount(Da2Name(Da2::kGB), LangGAEB::sVAL_GP())) set_up(*tp);
          }
          if (!refused && item.IsUPSplitt()) {
            TBQOptBQData* data = item.BQ() != nullptr ? item.BQ()->BQData() : nullptr;
            const int count = data != nullptr ? data->UPNames()->UPCount() : 0;
            for (int i = 0; i < count; ++i) {
              const std::optional<Currency> part =
                  amount(Da2NumberedName(Da2::kEPAnteil, i + 1), UPPartCaption(data->UPNames()->UPNames(), i));
              if (!part) continue;
              const auto kind = static_cast<TUPKind>(ukUP1 + i);
              if (bidd != nullptr) {
                bidd->SetUPVal(kind, *part);
              } else {
                calc->SetUPVal(kind, *part);
              }
            }
          }
          if (!refused && item.IsFreeQuantity()) ReadBidQuantity(item, sec);
          if (refused || !CheckTotalInRange(item, bidd, calc)) {
            RefuseBidEntry(item, bidd, calc);
            refused = true;
          }
        } else if (item.IsMarkupPos()) {
          if (const std::optional<double> rate = ReadNumber(&item, sec, Da2Name(Da2::kZuschlag))) {
            if (bidd != nullptr) {
              bidd->Markup().SetAsFloat(*rate);
            } else if (calc != nullptr) {
              calc->Markup().SetAsFloat(*rate);
            }
            if (bidd != nullptr || calc != nullptr) {
              CheckTakenRounded(item, LangGAEB::sVAL_MARKUP(), PropVal(sec, Da2Name(Da2::kZuschlag)), *rate,
                                bidd != nullptr ? bidd->MarkupDecs() : calc->MarkupDecs());
            }
          }
        }
        if (!refused) {
          if (item.IsDiscountAble()) ReadDiscount(item, sec);
          ReadBidDescription(item, sec->FindFolder(Da2Name(Da2::kBeschreibung)));
        }
      }
      rec->MarkReaded(item);
      break;
    }
    case ikSubDescr: {
      TBQItem* parent = item.ParentItem();
      TPosData* pos =
          parent != nullptr && parent->IsUPAble() && F84List ? F84List->GetPos(parent->FNo().AsString()) : nullptr;
      TUBData* rec = pos != nullptr ? ChainAt(pos->UBdata(), IndexAmongSiblings(item)) : nullptr;
      if (rec == nullptr) {
        ReadErrors().AddNotFound(item);
        break;
      }
      if (rec->Readed() == 0) {
        TCustomEntry* sec = rec->Entry();
        if (item.IsFreeQuantity()) ReadBidQuantity(item, sec);
        ReadBidDescription(item, sec->FindFolder(Da2Name(Da2::kBeschreibung)));
      }
      rec->MarkReaded(item);
      break;
    }
    case ikPerformText: {
      TBQItem* parent = item.ParentItem();
      if (parent == nullptr || parent->Kind() != ikPerformMain || !F84List) break;
      TABData* rec = ChainAt(F84List->GetABData(parent->FNo().AsString().trimmed()), IndexAmongSiblings(item));
      if (rec == nullptr) break;
      if (rec->Readed() == 0) ReadBidDescription(item, rec->Entry());
      rec->MarkReaded(item);
      break;
    }
    default:
      break;
  }
  item.PostWithOwnObjects();
  IncProgress();
}

void TGAEB2000Device::NoteBidFigures(TBQItem& item, TCustomEntry* section) {
  if (section == nullptr) return;
  // Each value the section gives: one given twice is another section's too (the end of a section
  // swapped with the begin of the next one gives it the next one's), which its own figures name.
  const auto note = [&](BidFigure figure, Da2 id) {
    for (TCustomEntry* value : section->GetPropList(Da2Name(id)))
      NoteBidFigure(item, figure, value->GetValue(), Da2Of(id).decs);
  };
  if (item.IsBQ()) {
    note(BidFigure::kTotal, Da2::kLVSumme);
    note(BidFigure::kTotalAfterDiscount, Da2::kLVSummeNachNL);
    note(BidFigure::kGross, Da2::kSummeBrutto);
  } else if (item.IsBQorStruct()) {
    note(BidFigure::kTotal, Da2::kSumme);
    note(BidFigure::kTotalAfterDiscount, Da2::kSummeNachNL);
  } else {
    // A position's "GB" comes before its discount; a markup item's after it.
    note(item.IsMarkupPos() ? BidFigure::kItemTotalAfterDiscount : BidFigure::kItemTotal, Da2::kGB);
    if (item.IsMarkupPos()) note(BidFigure::kMarkupBase, Da2::kGBZuschl);
    if (item.IsUPAble()) note(BidFigure::kUnitPrice, Da2::kEP);
  }
}

void TGAEB2000Device::ReadBidQuantity(TBQItem& item, TCustomEntry* section) {
  const std::optional<double> quantity = ReadNumber(&item, section, Da2Name(Da2::kMenge));
  if (!quantity) return;
  TBQCalcData* calc = nullptr;
  TBQBiddData* bidd = nullptr;
  GetItemData(item, calc, bidd);
  TakeBidQuantity(item, bidd, calc, PropVal(section, Da2Name(Da2::kMenge)).trimmed(), *quantity);
}

void TGAEB2000Device::ReadBidDescription(TBQItem& item, TCustomEntry* section) {
  // Files an "ExtDat" of a bid names are never opened: a bid brings back entries and notes only.
  if (section == nullptr) return;
  TBeschrRec rec = ReadDescription(section, false);
  if (!rec.Long.isEmpty() && rec.Params) {
    if (std::unique_ptr<TTextParams> own = item.CreateTextParams()) {
      SetEDFont(FontLangText);
      TTextAccessor& ed = GetED();
      ed.SetNativeText(rec.Long);
      rec.Params->ExtractEntries(ed, true);
      ed.Clear();
      own->AssignEqual(rec.Params.get(), true);
      if (IsWriteBidderData()) {
        if (TBQBiddData* bidd = GetItemBiddData(item)) bidd->WriteParams(own.get());
      } else {
        item.WriteTextParamsVals(own.get(), true);
      }
    }
  }
  const QString note = rec.Notiz;
  if (note.trimmed().isEmpty()) return;
  const QByteArray rtf = TRTFContainer::IsRTF(note) ? note.toLatin1() : PlainTextToRtf(note);
  if (IsWriteBidderData()) {
    if (TBQBiddData* bidd = GetItemBiddData(item)) bidd->FNotice().SetAsString(QString::fromLatin1(rtf));
  } else {
    item.FNotice().SetAsAnsiString(rtf);
  }
}
