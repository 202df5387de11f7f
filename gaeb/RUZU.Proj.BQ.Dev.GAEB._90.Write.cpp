// Writing GAEB 90 files: the BQ phases 81, 82, 83, 85, 86 and the bid of phase 84. Every record is
// built as text over the field table (gaeb/internal/Gaeb90Layout.h) and goes through the line writer
// into memory; the target receives the file only at the end of a run without a critical message.
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QStringList>

#include "foundation/FileText.h"
#include "foundation/Stream.h"
#include "foundation/Utils.AnsiStrings_.h"
#include "foundation/Utils.MathFct.h"
#include "foundation/Utils.StrFct.h"
#include "foundation/Utils.TextDev.h"
#include "foundation/Utils.ZVBtypes.Decs.h"
#include "gaeb/LangDevTexts.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._90.h"
#include "gaeb/internal/Gaeb90Fields.h"
#include "gaeb/internal/Gaeb90Layout.h"
#include "gaeb/internal/Gaeb90Lines.h"
#include "model/ItemText.h"
#include "model/ItemValues.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.CG.h"
#include "text/RUZU.Lib.TextParams.DBD.h"
#include "text/RUZU.Lib.TextParams.StL.h"
#include "text/RUZU.Lib.TextParams.h"
#include "text/RUZU.Lib.Types.StL.h"

using gaeb::internal::Gaeb90Fault;
using gaeb::internal::Gaeb90FieldFault;
using gaeb::internal::Gaeb90RecordBuilder;
using F = gaeb::internal::Gaeb90Field;

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// Units a BQ under the HVAB_StB option may use, in the order the message lists them.
constexpr const char16_t* kHVABUnits[] = {u"m", u"km", u"m2", u"ha",  u"l",  u"m3",   u"kg", u"t",
                                          u"h", u"d",  u"Mt", u"kwh", u"St", u"Psch", u"Wo"};

// Note lines of the bid take text-complement numbers from here up, never beyond 99: the field has
// two columns, and a third digit would shift every later column of the record.
constexpr int kFirstNoteKNr = 60;
constexpr int kLastKNr = 99;

QString RightTrimmed(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  return text.left(end);
}

// The lines of an 8-bit block of records (cp1252, each ended by CR LF) as texts; no empty last line.
QStringList AnsiRecords(const AnsiString& block) {
  QStringList lines = AnsiStrToStr(block).split(kCRLF);
  while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// `text` word-wrapped into lines of at most `width` characters, right-trimmed.
QStringList Wrap(const QString& text, int width) {
  QStringList lines;
  const std::unique_ptr<TAnsiStringList> wrapped = WrapToAnsiLines(text, width);
  for (int i = 0; i < wrapped->Count(); ++i) lines << RightTrimmed(AnsiStrToStr(wrapped->Strings(i)));
  return lines;
}

std::optional<Extended> AmountOf(std::optional<Currency> amount) {
  if (!amount) return std::nullopt;
  return amount->ToExtended();
}

bool IsBQPhase(TGAEBKind kind) {
  return kind == gkD81 || kind == gkD82 || kind == gkD83 || kind == gkD85 || kind == gkD86;
}

bool IsPriced83To86(TGAEBKind kind) { return kind >= gkD83 && kind <= gkD86; }

// What a message calls a text field that a value may be too long for: the header's names and
// numbers by their meaning, any other field by its record and columns.
QString FieldCaption(F field) {
  switch (field) {
    case F::kR00ClientAwardNo:
    case F::kR00BidderAwardNo:
      return LangGAEB::sVAL_AWARD_NO();
    case F::kR00ClientDvNo:
    case F::kR00BidderDvNo:
      return LangGAEB::sVAL_DV_NO();
    case F::kR00BidderNo:
      return LangGAEB::sVAL_BIDDER_NO();
    case F::kR01Caption:
      return LangGAEB::sVAL_BQ_CAPTION();
    case F::kR03ClientName:
      return LangGAEB::sVAL_CLIENT_NAME();
    case F::kR04BidderName:
      return LangGAEB::sVAL_BIDDER_NAME();
    case F::kR08CurrencyShort:
      return LangGAEB::sVAL_CURRENCY();
    case F::kR08CurrencyLabel:
      return LangGAEB::sVAL_CURRENCY_LABEL();
    default: {
      const gaeb::internal::Gaeb90FieldSpec& spec = gaeb::internal::Gaeb90Spec(field);
      return LangGAEB::sVAL_RECORD_COLUMNS_3sdd(
          {gaeb::internal::Gaeb90TypeText(spec.record), int64_t{spec.column}, int64_t{spec.Last()}});
    }
  }
}

}  // namespace

// ---- The state of one write walk --------------------------------------------------------------------

class TGaeb90Device::Writer {
 public:
  explicit Writer(TGaeb90Device& dev);
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void WriteBQItem(TBQItem& item, bool begin);
  void WriteBidItem(TBQItem& item, bool begin);
  void Write(const QString& record) { lines_->Write(record); }
  void Write(const Gaeb90RecordBuilder& record) { lines_->Write(record); }

 private:
  // ---- Values: the bidder's bid data in bidder mode, else the calculation view ----
  struct Values {
    std::optional<Extended> up, tp, quantity, discount, total_cleared, total_discounted, gross;
    TDiscountKind discount_kind = dkPercent;
    TDecs discount_decs;  // the places `discount` is shown with
    bool tp_able = false;
  };
  // The bidder's bid data of the item in bidder mode, else nullptr; looked up once per item.
  TBQBiddData* BiddOf(TBQItem& item) {
    if (!bidder_mode_) return nullptr;
    if (&item != bidd_item_) {
      bidd_item_ = &item;
      bidd_ = dev_.GetItemBiddData(item);
    }
    return bidd_;
  }
  // The item's values: the bid's in bidder mode, else the view of the device's kind.
  ItemValues ValuesFor(TBQItem& item);
  // Totals only with `totals`: they are computed on read, over the item's subtree.
  Values ValuesOf(TBQItem& item, bool totals);

  // ---- Opening and closing ----
  void Begin(TBQItem& root);
  void Finish();

  // ---- Fields ----
  // A number into its field. A value that does not fit (too wide, or negative in an unsigned field)
  // is a critical message naming the field and the whole value; the field stays blank, since a cut
  // number reads back as another value and a longer one shifts every later column.
  void FitValue(Gaeb90RecordBuilder& rec, TBQItem* item, F field, std::optional<Extended> value, const QString& name);
  // A text field: padded with blanks; a text longer than a field of fixed width is cut to it and the
  // cut named (non-critical, with `item` where it belongs to one), as DA XML names every field it
  // cuts. A field that runs on over the columns after it cuts nothing.
  void FitText(Gaeb90RecordBuilder& rec, F field, const QString& text, TBQItem* item = nullptr);
  // Codes that are never cut (numbering, standard-text number, mask): a longer one is a critical
  // message and the field stays blank.
  void FitCode(Gaeb90RecordBuilder& rec, TBQItem* item, F field, const QString& code, const QString& name);
  void FitInteger(Gaeb90RecordBuilder& rec, TBQItem* item, F field, std::optional<int64_t> value, const QString& name);
  // `shown`: the value as the user reads it, quoted for a negative value instead of the field's digits.
  void Report(TBQItem* item, const Gaeb90FieldFault& fault, const QString& name, const QString& shown = QString());

