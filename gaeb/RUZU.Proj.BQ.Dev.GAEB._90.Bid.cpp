// Reading a GAEB 90 bid (phase 84) back into the open tender: at the begin of the BQ root the whole
// file goes into an index by item number; every item of the walk then takes its values and texts from
// its record; at the end of the root the index reports what no item took and what several took.
#include <algorithm>
#include <memory>
#include <optional>

#include <QHash>
#include <QStringList>

#include "foundation/ErrorLog.h"
#include "foundation/FileText.h"
#include "foundation/Utils.StrFct.h"
#include "foundation/Utils.TextDev.h"
#include "gaeb/LangDevTexts.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._90.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._90.hlp.h"
#include "gaeb/internal/Gaeb90Fields.h"
#include "gaeb/internal/Gaeb90Header.h"
#include "gaeb/internal/Gaeb90Layout.h"
#include "gaeb/internal/Gaeb90Lines.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.UP.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.h"
#include "text/RUZU.Lib.TextParams.h"

using gaeb::internal::ChainAt;
using gaeb::internal::Gaeb90RecordView;
using F = gaeb::internal::Gaeb90Field;

namespace {

const QString kCRLF = QStringLiteral("\r\n");

QString RightTrimmed(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  return text.left(end);
}

struct Discount {
  TDiscountKind kind = dkPercent;
  Extended value = 0;
};

}  // namespace

// ---- The state of one read-back ----------------------------------------------------------------------

class TGaeb90Device::ReadBack {
 public:
  explicit ReadBack(TGaeb90Device& dev) : dev_(dev), bidder_mode_(dev.DevCalcKind() == dckBidder) {}
  ReadBack(const ReadBack&) = delete;
  ReadBack& operator=(const ReadBack&) = delete;

  void Build84Index(TBQItem& root);
  void ReadBidItem(TBQItem& item, bool begin);
  // Reports what no item took and what several took, then forgets the index.
  void Finish84();

  T9D84Helper F84List;

 private:
  void HandleRecord(const Gaeb90RecordView& rec, int type, TBQItem& root);
  void FlushText();
  // The discount a record carries for that kind of item; nothing when it carries none. A field that is
  // no number goes into `no_numbers`.
  std::optional<Discount> ReadDiscount(TItemKind kind, const Gaeb90RecordView& rec,
                                       std::vector<std::pair<QString, QString>>& no_numbers);
  void ApplyDiscount(TBQItem& item, const Discount& discount);
  // `length`: of the text lines as the file has them; more than the text's when it was cut.
  void ApplyBidTexts(TBQItem& item, const QString& text, qsizetype length);
  // Counts an entry of the index; beyond the entries a bid of the file's size gives for the open
  // tender, the bid is refused (EGAEBFileDamaged) at its record `type`.
  void CountEntry(int type);
  void ApplyPosition(TBQItem& item, T9PosData& pos);
  // The value of a stored number text; empty for an empty text, and for one that is no number, which
  // the item is told: critically, but for a price, whose entry its refusal names so (`price`).
  std::optional<Extended> Convert(TBQItem& item, const QString& text, const QString& name, bool price = false);
  // The amount of a stored number text as the item takes it (TakeAmount), `decs` its places.
  std::optional<Currency> Amount(TBQItem& item, const QString& text, const QString& name, TDecs decs);
  // The number of a field; empty when blank, and when no number, which `no_numbers` then keeps with
  // `name`.
  static std::optional<Extended> FieldNumber(const Gaeb90RecordView& rec, F field, const QString& name,
                                             std::vector<std::pair<QString, QString>>& no_numbers);
  // Names the values of a record that are no number on the item that takes the record.
  void NameNoNumbers(TBQItem& item, const std::vector<std::pair<QString, QString>>& no_numbers);
  TBQCalcData* Calc(TBQItem& item) { return item.GetCalcData(dev_.CalcKind()); }
  TBQBiddData* Bidd(TBQItem& item) { return bidder_mode_ ? item.GetBiddData(dev_.BidderID().Value()) : nullptr; }