  // ---- Texts of an item ----
  void BuildTexts(TBQItem& item);
  void BuildParamTexts(TBQItem& item, TTextParams& params);
  void BuildPlainTexts(TBQItem& item);
  void AddLongTextRecords(const QStringList& records);
  void AddBidNoteLines(TBQItem& item);
  void WriteTexts();
  // The long text of the BQ or a section, when long texts are written: records 20 and the text lines.
  void WriteStructTexts(TBQItem& item);
  // The plain text of the item's long text.
  QString PlainText(TBQItem& item);
  // The lines of a text item: its plain text, the caption in front unless the first line repeats it.
  QStringList TextItemLines(TBQItem& item, const QString& caption);
  bool IsHVABNarrowed(TBQItem& item) { return dev_.FHVAB_StB && !item.GetIsLibPos(TBQItem::lkSTLB); }

  // ---- Records ----
  void WriteHeader(TBQItem& root);
  void WritePreRemarks(TBQItem& root);
  void WriteTextHeader(int type, TBQItem& item);
  void WriteSectionStart(TBQItem& item);
  void WriteSectionCaption(TBQItem& item);
  void WritePosition(TBQItem& item);
  void WritePrices(TBQItem& item, int type);
  void WriteSubDescr(TBQItem& item, bool with_quantity);
  void WriteCostGroups(TBQItem& item);
  void WriteReference(TBQItem& item);
  void WriteTimeAndUPs(TBQItem& item);
  void WriteDBDLines(TBQItem& item);
  void WriteSectionEnd(TBQItem& item);
  void WriteSectionTotal(TBQItem& item);
  void WritePerformDescr(TBQItem& item);
  void WriteEnd(TBQItem& root);
  struct DiscountFields {
    F factor;
    std::optional<F> absolute;
    std::optional<F> lump_sum;
  };
  void GetDiscountFields(Gaeb90RecordBuilder& rec, TBQItem& item, const Values& values, const DiscountFields& fields);
  // The "A" and "B" markers, the standard-text kind and number of the current item's texts.
  void PutStLFields(Gaeb90RecordBuilder& rec, TBQItem& item, F a_marker, F b_marker, F kind, F number);
  void PutOZ(Gaeb90RecordBuilder& rec, TBQItem& item, F field);

  TGaeb90Device& dev_;
  const bool bid_;          // phase 84
  const bool bidder_mode_;  // values from the bidder's bid data
  const TBQItem::TCalcKind calc_kind_;
  MemoryStream memory_;  // the records of the run, handed to the target at the end
  std::unique_ptr<gaeb::internal::Gaeb90LineWriter> lines_;
  TBQItem* root_ = nullptr;
  TBQItem* bidd_item_ = nullptr;  // the item whose bid data bidd_ is
  TBQBiddData* bidd_ = nullptr;
  int up_names_ = 0;  // the BQ's unit-price component names; a position is split only with two or more

  // The current item's texts, built before its records and written after them.
  QStringList FTextList;
  int32_t FTextCount = 0;
  int32_t FMaxKNr = 0;
  bool FAusschreiberErg = false;
  bool FBieterErg = false;
  std::unique_ptr<TTextParams> params_;  // the current item's text parameters, when it has some
  bool FWriteAB84 = false;
};

void TGaeb90Device::WriterDeleter::operator()(Writer* writer) const { delete writer; }

TGaeb90Device::Writer::Writer(TGaeb90Device& dev)
    : dev_(dev), bid_(dev.DPKind() == gkD84), bidder_mode_(dev.IsWriteBidderData()), calc_kind_(dev.CalcKind()) {}

// ---- Device entry points ------------------------------------------------------------------------------

void TGaeb90Device::WriteItem(TBQItem& item, bool begin) {
  if (!DoItemShallWrite(item)) return;
  const bool bid = DPKind() == gkD84;
  if (!bid && !IsBQPhase(DPKind())) return;
  if (begin && item.IsBQ()) {
    // A walk that ended in an exception left its writer behind; it never reached the target.
    if (FWriter) {
      FTextFiler->Close();
      FTextFiler->SetStream(nullptr);
      FWriter.reset();
    }
    FWriter.reset(new Writer(*this));
  }
  if (!FWriter) return;  // an item outside a walk from the BQ root
  {
    // Texts whose control characters the records had to blank are named with their item; the
    // root's first visit writes the file's head, named without item. (The root's last visit
    // writes only sums and counts, after which the run has reported.)
    foundation::FixedTextLog fixed;
    if (bid)
      FWriter->WriteBidItem(item, begin);
    else
      FWriter->WriteBQItem(item, begin);
    ReportFixedTexts(fixed, item.IsBQ() && begin ? nullptr : &item);
  }
  if (!begin && item.IsBQ()) FWriter.reset();
}

void TGaeb90Device::WriteRecord(const QString& record) {
  if (FWriter) FWriter->Write(record);
}

QString TGaeb90Device::BidNameOf(TBidName which, THeadedProjObj& header, TBQItem& bq) {
  switch (which) {
    case TBidName::kProjectNo:
      return {};
    case TBidName::kProjectCap:
      return RightTrimmed(header.ProjInfo().Cap());
    case TBidName::kBQNo: {
      // What a reader takes as the BQ's number: the award number, else the DV number.
      const QString award = header.AG().VergNr().left(gaeb::internal::Gaeb90Spec(F::kR00ClientAwardNo).width);
      if (!award.trimmed().isEmpty()) return award;
      return header.AG().DVNr().left(gaeb::internal::Gaeb90Spec(F::kR00ClientDvNo).width);
    }
    case TBidName::kBQCap:
      return bq.FCap().AsString();
  }
  return {};
}

int TGaeb90Device::BidNameLength(TBidName which) const {
  switch (which) {
    case TBidName::kProjectCap:
      return gaeb::internal::Gaeb90Spec(F::kR02ProjectName).width;
    case TBidName::kBQCap:
      return gaeb::internal::Gaeb90Spec(F::kR01Caption).width;
    case TBidName::kProjectNo:
    case TBidName::kBQNo:  // cut by BidNameOf, each of its fields to its own width
      return 0;
  }
  return 0;
}

QString TGaeb90Device::CarriedFileText(const QString& text) const { return gaeb::internal::Gaeb90CarriedText(text); }

// ---- Opening and closing ------------------------------------------------------------------------------

void TGaeb90Device::Writer::Begin(TBQItem& root) {
  root_ = &root;
  if (TBQOptBQData* data = root.BQData()) up_names_ = data->UPNames()->UPCount();
  dev_.MaxProgress = root.TotalCount() + 1;
  dev_.ClearErrors();
  dev_.VerifyBQ(root);  // raises on a critical finding: nothing is opened then
  dev_.CheckBidValues(root);
  dev_.FSatzNr = 0;
  dev_.Progress = 0;
  if (dev_.WriteTest) {
    lines_ = std::make_unique<gaeb::internal::Gaeb90LineWriter>(nullptr);
  } else {
    TTextFiler& filer = *dev_.FTextFiler;
    filer.Close();
    filer.SetReadOnly(false);
    filer.SetStream(&memory_);
    filer.Open();
    lines_ = std::make_unique<gaeb::internal::Gaeb90LineWriter>(&filer);
  }
  dev_.DoProgress(paOpen);
}