  TGaeb90Device& dev_;
  const bool bidder_mode_;
  // Where the records 26 that follow go, and the performance description the records 42 belong to.
  T9PosData* pos_ = nullptr;
  T9UBData* ub_ = nullptr;
  T9ABData* ab_ = nullptr;
  QString ab_no_;
  gaeb::internal::BoundedLines pending_{kMaxPlainTextChars};
  // What the records 32 state of their sections, by comparable number: the first record of a number.
  struct SectionFigures {
    QString total;
    std::vector<std::pair<QString, QString>> no_numbers;
  };
  QHash<QString, SectionFigures> sections_;
  std::optional<int64_t> stated_count_;  // of record 99: its positions and markup items
  int64_t records_23_ = 0;               // read
  int64_t entries_ = 0;                  // of the index, and the most it takes
  int64_t max_entries_ = 0;
};

void TGaeb90Device::ReadBackDeleter::operator()(ReadBack* read_back) const { delete read_back; }

// ---- Building the index ------------------------------------------------------------------------------

void TGaeb90Device::ReadBack::FlushText() {
  if (pending_.IsEmpty()) return;
  const QString text = pending_.Text();
  const qsizetype length = pending_.Length();
  pending_.Clear();
  if (ub_) {
    if (ub_->Text().isEmpty()) ub_->SetText(text, length);
  } else if (pos_) {
    if (pos_->Text().isEmpty()) pos_->SetText(text, length);
  } else if (ab_) {
    if (ab_->Text().isEmpty()) ab_->SetText(text, length);
  }
}

std::optional<Extended> TGaeb90Device::ReadBack::FieldNumber(const Gaeb90RecordView& rec, F field, const QString& name,
                                                             std::vector<std::pair<QString, QString>>& no_numbers) {
  std::optional<Extended> value = rec.Number(field);
  if (!value) {
    const QString text = rec.Columns(gaeb::internal::Gaeb90Spec(field)).trimmed().toString();
    if (!text.isEmpty()) no_numbers.emplace_back(text, name);
  }
  return value;
}

void TGaeb90Device::ReadBack::NameNoNumbers(TBQItem& item, const std::vector<std::pair<QString, QString>>& no_numbers) {
  // Fixed columns hold no number too large for them: what they cannot read is no number.
  for (const auto& [text, name] : no_numbers) dev_.NameValueNotTaken(&item, text, name, false);
}

std::optional<Discount> TGaeb90Device::ReadBack::ReadDiscount(TItemKind kind, const Gaeb90RecordView& rec,
                                                              std::vector<std::pair<QString, QString>>& no_numbers) {
  F factor_field = F::kR23DiscountFactor;
  F absolute_field = F::kR32DiscountAbsolute;
  F lump_field = F::kR32DiscountLumpSum;
  const int type = rec.Type();
  if (type == 23 && (kind == ikPosition || kind == ikMarkup)) {
    factor_field = F::kR23DiscountFactor;
  } else if (type == 32 && kind == ikStruct) {
    factor_field = F::kR32DiscountFactor;
    absolute_field = F::kR32DiscountAbsolute;
    lump_field = F::kR32DiscountLumpSum;
  } else if (type == 99 && kind == ikBQ) {
    factor_field = F::kR99DiscountFactor;
    absolute_field = F::kR99DiscountAbsolute;
    lump_field = F::kR99DiscountLumpSum;
  } else {
    return std::nullopt;
  }
  const QString name = LangGAEB::sVAL_DISCOUNT();
  if (const auto factor = FieldNumber(rec, factor_field, name, no_numbers)) {
    const auto percent = gaeb::internal::Gaeb90DiscountOfFactor(factor);
    if (!percent || *percent == 0) return std::nullopt;
    return Discount{dkPercent, *percent};
  }
  if (type == 23) return std::nullopt;
  if (const auto absolute = FieldNumber(rec, absolute_field, name, no_numbers)) {
    if (*absolute == 0) return std::nullopt;
    return Discount{dkAbsolute, dev_.DiscountAbsNegativ ? -*absolute : *absolute};
  }
  if (const auto lump_sum = FieldNumber(rec, lump_field, name, no_numbers)) return Discount{dkLumpSum, *lump_sum};
  return std::nullopt;
}

void TGaeb90Device::ReadBack::ApplyDiscount(TBQItem& item, const Discount& discount) {
  if (!dev_.IsFileDiscountTaken(item, discount.kind, static_cast<double>(discount.value))) return;
  if (TBQBiddData* bidd = Bidd(item)) {
    bidd->SetDiscountKind(discount.kind);
    bidd->FDiscount().SetAsFloat(static_cast<double>(discount.value));
    bidd->Post();
  } else if (TBQCalcData* calc = Calc(item)) {
    calc->SetDiscountKind(discount.kind);
    calc->FDiscount().SetAsFloat(static_cast<double>(discount.value));
    calc->Post();
  }
}