void TGaeb90Device::Writer::Finish() {
  dev_.FSatzNr = static_cast<int32_t>(std::min<int64_t>(lines_->Count(), INT32_MAX));
  TItemErrors& errors = dev_.Errors();
  const bool valid = errors.CriticalCount() == 0;
  if (!dev_.WriteTest) {
    TTextFiler& filer = *dev_.FTextFiler;
    filer.Close();
    filer.SetStream(nullptr);
    filer.SetReadOnly(true);
    if (valid) {
      if (Stream* target = dev_.GetStream())
        target->WriteBytes(memory_.Bytes());
      else
        SaveBytesToFile(dev_.GetFileName(), memory_.Bytes());
    }
  }
  dev_.DoProgress(paClose);
  if (errors.FullCount() == 0) return;
  if (!bid_) {
    errors.InsertErrorComment(LangGAEB::sCOMMENT_ERRORS_OCCURED() + QStringLiteral("\n\n"), 0);
    errors.AddComment(QString());
    errors.AddComment(QString());
    // A file with a critical message is not written: the verdict says so instead.
    if (valid)
      errors.AddComment(LangGAEB::sCOMMENT_FILE_WAS_WRITTEN());
    else
      errors.AddCriticalError(LangGAEB::sERROR_FILE_INVALID());
  } else if (valid && !dev_.WriteTest) {
    // A bid gets no frame, but its messages begin by saying that the file was written, as the other
    // formats' do: a list of findings alone reads as a save that failed.
    errors.InsertErrorComment(LangGAEB::sCOMMENT_FILE_WAS_WRITTEN(), 0);
  }
  dev_.DoVerifyError();
}

// ---- Fields -------------------------------------------------------------------------------------------

void TGaeb90Device::Writer::Report(TBQItem* item, const Gaeb90FieldFault& fault, const QString& name,
                                   const QString& shown) {
  if (fault.fault == Gaeb90Fault::kNegative)
    dev_.Errors().AddCriticalError(item, LangGAEB::sERROR_VALUE_NEGATIVE_2ss(),
                                   {name, foundation::QuotedText(shown.isEmpty() ? fault.text : shown)});
  else
    dev_.Errors().AddCriticalError(item, LangGAEB::sERROR_VALUE_TO_BIG_3sds(),
                                   {name, int64_t{fault.width}, foundation::QuotedText(fault.text)});
}

void TGaeb90Device::Writer::FitValue(Gaeb90RecordBuilder& rec, TBQItem* item, F field, std::optional<Extended> value,
                                     const QString& name) {
  if (const auto fault = rec.SetNumber(field, value)) {
    // A negative amount is named as the user reads it ("-565,63"), not by the field's digits.
    const QString shown = fault->fault == Gaeb90Fault::kNegative && value
                              ? TDecs(uint8_t(gaeb::internal::Gaeb90Spec(field).decimals)).Fmt(*value, true)
                              : QString();
    Report(item, *fault, name, shown);
  }
}

void TGaeb90Device::Writer::FitText(Gaeb90RecordBuilder& rec, F field, const QString& text, TBQItem* item) {
  const gaeb::internal::Gaeb90FieldSpec& spec = gaeb::internal::Gaeb90Spec(field);
  if (spec.form != gaeb::internal::Gaeb90Form::kTextWhole && RightTrimmed(text).size() > spec.width) {
    dev_.Errors().AddError(item, LangGAEB::sERROR_VALUE_TO_BIG_3sds(),
                           {foundation::QuotedText(text), int64_t{spec.width}, FieldCaption(field)});
  }
  rec.SetText(field, text);
}

void TGaeb90Device::Writer::FitCode(Gaeb90RecordBuilder& rec, TBQItem* item, F field, const QString& code,
                                    const QString& name) {
  if (const auto fault = rec.SetCode(field, code)) Report(item, *fault, name);
}

void TGaeb90Device::Writer::FitInteger(Gaeb90RecordBuilder& rec, TBQItem* item, F field, std::optional<int64_t> value,
                                       const QString& name) {
  if (const auto fault = rec.SetInteger(field, value)) Report(item, *fault, name);
}

void TGaeb90Device::Writer::PutOZ(Gaeb90RecordBuilder& rec, TBQItem& item, F field) {
  // The field keeps its leading blanks: a tender numbered with blanks (" 1 2  10 ") gets its bid with
  // the same numbers, not shifted to the left.
  FitCode(rec, &item, field, dev_.GetItemOZ(&item), item.FNo().AsString());
}

// ---- Values -------------------------------------------------------------------------------------------

ItemValues TGaeb90Device::Writer::ValuesFor(TBQItem& item) {
  return ItemValues(item, bidder_mode_ ? BiddOf(item) : nullptr, bidder_mode_ ? nullptr : item.GetCalcData(calc_kind_),
                    calc_kind_);
}

TGaeb90Device::Writer::Values TGaeb90Device::Writer::ValuesOf(TBQItem& item, bool totals) {
  const ItemValues values = ValuesFor(item);
  Values v;
  if (!values.HasData()) return v;
  v.up = AmountOf(values.UP());
  v.tp = AmountOf(values.TP());
  v.quantity = values.Quantity();
  v.discount = values.Discount();
  v.discount_kind = values.DiscountKind();
  if (totals) {
    v.total_cleared = AmountOf(values.TotalSumCleared());
    v.total_discounted = AmountOf(values.TotalSumDiscounted());
    // The gross by the rules of every view: net + VAT at the rate that applies, each on the places of
    // total prices.
    const TDouble rate = dev_.VATRate(item);
    v.gross = AmountOf(values.GrossOf(values.TotalSumDiscounted(), rate.IsNull() ? 0 : rate.Value()));
  }
  v.tp_able = values.IsTPAble();
  v.discount_decs = values.DiscountDecs();
  if (v.discount) v.discount = v.discount_decs.Round(*v.discount);
  // Only markup rates and free quantities are written from here; the others only test for a value.
  if (v.quantity && (item.IsMarkupPos() || item.IsFreeQuantity()))
    v.quantity = values.QuantityDecs().Round(*v.quantity);
  return v;
}

// ---- Texts --------------------------------------------------------------------------------------------

QString TGaeb90Device::Writer::PlainText(TBQItem& item) {
  const QByteArray text = item.FText().AsAnsiString();
  if (text.isEmpty()) return {};
  return AnsiStrToStr(dev_.RTFToPlainA(text));
}

QStringList TGaeb90Device::Writer::TextItemLines(TBQItem& item, const QString& caption) {
  QStringList lines = PlainText(item).split(kCRLF);
  while (!lines.isEmpty() && RightTrimmed(lines.last()).isEmpty()) lines.removeLast();
  const QString cap = caption.trimmed();
  if (lines.isEmpty()) {
    if (!cap.isEmpty()) lines << caption;
  } else if (!cap.isEmpty() && cap.compare(lines.first().trimmed(), Qt::CaseInsensitive) != 0) {
    lines.prepend(caption);
  }
  return lines;
}

void TGaeb90Device::Writer::BuildTexts(TBQItem& item) {
  FTextList.clear();
  FTextCount = 0;
  FMaxKNr = 0;
  FAusschreiberErg = false;
  FBieterErg = false;
  params_ = item.CreateTextParams();
  if (params_)
    BuildParamTexts(item, *params_);
  else if (!bid_)
    BuildPlainTexts(item);
  if (bid_ && bidder_mode_ && (item.IsQuantityAble() || item.IsMarkupPos())) AddBidNoteLines(item);
}