void TGaeb90Device::ReadBack::Build84Index(TBQItem& root) {
  TGaeb90Device& d = dev_;
  d.Header().Clear();
  d.InitGAEBInfo();
  d.FTextFiler->SetReadOnly(true);
  d.SetOpen(true);
  // A bid has an entry for each item of the tender it answers at most; beyond those, no more than
  // a tender of its size has items.
  max_entries_ = MaxBQItems(d.FTextFiler->Size()) + root.TotalCount();
  if (bidder_mode_) d.CreateBidder(root);  // the header is still empty here; its name follows below
  gaeb::internal::Gaeb90HeaderMarks marks;
  // A bid that holds what no writer of the format writes was damaged: nothing of it is taken.
  gaeb::internal::Gaeb90DamageCheck damage_check(true);
  QString line;
  try {
    while (d.ReadRecord(line)) {
      if (const auto damage = damage_check.Take(d.FSatzNr, line, d.FTextFiler->LastLineControlBytes()))
        throw EGAEBFileDamaged(GAEBIncompleteText(d.GetFileName(), damage->line, damage->reason));
      const Gaeb90RecordView rec(line);
      const int type = rec.Type();
      if (!gaeb::internal::IsGaeb90Number(type)) {
        d.IncProgress();
        continue;
      }
      if (type != 26) FlushText();
      if (type <= 8) {
        const bool names_project = d.ProjInfo().Cap().isEmpty();  // later records 02 describe it
        const TGAEBKind phase = gaeb::internal::ReadGaeb90HeaderFields(d, rec, marks);
        if (type == 0) {
          d.SetDPKind(phase);
          d.SetOZ(TOZ::Create(rec.Text(F::kR00Mask).toUpper()));
        }
        gaeb::internal::ApplyGaeb90HeaderToProject(d, type, names_project);
      } else {
        HandleRecord(rec, type, root);
      }
      d.IncProgress();
    }
    // Text records at the very end of the file belong to the last record before them.
    FlushText();
  } catch (...) {
    try {
      d.SetOpen(false);
    } catch (...) {  // the first error is the one to report
      LogDroppedException("reading a GAEB 90 bid: closing the file");
    }
    throw;
  }
  if (bidder_mode_) {
    TBQOptBQData* data = root.BQData();
    if (TBQBidder* bidder = data ? data->Bidders()->FindBidder(d.BidderID().Value()) : nullptr) {
      bidder->FName().SetAsString(d.AN().Name1());
      if (!d.LVInfo().VAT().IsNull()) bidder->FVAT().SetAsFloat(d.LVInfo().VAT().Value());
      bidder->Post();
    }
  }
  try {
    d.SetOpen(false);
  } catch (...) {  // everything is read; a failing close changes nothing
    LogDroppedException("reading a GAEB 90 bid: closing the file");
  }
  d.MaxProgress = root.TotalCount() + 1;
  d.Progress = 0;
  d.DoProgress(paOpen);
}