void TGaeb90Device::Writer::AddLongTextRecords(const QStringList& records) {
  for (const QString& record : records) {
    ++FTextCount;
    FTextList << record;
    if (record.size() <= 4) continue;
    const QChar role = record.at(4);
    if (role != u'A' && role != u'B') continue;
    if (role == u'A') FAusschreiberErg = true;
    if (role == u'B') FBieterErg = true;
    bool ok = false;
    const int knr = record.mid(2, 2).trimmed().toInt(&ok);
    if (ok) FMaxKNr = std::max(FMaxKNr, knr);
  }
}

void TGaeb90Device::Writer::BuildParamTexts(TBQItem& item, TTextParams& params) {
  if (auto* dbd = dynamic_cast<TDBDParams*>(&params)) dbd->SetMarkGAEB90Vars(dev_.MarkDBDVars);
  if (!params.Fetched()) {
    dev_.DoMessage(LangGAEB::sMSG_SEARCH_STL_POS_1s({params.LibNo()}));
    if (!params.Fetch()) dev_.Errors().AddError(&item, params.LastFetchError());
    dev_.DoMessage(QString());
  }
  const TItemKind kind = item.Kind();
  if (kind == ikPosition || kind == ikMarkup || kind == ikPerformMain || kind == ikPerformText) {
    const bool stl = dynamic_cast<TStLParams*>(&params) != nullptr;
    const int width = dev_.FHVAB_StB && !stl ? 35 : 70;
    FTextList = AnsiRecords(params.BuildGAEB90Text(item.CapFull(), true, bid_, width));
  }
  QString plain = PlainText(item);
  QStringList long_records;
  if (bid_) {
    std::unique_ptr<TTextParams> copy = params.Clone();
    if (copy) {
      if (bidder_mode_) {
        if (TBQBiddData* bidd = BiddOf(item)) {
          if (std::unique_ptr<TTextParams> entries = bidd->CreateParams()) TakeBidEntries(*copy, entries.get());
        }
        copy->SetReplaceEmptys(true);
        copy->MarkBidders();
        PutInAdditions(plain, *copy);
      } else {
        copy->MarkBidders();
      }
      long_records = AnsiRecords(copy->BuildGAEB90Text(plain, false, true, 0));
    }
  } else {
    long_records = AnsiRecords(params.BuildGAEB90Text(plain, false, false, 0));
  }
  if (const int cut = params.LastVariablesCutted(); cut > 0)
    dev_.Errors().AddError(&item, LangGAEB::sERROR_VAR_CUTTED_1d(), {int64_t{cut}});
  AddLongTextRecords(long_records);
  if (const QString invalid = params.GetInvalidGAEB90Nrs(bid_); !invalid.isEmpty())
    dev_.Errors().AddError(&item, LangGAEB::sERROR_INVALID_VAR_NRS_1s(), {invalid});
}

void TGaeb90Device::Writer::BuildPlainTexts(TBQItem& item) {
  const TItemKind kind = item.Kind();
  const bool narrowed = IsHVABNarrowed(item);
  if (kind == ikPosition || kind == ikMarkup || kind == ikPerformMain || kind == ikPerformText) {
    const QStringList lines = Wrap(item.CapFull(), narrowed ? 35 : 70);
    const int limit = narrowed ? 5 : 9;
    if (lines.size() > limit)
      dev_.Errors().AddError(&item, LangGAEB::sERROR_TO_MUCH_LINES_SHORT_TEXT_2dd(),
                             {int64_t{lines.size()}, int64_t{limit}});
    for (const QString& line : lines) FTextList << QStringLiteral("25") + line;
  }
  if (!dev_.WriteLongText) return;
  QString text;
  if (item.IsTextItem() || kind == ikPreRemark) {
    text = TextItemLines(item, item.CapFull()).join(kCRLF);
  } else {
    text = PlainText(item);
  }
  const QStringList lines = Wrap(text, 55);
  int limit = 999;
  if (narrowed) limit = item.IsTextItem() || item.IsBQorStruct() ? 5 : 94;
  if (lines.size() > limit)
    dev_.Errors().AddError(&item, LangGAEB::sERROR_TO_MUCH_LINES_LONG_TEXT_2dd(),
                           {int64_t{lines.size()}, int64_t{limit}});
  for (const QString& line : lines) {
    FTextList << QStringLiteral("26   ") + line;
    ++FTextCount;
  }
}

void TGaeb90Device::Writer::AddBidNoteLines(TBQItem& item) {
  TBQBiddData* bidd = BiddOf(item);
  if (!bidd) return;
  const QString stored = bidd->FNotice().AsString();
  if (stored.isEmpty()) return;
  QString note = RightTrimmed(dev_.RTFToPlain(stored));
  if (note.isEmpty()) return;
  // Blanked here rather than in its records, so that the note is named whole: tabs and DEL too,
  // which no record carries.
  bool fixed = foundation::FixFileText(note);
  for (QChar& c : note) {
    if (c == u'\t' || c == u'\x7F') {
      c = u' ';
      fixed = true;
    }
  }
  if (fixed) foundation::FixedTextLog::Note(note);
  const int knr = FMaxKNr < kFirstNoteKNr ? kFirstNoteKNr : FMaxKNr + 1;
  if (knr > kLastKNr) {
    dev_.Errors().AddError(&item, LangGAEB::sERROR_NOTE_NO_FREE_KNR());
    return;
  }
  // The note travels between apostrophes, so its own apostrophes become quotes: the read-back
  // removes apostrophes and cannot tell them apart. That loss is part of the format.
  const QStringList lines = Wrap(QuoteStLText(ApostrophesToQuotes(note)), 55);
  const QString lead = QStringLiteral("26") + QString::number(knr) + u'B';
  for (const QString& line : lines) {
    FTextList << lead + line;
    ++FTextCount;
  }
}

void TGaeb90Device::Writer::WriteStructTexts(TBQItem& item) {
  if (!dev_.WriteLongText || PlainText(item).trimmed().isEmpty()) return;
  BuildTexts(item);
  if (FTextList.isEmpty()) return;
  WriteTextHeader(20, item);
  WriteTexts();
  if (FBieterErg) dev_.Errors().AddError(&item, LangGAEB::sERROR_BIDDER_VAR_NOT_ALLOWED());
}

void TGaeb90Device::Writer::WriteTexts() {
  for (const QString& record : FTextList) Write(record);
  FTextList.clear();
}

// ---- Header and pre-remarks ---------------------------------------------------------------------------