void TGaeb90Device::ReadBack::HandleRecord(const Gaeb90RecordView& rec, int type, TBQItem& root) {
  TGaeb90Device& d = dev_;
  switch (type) {
    case 20:
      pos_ = nullptr;
      ub_ = nullptr;
      ab_ = nullptr;
      ab_no_.clear();
      return;
    case 23: {
      ub_ = nullptr;
      ab_ = nullptr;
      ab_no_.clear();
      CountEntry(type);
      const QString no = d.OZToDottedNo(rec.Text(F::kR23OZ));
      // A repeated number makes a record too, which is only reported: its texts and components go
      // there and are never taken.
      pos_ = &F84List.AddPos(no);
      pos_->FNo = no;
      ++records_23_;
      pos_->SetEP(ukUP, gaeb::internal::Gaeb90NumberText(rec, F::kR23UnitPrice));
      pos_->FGP = gaeb::internal::Gaeb90NumberText(rec, F::kR23TotalPrice);
      pos_->FMarkupBase = gaeb::internal::Gaeb90NumberText(rec, F::kR23MarkupAmount);
      if (const auto markup = FieldNumber(rec, F::kR23MarkupPercent, LangGAEB::sVAL_MARKUP(), pos_->FNoNumbers))
        pos_->FZuschlag = static_cast<double>(*markup);
      pos_->FFreeQuantity = gaeb::internal::Gaeb90NumberText(rec, F::kR23FreeQuantity);
      if (const auto discount = ReadDiscount(ikPosition, rec, pos_->FNoNumbers))
        pos_->FDiscount = static_cast<double>(discount->value);
      d.ReadErrors().AddCount(pos_->ReportKind());
      return;
    }
    case 24:
      ab_ = nullptr;
      ab_no_.clear();
      if (!pos_) return;
      CountEntry(type);
      ub_ = ub_ ? &ub_->Add() : &pos_->Add();
      ub_->FUBNr = static_cast<int32_t>(rec.Integer(F::kR24Number).value_or(0));
      if (!pos_->IsRepeat()) d.ReadErrors().AddCount(ikSubDescr);
      return;
    case 26:
      (void)pending_.Add(rec.Text(F::kR26BidLine));  // cut there, named when an item takes the text
      return;
    case 30: {
      if (!pos_) return;
      const F fields[] = {F::kR30Component1, F::kR30Component2, F::kR30Component3, F::kR30Component4};
      for (int i = 0; i < 4; ++i) {
        const QString text = gaeb::internal::Gaeb90NumberText(rec, fields[i]);
        if (!text.isEmpty()) pos_->SetEP(static_cast<TUPKind>(ukUP1 + i), text);
      }
      return;
    }
    case 32: {
      pos_ = nullptr;
      ub_ = nullptr;
      ab_ = nullptr;
      ab_no_.clear();
      const QString no = d.OZToDottedNo(rec.Text(F::kR32OZ));
      SectionFigures figures;
      figures.total = gaeb::internal::Gaeb90NumberText(rec, F::kR32Total);
      const std::optional<Discount> discount = ReadDiscount(ikStruct, rec, figures.no_numbers);
      // The first record of a number states the section's figures; a repeated one is named by the
      // index where it carries a discount.
      if (!sections_.contains(MakeCNo(no))) sections_.insert(MakeCNo(no), std::move(figures));
      if (!discount) return;  // sections without a discount are not indexed
      CountEntry(type);
      if (T9StructData* section = F84List.AddStruct(no)) {
        section->FDiscountKind = discount->kind;
        section->FDiscount = static_cast<double>(discount->value);
        d.ReadErrors().AddCount(ikStruct);
      }
      return;
    }
    case 41:
      pos_ = nullptr;
      ub_ = nullptr;
      ab_ = nullptr;
      ab_no_ = rec.Text(F::kR41Number);
      d.ReadErrors().AddCount(ikPerformMain);
      return;
    case 42:
      pos_ = nullptr;
      ub_ = nullptr;
      CountEntry(type);
      ab_ = ab_ ? &ab_->Add() : F84List.AddAB(ab_no_);
      d.ReadErrors().AddCount(ikPerformText);
      return;
    case 99: {
      TLVInfo& lv = d.LVInfo();
      const QString vat_text = rec.Columns(gaeb::internal::Gaeb90Spec(F::kR99Vat)).trimmed().toString();
      d.SetFileVATText(vat_text.isEmpty() ? std::nullopt : std::optional<QString>(vat_text));
      lv.VAT().Clear();
      if (const auto vat = rec.Number(F::kR99Vat)) lv.VAT().SetValue(static_cast<double>(*vat));
      d.CheckFileVAT(&root);
      if (d.ReadToProject && d.Project() && !lv.VAT().IsNull()) d.Project()->FVAT().SetAsFloat(lv.VAT().Value());
      std::vector<std::pair<QString, QString>> no_numbers;
      if (const auto skonto = FieldNumber(rec, F::kR99CashDiscount, LangGAEB::sVAL_SKONTO(), no_numbers))
        lv.Skonto().SetValue(static_cast<double>(*skonto));
      if (const auto days = rec.Integer(F::kR99CashDiscountDays)) lv.SkontoDays().SetValue(static_cast<int32_t>(*days));
      if (const auto discount = ReadDiscount(ikBQ, rec, no_numbers)) ApplyDiscount(root, *discount);
      NameNoNumbers(root, no_numbers);
      const int places = gaeb::internal::Gaeb90Spec(F::kR99Total).decimals;
      d.NoteBidFigure(root, BidFigure::kTotal, gaeb::internal::Gaeb90NumberText(rec, F::kR99Total), places);
      d.NoteBidFigure(root, BidFigure::kGross, gaeb::internal::Gaeb90NumberText(rec, F::kR99Gross), places);
      stated_count_ = rec.Integer(F::kR99ItemCount);
      return;
    }
    default:
      return;
  }
}