void TGaeb90Device::Writer::WriteHeader(TBQItem& root) {
  TGaeb90Device& d = dev_;
  const TGAEBKind phase = d.DPKind();
  {
    Gaeb90RecordBuilder rec(0);
    FitText(rec, F::kR00Phase, d.DPhase());
    rec.SetChar(F::kR00TextKind, d.WriteLongText ? u'L' : u'K');
    FitText(rec, F::kR00ClientAwardNo, d.AG().VergNr());
    FitText(rec, F::kR00ClientDvNo, d.AG().DVNr());
    FitText(rec, F::kR00BidderNo, d.AN().BidderNo());
    FitText(rec, F::kR00BidderAwardNo, d.AN().VergNr());
    FitText(rec, F::kR00BidderDvNo, d.AN().DVNr());
    FitCode(rec, nullptr, F::kR00Mask, d.OzMaske(), QStringLiteral("OZ"));
    FitText(rec, F::kR00Version, QStringLiteral("90"));
    if (root.FNo().AsString().trimmed().isEmpty() && !(bid_ && d.IsBidderPrg()))
      d.Errors().AddError(&root, LangGAEB::sERROR_LV_No_Number());
    Write(rec);
  }
  {
    Gaeb90RecordBuilder rec(1);
    FitText(rec, F::kR01Caption, d.BidNameOf(TBidName::kBQCap, d, root), &root);
    TLVInfo& lv = d.LVInfo();
    if (!lv.CreateDate().IsNull()) rec.SetDate(F::kR01CreateDate, lv.CreateDate().Value());
    if (phase >= gkD81 && phase <= gkD83) {
      if (!lv.Submission().IsNull()) {
        const TDateTime submission = lv.Submission().Value();
        rec.SetDate(F::kR01SubmissionDate, submission);
        if (TimeOf(submission) != 0) rec.SetTime(F::kR01SubmissionTime, submission);
      }
      if (!lv.EvalEnd().IsNull()) rec.SetDate(F::kR01AwardPeriodEnd, lv.EvalEnd().Value());
    }
    if (d.WritePrices && phase != gkD81) rec.SetChar(F::kR01Prices, u'X');
    Write(rec);
  }
  {
    Gaeb90RecordBuilder rec(2);
    const QString name = d.BidNameOf(TBidName::kProjectCap, d, root);
    const int limit = d.FHVAB_StB ? 40 : 60;
    // Written whole: a name is never cut, and up to 72 characters still fit the data columns.
    if (name.size() > limit)
      d.Errors().AddError(LangGAEB::sERROR_PROJECTNAME_TO_LONG_1dd(), {int64_t{name.size()}, int64_t{limit}});
    FitText(rec, F::kR02ProjectName, name);
    Write(rec);
  }
  {
    Gaeb90RecordBuilder rec(3);
    FitText(rec, F::kR03ClientName, d.AG().Name1());
    Write(rec);
  }
  if (phase == gkD84 || phase == gkD85 || phase == gkD86) {
    Gaeb90RecordBuilder rec(4);
    FitText(rec, F::kR04BidderName, d.AN().Name1());
    Write(rec);
  }
  if (IsPriced83To86(phase)) {
    TBQOptBQData* data = root.BQData();
    const QStringList names = data ? data->UPNames()->UPNames() : QStringList();
    if (names.size() >= 2) {
      Gaeb90RecordBuilder rec(6);
      const int count = std::min<int>(kMaxUPNames, names.size());
      FitInteger(rec, nullptr, F::kR06Count, count, QStringLiteral("EP"));
      const F fields[] = {F::kR06Name1, F::kR06Name2, F::kR06Name3, F::kR06Name4};
      for (int i = 0; i < count; ++i) {
        const QString& name = names.at(i);
        if (name.size() > 14)
          d.Errors().AddError(LangGAEB::sERROR_UP_PART_TO_LONG_3sdd(), {name, int64_t{name.size()}, int64_t{14}});
        FitText(rec, fields[i], name.left(14));  // named above
      }
      Write(rec);
    }
  }
  const QString cur = d.ProjInfo().Cur();
  const QString label = d.ProjInfo().CurLbl();
  if (phase == gkD83 && !d.WritePrices && cur.isEmpty() && label.isEmpty()) return;
  if (cur.isEmpty() || label.isEmpty()) d.Errors().AddError(LangGAEB::sERROR_Currency_Incomplete_2ss(), {cur, label});
  Gaeb90RecordBuilder rec(8);
  FitText(rec, F::kR08CurrencyShort, cur);
  FitText(rec, F::kR08CurrencyLabel, label);
  Write(rec);
}

void TGaeb90Device::Writer::WritePreRemarks(TBQItem& root) {
  bool any = false;
  for (TBQItem* item = root.FirstChild(); item && item->Kind() == ikPreRemark; item = item->NextSibling()) {
    if (!dev_.DoItemShallWrite(*item)) continue;
    const QString caption = JoinCRLF(item->FCap().AsString(), item->FCapEx().AsString());
    const QStringList lines = Wrap(TextItemLines(*item, caption).join(kCRLF), 72);
    if (lines.isEmpty()) continue;
    Write(gaeb::internal::Gaeb90TypeText(gaeb::internal::kGaeb90T0));
    for (const QString& line : lines) {
      Gaeb90RecordBuilder rec(gaeb::internal::kGaeb90T1);
      FitText(rec, F::kT1Text, line);
      Write(rec);
    }
    any = true;
  }
  if (any) Write(gaeb::internal::Gaeb90TypeText(gaeb::internal::kGaeb90T9));
}

// ---- Records of the items -----------------------------------------------------------------------------

void TGaeb90Device::Writer::PutStLFields(Gaeb90RecordBuilder& rec, TBQItem& item, F a_marker, F b_marker, F kind,
                                         F number) {
  rec.SetChar(a_marker, FAusschreiberErg ? u'X' : QChar());
  rec.SetChar(b_marker, FBieterErg ? u'X' : QChar());
  QChar kind_char;
  if (auto* stl = dynamic_cast<TStLParams*>(params_.get()); stl && !stl->LibNo().isEmpty()) {
    if (stl->Typ() == stSTLB || stl->Typ() == stSTLBZ) kind_char = u'1';
    if (stl->Typ() == stSTLK || stl->Typ() == stRLK) kind_char = u'2';
  }
  rec.SetChar(kind, kind_char);
  FitCode(rec, &item, number, dev_.GetStLNo(params_.get()).trimmed(), QStringLiteral("StLB"));
}

void TGaeb90Device::Writer::WriteTextHeader(int type, TBQItem& item) {
  Gaeb90RecordBuilder rec(type);
  PutStLFields(rec, item, F::kR20AMarker, F::kR20BMarker, F::kR20StLKind, F::kR20StLNo);
  Write(rec);
}

void TGaeb90Device::Writer::WriteSectionStart(TBQItem& item) {
  Gaeb90RecordBuilder rec(11);
  PutOZ(rec, item, F::kR11OZ);
  const TItemPriceKinds kinds = item.GetPriceKinds(calc_kind_);
  const QString base = QString::number(item.FBaseNo().AsInteger()).left(3);
  if (kinds.Contains(ipkAlternate)) {
    rec.SetChar(F::kR11PriceKind, u'A');
    FitText(rec, F::kR11BaseNo, base);
    FitText(rec, F::kR11AlterNo, QString::number(item.FAlterNo().AsInteger()).left(1));
  } else if (kinds.Contains(ipkBase)) {
    rec.SetChar(F::kR11PriceKind, u'G');
    FitText(rec, F::kR11BaseNo, base);
  } else {
    rec.SetChar(F::kR11PriceKind, u'N');
  }
  FitText(rec, F::kR11LevelLabel, item.FKindStr().AsString().left(14));
  Write(rec);
}

void TGaeb90Device::Writer::WriteSectionCaption(TBQItem& item) {
  const QString caption = JoinCRLF(item.FCap().AsString(), item.FCapEx().AsString());
  const QStringList lines = Wrap(caption, dev_.FHVAB_StB ? 35 : 40);
  const int limit = dev_.FHVAB_StB ? 3 : 9;
  if (lines.size() > limit)
    dev_.Errors().AddError(&item, LangGAEB::sERROR_STRUKT_TO_MUCH_LINES_2dd(), {int64_t{lines.size()}, int64_t{limit}});
  if (lines.isEmpty()) {
    Write(QStringLiteral("12"));
    return;
  }
  for (const QString& line : lines) {
    Gaeb90RecordBuilder rec(12);
    FitText(rec, F::kR12CaptionLine, line, &item);
    Write(rec);
  }
}

void TGaeb90Device::Writer::WritePosition(TBQItem& item) {
  Gaeb90RecordBuilder rec(21);
  PutOZ(rec, item, F::kR21OZ);
  const TItemPriceKinds kinds = item.GetPriceKinds(calc_kind_);
  const bool markup = item.IsMarkupPos();
  const TGAEBKind phase = dev_.DPKind();
  // 1. Base or alternative with their numbers.
  if (kinds.Contains(ipkBase) || kinds.Contains(ipkAlternate)) {
    rec.SetChar(F::kR21PriceKind, kinds.Contains(ipkBase) ? u'G' : u'A');
    FitText(rec, F::kR21BaseNo, QString::number(item.FBaseNo().AsInteger()).left(3));
    if (kinds.Contains(ipkAlternate))
      FitText(rec, F::kR21AlterNo, QString::number(item.FAlterNo().AsInteger()).left(1));
  } else {
    rec.SetChar(F::kR21PriceKind, u'N');
  }
  // 2. Provisional kinds; phase 86 swaps them for an item whose kind the client toggled.
  QChar provis = u'N';
  if (kinds.Contains(ipkProvisTP))
    provis = u'M';
  else if (kinds.Contains(ipkProvisNoTP) || kinds.Contains(ipkPriceRequest))
    provis = u'E';
  if (phase == gkD86 && kinds.Contains(ipkToggleProvis)) {
    if (dev_.AdjustProvis) {
      if (provis == u'M')
        provis = u'E';
      else if (provis == u'E')
        provis = u'M';
    } else {
      dev_.CheckPriceKindAllowed(item);
    }
  }
  rec.SetChar(F::kR21Provisional, provis);
  // 3. Markers of the item.
  rec.SetChar(F::kR21SumDescr, item.IsSumDescr() ? u'L' : u'N');
  if (IsPriced83To86(phase) && up_names_ >= 2 && item.IsUPSplitt()) rec.SetChar(F::kR21UPSplit, u'X');
  if (markup)
    rec.SetChar(F::kR21Markup, u'Z');
  else if (item.GetIsFlagSet(TBQItem::ifMarkuped))
    rec.SetChar(F::kR21Markup, u'E');
  if (!markup && item.GetIsOptSet(TBQItem::ioFreeQuantity)) rec.SetChar(F::kR21FreeQuantity, u'X');
  if (item.GetIsRemoved(calc_kind_)) rec.SetChar(F::kR21Removed, u'R');
  // 4. Unit.
  QString unit;
  if (!markup) {
    unit = MapUnit(item.FUPUnit().AsString());
    FitText(rec, F::kR21Unit, unit, &item);
    if (dev_.FHVAB_StB && !item.IsLibValidSTLB()) {
      const bool allowed = std::any_of(std::begin(kHVABUnits), std::end(kHVABUnits), [&](const char16_t* u) {
        const QString entry = QString::fromUtf16(u);
        return unit == entry || unit == entry.toUpper();
      });
      if (!allowed) {
        QStringList list;
        for (const char16_t* u : kHVABUnits) list << QString::fromUtf16(u);
        dev_.Errors().AddError(&item, LangGAEB::sERROR_HVABSTB_INVALID_UNIT_2ss(),
                               {item.FUPUnit().AsString(), list.join(u',')});
      }
    }
  }
  // 5. Quantity.
  if (!markup && !IsNoQuantityUnit(unit) && !item.GetIsOptSet(TBQItem::ioFreeQuantity)) {
    TBQCalcData* calc = item.GetCalcData(calc_kind_);
    if (calc && !calc->FQuantity().IsNull())
      FitValue(rec, &item, F::kR21Quantity, static_cast<Extended>(dev_.RoundedQuantity(item)),
               LangGAEB::sVAL_QUANTITY());
  }
  // 6. Addendum number.
  const int32_t add_no = item.FAddNo().AsInteger();
  if (add_no > 999)
    dev_.Errors().AddError(&item, LangGAEB::sERROR_CONR_BIGGER_999());
  else if (add_no > 0)
    FitInteger(rec, &item, F::kR21AddNo, add_no, QStringLiteral("Nachtrag"));
  // 7. Reference.
  QChar ref;
  if (item.IsRefPos())
    ref = item.RefPerformDescr() ? u'A' : u'B';
  else if (item.RefPosition())
    ref = u'W';
  else if (item.RefPerformDescr())
    ref = u'A';
  rec.SetChar(F::kR21Reference, ref);
  // 8. Markers and standard text.
  PutStLFields(rec, item, F::kR21AMarker, F::kR21BMarker, F::kR21StLKind, F::kR21StLNo);
  Write(rec);
}

void TGaeb90Device::Writer::WritePrices(TBQItem& item, int type) {
  Gaeb90RecordBuilder rec(type);
  PutOZ(rec, item, F::kR23OZ);
  const Values v = ValuesOf(item, false);
  const bool markup = item.IsMarkupPos();
  const bool lump_sum = item.IsLumpSumItem();
  auto markup_fields = [&] {
    FitValue(rec, &item, F::kR23MarkupPercent, v.quantity, LangGAEB::sVAL_MARKUP());
    FitValue(rec, &item, F::kR23MarkupAmount, v.up, LangGAEB::sVAL_EP());
  };
  auto unit_price = [&] { FitValue(rec, &item, F::kR23UnitPrice, v.up, LangGAEB::sVAL_EP()); };
  auto lump_sum_price = [&] { FitValue(rec, &item, F::kR23TotalPrice, v.up, LangGAEB::sVAL_GP()); };
  // A lump sum of the bid: the price in the total field as ever, and the unit price in its own field
  // (3 places) too, which a read-back takes first: a unit price of 12,345 comes back whole rather than
  // as the 12,35 of the total field.
  auto bid_lump_sum_price = [&] {
    lump_sum_price();
    unit_price();
  };
  auto priced = [&] {
    const std::optional<Extended> tp = v.up && v.quantity ? v.tp : std::nullopt;
    FitValue(rec, &item, F::kR23TotalPrice, tp, LangGAEB::sVAL_GP());
    unit_price();
  };
  if (type == 22) {
    if (v.tp_able)
      lump_sum ? lump_sum_price() : priced();
    else if (markup)
      markup_fields();
    else
      unit_price();
  } else {
    if (markup)
      markup_fields();
    else if (!v.tp_able)
      unit_price();
    else if (lump_sum)
      bid_ ? bid_lump_sum_price() : lump_sum_price();
    else
      priced();
  }
  if (!markup && item.IsFreeQuantity())
    FitValue(rec, &item, F::kR23FreeQuantity, v.quantity, LangGAEB::sVAL_QUANTITY());
  if (type == 23) GetDiscountFields(rec, item, v, {F::kR23DiscountFactor, std::nullopt, std::nullopt});
  Write(rec);
}