// ---- Applying the index ------------------------------------------------------------------------------

std::optional<Extended> TGaeb90Device::ReadBack::Convert(TBQItem& item, const QString& text, const QString& name,
                                                         bool price) {
  if (text.isEmpty()) return std::nullopt;
  const std::optional<Extended> value = gaeb::internal::ParseGaeb90NumberText(text);
  if (!value && price) {
    dev_.Errors().AddError(
        &item, LangGAEB::sERROR_VALUE_NOT_A_NUMBER_2ss({foundation::QuotedText(text), foundation::QuotedText(name)}));
  } else if (!value) {
    dev_.NameValueNotTaken(&item, text, name, false);
  }
  return value;
}

std::optional<Currency> TGaeb90Device::ReadBack::Amount(TBQItem& item, const QString& text, const QString& name,
                                                        TDecs decs) {
  if (!Convert(item, text, name, true)) return std::nullopt;
  // The columns hold digits only (the fraction behind a point of our own), so the text reads exactly.
  return dev_.TakeAmount(item, name, text, decs, AmountUse::kBid, false);
}

void TGaeb90Device::ReadBack::CountEntry(int type) {
  if (++entries_ <= max_entries_) return;
  // Far more entries than a bid of its size holds for this tender: the read-back is taken back.
  throw EGAEBFileDamaged(
      GAEBTooDenseText(dev_.GetFileName(), dev_.FSatzNr,
                       LangGAEB::sREASON_TOO_MANY_ITEMS_GAEB90_2ds(
                           {max_entries_, foundation::QuotedText(QString::number(type).rightJustified(2, u'0'))})));
}

void TGaeb90Device::ReadBack::ApplyBidTexts(TBQItem& item, const QString& text, qsizetype length) {
  if (text.isEmpty()) return;
  if (length > text.size()) dev_.Errors().AddError(&item, TextTooLongText(true, length, text.size()));
  QString remaining = text;
  if (std::unique_ptr<TTextParams> params = item.CreateTextParams()) {
    remaining = params->ExtractGAEB_90_84_Vars(text);
    if (TBQBiddData* bidd = Bidd(item)) {
      bidd->WriteParams(params.get());
      bidd->Post();
    }
  }
  QString note;
  for (const QString& line : remaining.split(kCRLF)) note += line.mid(5) + kCRLF;
  note = RightTrimmed(note);
  if (note.isEmpty()) return;
  // The writer put the note between apostrophes and turned its own apostrophes into quotes; the
  // apostrophes go, so an apostrophe the bidder typed comes back as a quote.
  note.remove(u'\'');
  const QString rtf = dev_.PlainToRTF(note, true);
  if (TBQBiddData* bidd = Bidd(item)) {
    bidd->FNotice().SetAsString(rtf);
    bidd->Post();
    if (TBQBiddDataList* list = item.BiddDataListIfMade()) list->SetIsLoaded(true);
  } else {
    item.FNotice().SetAsString(rtf);
  }
}