void TGaeb90Device::Writer::GetDiscountFields(Gaeb90RecordBuilder& rec, TBQItem& item, const Values& v,
                                              const DiscountFields& fields) {
  if (!dev_.WritePrices || !item.IsDiscountAble() || !v.discount) return;
  switch (v.discount_kind) {
    case dkPercent:
      // The field holds the factor 1 - percent / 100: it is negative for a discount above 100 %, which
      // CheckBidValues has named as the percentage the user reads, as every writer names it.
      if (const auto fault = rec.SetNumber(fields.factor, gaeb::internal::Gaeb90FactorOfDiscount(*v.discount))) {
        if (fault->fault != Gaeb90Fault::kNegative) Report(&item, *fault, LangGAEB::sVAL_DISCOUNT());
      }
      return;
    case dkAbsolute:
      if (fields.absolute)
        FitValue(rec, &item, *fields.absolute, dev_.DiscountAbsNegativ ? -*v.discount : *v.discount,
                 LangGAEB::sVAL_DISCOUNT());
      return;
    case dkLumpSum:
      if (fields.lump_sum) FitValue(rec, &item, *fields.lump_sum, *v.discount, LangGAEB::sVAL_DISCOUNT());
      return;
  }
}

void TGaeb90Device::Writer::WriteSubDescr(TBQItem& item, bool with_quantity) {
  Gaeb90RecordBuilder rec(24);
  TBQItem* parent = item.ParentItem();
  if (parent && parent->IsQuantityAble() && parent->IsSumDescr()) {
    int index = 1;
    for (TBQItem* sibling = parent->FirstChild(); sibling && sibling != &item; sibling = sibling->NextSibling())
      ++index;
    FitInteger(rec, &item, F::kR24Number, index, QStringLiteral("UB"));
  }
  const QString unit = item.FUPUnit().AsString().trimmed();
  if (with_quantity && !IsNoQuantityUnit(unit)) {
    TBQCalcData* calc = item.GetCalcData(calc_kind_);
    if (calc && !calc->FQuantity().IsNull())
      FitValue(rec, &item, F::kR24Quantity, static_cast<Extended>(dev_.RoundedQuantity(item)),
               LangGAEB::sVAL_QUANTITY());
  }
  FitText(rec, F::kR24Unit, unit, &item);
  PutStLFields(rec, item, F::kR24AMarker, F::kR24BMarker, F::kR24StLKind, F::kR24StLNo);
  Write(rec);
}

void TGaeb90Device::Writer::WriteCostGroups(TBQItem& item) {
  if (!item.IsUPAble()) return;
  TCGList* cgs = dev_.ProjCGs();
  if (!cgs) return;
  TBQCalcData* calc = item.GetCalcData(calc_kind_);
  const bool no_quantity_unit = IsNoQuantityUnit(MapUnit(item.FUPUnit().AsString()));
  const bool has_quantity = calc && !calc->FQuantity().IsNull();
  const double quantity = has_quantity ? dev_.RoundedQuantity(item) : 0;
  const TCGType types[] = {cgtDIN276, cgtLocality, cgtWorkCategory};
  for (const TCGPosGroup& group : dev_.GetCGs(item)) {
    std::optional<Extended> share;
    if (group.PosType != cgtPercent) {
      if (!group.Value.IsNull()) share = group.Value.Value();
    } else if (!has_quantity) {
      if (!group.Value.IsNull()) share = group.Value.Value();
    } else if (!group.Value.IsNull()) {
      const double percent = group.Value.Value();
      if (percent == 100) {
        share = quantity;
      } else if (percent != 0) {
        const TDecs cg_decs =
            dev_.Project() ? dev_.Project()->GetDecs_(TProject::dkCGPercent, QString(), calc_kind_) : TDecs{};
        const TDecs q_decs = calc ? calc->QuantityDecs() : TDecs{};
        share = RoundToDecs(RoundToDecs(percent, cg_decs.Max) * quantity / 100, q_decs.Max);
      }
    }
    std::array<QString, 3> codes;
    std::array<bool, 3> taken{};
    for (const TCGPosEntry& entry : group.PEs) {
      TCG* cg = nullptr;
      for (TCG* c = cgs->FirstChild(); c; c = c->NextSibling())
        if (c->FID().AsLargeInt() == entry.ID) cg = c;
      if (!cg || !dev_.ShouldWriteCG(cg->FID().AsLargeInt())) continue;
      for (size_t t = 0; t < 3; ++t) {
        if (cg->Typ() != types[t] || taken[t]) continue;
        if (dev_.FCGWriteIDs[t].IsNull() || dev_.FCGWriteIDs[t].Value() != cg->FID().AsLargeInt()) continue;
        codes[t] = entry.CG;
        taken[t] = true;
      }
    }
    if (!taken[0] && !taken[1] && !taken[2]) continue;
    Gaeb90RecordBuilder rec(27);
    FitText(rec, F::kR27Din276, codes[0], &item);
    if (!no_quantity_unit) FitValue(rec, &item, F::kR27Share, share, LangGAEB::sVAL_QUANTITY());
    FitText(rec, F::kR27Locality, codes[1], &item);
    FitText(rec, F::kR27WorkCategory, codes[2], &item);
    Write(rec);
  }
}

void TGaeb90Device::Writer::WriteReference(TBQItem& item) {
  if (bid_) return;
  TBQItem* position = item.RefPosition();
  if (position && !item.IsRefPos()) {
    Gaeb90RecordBuilder rec(28);
    PutOZ(rec, *position, F::kR28RefOZ);
    Write(rec);
  } else if (TBQItem* descr = item.RefPerformDescr()) {
    Gaeb90RecordBuilder rec(28);
    FitText(rec, F::kR28PerformDescrNo, descr->FNo().AsString().trimmed().left(4));
    Write(rec);
  }
}

void TGaeb90Device::Writer::WriteTimeAndUPs(TBQItem& item) {
  if (!IsPriced83To86(dev_.DPKind()) || !item.IsUPAble()) return;
  const bool split = up_names_ >= 2 && item.IsUPSplitt();
  const bool time = dev_.GetIsWritePrices() && !item.FUnitTime().IsNull();
  if (!(split && dev_.WritePrices) && !time) return;
  Gaeb90RecordBuilder rec(30);
  if (time)
    FitValue(rec, &item, F::kR30UnitTime, static_cast<Extended>(item.FUnitTime().AsFloat()) / 60,
             LangGAEB::sVAL_TIME());
  if (dev_.WritePrices && split) {
    TBQOptBQData* data = root_->BQData();
    const int count = data ? std::min(kMaxUPNames, data->UPNames()->UPCount()) : 0;
    const F fields[] = {F::kR30Component1, F::kR30Component2, F::kR30Component3, F::kR30Component4};
    const ItemValues values = ValuesFor(item);
    for (int i = 0; i < count; ++i) {
      const auto kind = static_cast<TUPKind>(ukUP1 + i);
      FitValue(rec, &item, fields[i], AmountOf(values.UPPart(kind)),
               LangGAEB::sVAL_EP() + u' ' + data->UPNames()->GetUPName(i));
    }
  }
  Write(rec);
}

void TGaeb90Device::Writer::WriteDBDLines(TBQItem& item) {
  if (!dev_.WriteDBDInfo || bid_) return;
  auto* dbd = dynamic_cast<TDBDParams*>(params_.get());
  if (!dbd) return;
  dbd->AdjustGAEB90Text(PlainText(item), 0);
  for (const QString& line : dbd->GAEBText().split(kCRLF))
    if (!line.trimmed().isEmpty()) Write(line);
}

void TGaeb90Device::Writer::WriteSectionEnd(TBQItem& item) {
  Gaeb90RecordBuilder rec(31);
  PutOZ(rec, item, F::kR31OZ);
  Write(rec);
}

void TGaeb90Device::Writer::WriteSectionTotal(TBQItem& item) {
  Gaeb90RecordBuilder rec(32);
  PutOZ(rec, item, F::kR32OZ);
  const Values v = ValuesOf(item, true);
  FitValue(rec, &item, F::kR32Total, v.total_cleared, LangGAEB::sVAL_SUM());
  GetDiscountFields(rec, item, v, {F::kR32DiscountFactor, F::kR32DiscountAbsolute, F::kR32DiscountLumpSum});
  Write(rec);
}

void TGaeb90Device::Writer::WritePerformDescr(TBQItem& item) {
  Gaeb90RecordBuilder rec(41);
  FitText(rec, F::kR41Number, item.FNo().AsString().trimmed(), &item);
  FitText(rec, F::kR41Caption, item.FCap().AsString(), &item);
  Write(rec);
}

void TGaeb90Device::Writer::WriteEnd(TBQItem& root) {
  Gaeb90RecordBuilder rec(99);
  TLVInfo& lv = dev_.LVInfo();
  const TDouble rate = dev_.VATRate(root);
  const double vat = rate.IsNull() ? 0 : rate.Value();
  if (vat != 0) FitValue(rec, nullptr, F::kR99Vat, vat, LangGAEB::sVAL_MWST());
  if (bid_ && !lv.Skonto().IsNull() && lv.Skonto().Value() != 0) {
    FitValue(rec, nullptr, F::kR99CashDiscount, lv.Skonto().Value(), LangGAEB::sVAL_SKONTO());
    const int32_t days = lv.SkontoDays().IsNull() ? 0 : lv.SkontoDays().Value();
    if (days != 0) FitValue(rec, nullptr, F::kR99CashDiscountDays, days, LangGAEB::sVAL_SKONTO_DAYS());
  }
  if (dev_.WritePrices) {
    const Values v = ValuesOf(root, true);
    // A total or gross below 0 is the bid's, which CheckBidValues names as every writer does.
    for (const auto& [field, value] : {std::pair{F::kR99Total, v.total_cleared}, std::pair{F::kR99Gross, v.gross}}) {
      if (const auto fault = rec.SetNumber(field, value); fault && fault->fault != Gaeb90Fault::kNegative)
        Report(&root, *fault, LangGAEB::sVAL_SUM());
    }
    GetDiscountFields(rec, root, v, {F::kR99DiscountFactor, F::kR99DiscountAbsolute, F::kR99DiscountLumpSum});
  }
  FitInteger(rec, &root, F::kR99ItemCount, root.GetTotalKindCount(TItemKinds{ikPosition, ikMarkup}),
             QStringLiteral("Anzahl"));
  Write(rec);
}

// ---- The two walks ------------------------------------------------------------------------------------

void TGaeb90Device::Writer::WriteBQItem(TBQItem& item, bool begin) {
  const TGAEBKind phase = dev_.DPKind();
  if (!begin) {
    dev_.IncProgress();
    if (item.IsStruct()) {
      WriteSectionEnd(item);
      if (dev_.WritePrices && (phase == gkD85 || phase == gkD86)) WriteSectionTotal(item);
    } else if (item.IsBQ()) {
      WriteEnd(item);
      Finish();
    }
    return;
  }
  switch (item.Kind()) {
    case ikBQ:
      Begin(item);
      WritePreRemarks(item);
      WriteHeader(item);
      WriteStructTexts(item);
      return;
    case ikStruct:
      WriteSectionStart(item);
      WriteSectionCaption(item);
      WriteStructTexts(item);
      return;
    case ikPosition:
    case ikMarkup:
      BuildTexts(item);
      WritePosition(item);
      if (dev_.WritePrices) {
        if (phase == gkD82)
          WritePrices(item, 22);
        else if (phase != gkD81)
          WritePrices(item, 23);
      }
      WriteTimeAndUPs(item);
      if (!item.IsMarkupPos()) WriteCostGroups(item);
      WriteReference(item);
      WriteDBDLines(item);
      if (dev_.WriteLongText && FTextCount < 1) dev_.Errors().AddError(&item, LangGAEB::sERROR_NO_LONGTEXT());
      WriteTexts();
      return;
    case ikSubDescr:
      BuildTexts(item);
      WriteSubDescr(item, true);
      if (dev_.WriteLongText && FTextCount < 1) dev_.Errors().AddError(&item, LangGAEB::sERROR_NO_LONGTEXT());
      WriteTexts();
      return;
    case ikPerformMain:
      WritePerformDescr(item);
      return;
    case ikPerformText:
      BuildTexts(item);
      WriteTextHeader(42, item);
      WriteTexts();
      return;
    case ikPreRemark:
    case ikRemark:
    case ikSumRemark:
      if (item.IsBQPreRemark() || !dev_.WriteLongText) return;
      BuildTexts(item);
      if (FTextList.isEmpty()) {
        dev_.Errors().AddError(&item, LangGAEB::sMSG_NO_TEXT_NOT_SAVED());
        return;
      }
      WriteTextHeader(20, item);
      WriteTexts();
      if (FBieterErg) dev_.Errors().AddError(&item, LangGAEB::sERROR_BIDDER_VAR_NOT_ALLOWED());
      return;
    default:
      return;
  }
}

void TGaeb90Device::Writer::WriteBidItem(TBQItem& item, bool begin) {
  if (!begin) {
    dev_.IncProgress();
    if (item.IsStruct()) {
      WriteSectionTotal(item);
    } else if (item.IsBQ()) {
      WriteEnd(item);
      Finish();
    }
    return;
  }
  switch (item.Kind()) {
    case ikBQ:
      Begin(item);
      WriteHeader(item);
      return;
    case ikPosition:
    case ikMarkup:
      BuildTexts(item);
      if (item.IsFreeQuantity()) WritePosition(item);
      WritePrices(item, 23);
      WriteTimeAndUPs(item);
      WriteTexts();
      return;
    case ikSubDescr:
      BuildTexts(item);
      WriteSubDescr(item, false);
      WriteTexts();
      return;
    case ikPerformMain:
      FWriteAB84 = false;
      for (TBQItem* child = item.FirstChild(); child && !FWriteAB84; child = child->NextSibling()) {
        std::unique_ptr<TTextParams> params = child->CreateTextParams();
        if (!params) continue;
        // The bidder's entries live in the bid data in bidder mode.
        if (TBQBiddData* bidd = dev_.GetItemBiddData(*child))
          if (std::unique_ptr<TTextParams> entries = bidd->CreateParams()) params = std::move(entries);
        FWriteAB84 = params->BidderEntrysModified();
      }
      if (FWriteAB84) WritePerformDescr(item);
      return;
    case ikPerformText:
      if (!FWriteAB84) return;
      BuildTexts(item);
      WriteTextHeader(42, item);
      WriteTexts();
      return;
    default:
      return;
  }
}