void TGaeb90Device::ReadBack::ApplyPosition(TBQItem& item, T9PosData& pos) {
  TBQBiddData* bidd = Bidd(item);
  TBQCalcData* calc = bidd ? nullptr : Calc(item);
  if (!bidd && !calc) return;
  if (TBQBiddDataList* list = item.BiddDataListIfMade()) list->SetIsLoaded(true);
  NameNoNumbers(item, pos.FNoNumbers);
  if (item.IsMarkupPos()) {
    dev_.NoteBidFigure(item, BidFigure::kMarkupBase, pos.FMarkupBase,
                       gaeb::internal::Gaeb90Spec(F::kR23MarkupAmount).decimals);
  } else {
    dev_.NoteBidFigure(item, BidFigure::kItemTotal, pos.FGP, gaeb::internal::Gaeb90Spec(F::kR23TotalPrice).decimals);
  }
  if (item.IsUPAble()) {
    if (bidd) bidd->UPList()->SetIsLoaded(true);
    auto set_up = [&](Currency value) {
      if (bidd)
        bidd->FUP().SetAsCurrency(value);
      else
        calc->FUP().SetAsCurrency(value);
    };
    const TDecs up_decs = bidd ? bidd->UPDecs() : calc->UPDecs();
    // A price the item cannot take refuses the whole entry.
    bool refused = false;
    const auto amount = [&](const QString& text, const QString& name) {
      std::optional<Currency> taken = Amount(item, text, name, up_decs);
      if (!taken && !text.isEmpty()) refused = true;
      return taken;
    };
    const QString up_text = pos.GetEP(ukUP);
    dev_.NoteBidFigure(item, BidFigure::kUnitPrice, up_text, gaeb::internal::Gaeb90Spec(F::kR23UnitPrice).decimals);
    if (!up_text.isEmpty()) {
      if (const auto up = amount(up_text, LangGAEB::sVAL_EP())) set_up(*up);
    } else if (item.IsLumpSumItem() && (bidd ? bidd->FUP().IsNull() : calc->FUP().IsNull())) {
      if (const auto tp = amount(pos.FGP, LangGAEB::sVAL_GP())) set_up(*tp);
    }
    if (!refused && item.IsUPSplitt()) {
      TBQItem* root = item.BQ();
      const int names = root && root->BQData() ? root->BQData()->UPNames()->UPCount() : 0;
      for (int i = 0; i < std::min(kMaxUPNames, names); ++i) {
        const auto kind = static_cast<TUPKind>(ukUP1 + i);
        const auto taken = amount(pos.GetEP(kind), UPPartCaption(root->BQData()->UPNames()->UPNames(), i));
        if (!taken) continue;
        if (bidd)
          bidd->SetUPVal(kind, *taken);
        else
          calc->SetUPVal(kind, *taken);
      }
    }
    if (!refused && item.IsFreeQuantity()) {
      if (const auto quantity = Convert(item, pos.FFreeQuantity, LangGAEB::sVAL_QUANTITY()))
        dev_.TakeBidQuantity(item, bidd, calc, pos.FFreeQuantity, static_cast<double>(*quantity));
    }
    if (refused || !dev_.CheckTotalInRange(item, bidd, calc)) {
      dev_.RefuseBidEntry(item, bidd, calc);
      if (bidd)
        bidd->Post();
      else
        calc->Post();
      return;
    }
  } else if (item.IsMarkupPos() && !pos.FZuschlag.IsNull()) {
    if (bidd)
      bidd->Quantity().SetAsFloat(pos.FZuschlag.Value());
    else
      calc->FQuantity().SetAsFloat(pos.FZuschlag.Value());
  }
  if (!pos.FDiscount.IsNull() && item.IsDiscountAble() &&
      dev_.IsFileDiscountTaken(item, dkPercent, pos.FDiscount.Value())) {
    if (bidd)
      bidd->FDiscount().SetAsFloat(pos.FDiscount.Value());
    else
      calc->FDiscount().SetAsFloat(pos.FDiscount.Value());
  }
  if (bidd)
    bidd->Post();
  else
    calc->Post();
  ApplyBidTexts(item, pos.Text(), pos.TextLength());
}

void TGaeb90Device::ReadBack::ReadBidItem(TBQItem& item, bool begin) {
  if (!begin) {
    if (!item.IsBQ()) return;
    Finish84();
    dev_.CheckTakenDiscounts(item);
    if (bidder_mode_) {
      TBQOptBQData* data = item.BQData();
      TBQBidderList* bidders = data ? data->Bidders() : nullptr;
      if (bidders) bidders->SetIsLoaded(true);
      if (TBQBidder* bidder = bidders ? bidders->FindBidder(dev_.BidderID().Value()) : nullptr)
        bidder->ReCalcSums(0, nullptr);
    }
    // Record 99 counts the records 23 of the bid: one lost leaves its position without price, whatever
    // else the bid states.
    if (stated_count_ && *stated_count_ != records_23_)
      dev_.Errors().AddCriticalError(LangGAEB::sREASON_RECORD_99_COUNT_2dd({*stated_count_, records_23_}));
    dev_.CheckBidFigures(item);
    return;
  }
  switch (item.Kind()) {
    case ikBQ:
      dev_.ClearErrors();
      dev_.ForgetBidFigures();
      Build84Index(item);
      break;
    case ikStruct:
      // A position of the bid numbered like the section is an entry of another kind.
      if (T9PosData* pos = F84List.GetPos(item.FNo().AsString())) pos->SetOtherKind(ikStruct);
      if (const auto figures = sections_.find(MakeCNo(item.FNo().AsString())); figures != sections_.end()) {
        NameNoNumbers(item, figures->no_numbers);
        dev_.NoteBidFigure(item, BidFigure::kTotal, figures->total, gaeb::internal::Gaeb90Spec(F::kR32Total).decimals);
        sections_.erase(figures);  // a second section of the number takes nothing
      }
      if (T9StructData* section = F84List.GetStruct(item.FNo().AsString())) {
        if (section->Readed() == 0 && !section->FDiscount.IsNull())
          ApplyDiscount(item, Discount{section->FDiscountKind, static_cast<Extended>(section->FDiscount.Value())});
        section->MarkReaded(item);
      }
      break;
    case ikPosition:
    case ikMarkup: {
      T9PosData* pos = F84List.GetPos(item.FNo().AsString());
      if (!pos) {
        dev_.ReadErrors().AddNotFound(item);
        break;
      }
      // An entry of another kind (a unit price where the tender has a markup item) is not taken.
      if (pos->IsOtherKindThan(item.Kind())) {
        pos->SetOtherKind(item.Kind());
        break;
      }
      if (pos->Readed() == 0) ApplyPosition(item, *pos);
      pos->MarkReaded(item);
      break;
    }
    case ikSubDescr: {
      TBQItem* parent = item.ParentItem();
      T9PosData* pos = parent && parent->IsSumDescr() ? F84List.GetPos(parent->FNo().AsString()) : nullptr;
      int index = 0;
      for (TBQItem* sibling = parent ? parent->FirstChild() : nullptr; sibling && sibling != &item;
           sibling = sibling->NextSibling())
        ++index;
      T9UBData* sub = pos ? ChainAt(pos->UBdata(), index) : nullptr;
      if (!sub) {
        dev_.ReadErrors().AddNotFound(item);
        break;
      }
      if (sub->Readed() == 0) ApplyBidTexts(item, sub->Text(), sub->TextLength());
      sub->MarkReaded(item);
      break;
    }
    case ikPerformText: {
      TBQItem* parent = item.ParentItem();
      if (!parent || parent->Kind() != ikPerformMain) break;
      int index = 0;
      for (TBQItem* sibling = parent->FirstChild(); sibling && sibling != &item; sibling = sibling->NextSibling())
        ++index;
      T9ABData* text = ChainAt(F84List.GetABData(parent->FNo().AsString()), index);
      if (!text) break;  // performance texts the bid leaves out are not reported
      if (text->Readed() == 0) ApplyBidTexts(item, text->Text(), text->TextLength());
      text->MarkReaded(item);
      break;
    }
    default:
      break;
  }
  item.Post();
}

void TGaeb90Device::ReadBack::Finish84() {
  F84List.Analyze(dev_.ReadErrors());
  for (int i = 0; i < F84List.ErrorCount(); ++i) dev_.Errors().AddError(F84List.GetError(i));
  F84List.Clear();
}

// ---- Device entry points -----------------------------------------------------------------------------

void TGaeb90Device::ReadItem(TBQItem& item, bool begin) {
  // A record 00 of another phase changes DPKind in the middle of a read-back; the walk still ends it.
  if (DPKind() != gkD84 && !FReadBack) return;
  if (begin && item.IsBQ()) {
    Finish84();  // an index left by a read-back that ended in an exception
    FReadBack.reset(new ReadBack(*this));
  }
  if (!FReadBack) return;  // an item outside a walk from the BQ root
  FReadBack->ReadBidItem(item, begin);
  if (!begin && item.IsBQ()) FReadBack.reset();
}

void TGaeb90Device::Finish84() {
  if (!FReadBack) return;
  std::unique_ptr<ReadBack, ReadBackDeleter> read_back = std::move(FReadBack);
  read_back->Finish84();
}
