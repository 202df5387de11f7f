#include "output/USS_Device.h"

#include <algorithm>
#include <thread>

#include <QHash>

#include "foundation/ConvertAhead.h"
#include "foundation/ErrorLog.h"
#include "foundation/Exceptions.h"
#include "foundation/Utils.MathFct.h"
#include "foundation/Utils.StrFct.h"
#include "model/ItemText.h"
#include "model/ItemValues.h"
#include "model/Lang.ZVBDBcon.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.h"
#include "output/Lang.Report.BQ.h"
#include "output/ULangLvToSpreadSheet.h"
#include "output/internal/MemorySheet.h"
#include "text/RUZU.Lib.TextParams.h"
#include "text/Utils.RTF.Hlp.h"
#include "text/Utils.RTF.Std.h"
#include "text/Utils.Text.Access.FmtEditor.h"
#include "text/Utils.Text.Access.h"

namespace {

class TCustomSS_DeviceDescriptor final : public TCustomSS_DeviceClass {
 public:
  TCustomSS_DeviceDescriptor()
      : TCustomSS_DeviceClass(QStringLiteral("TCustomSS_Device"), &TProjectDevice::ClassType()) {}
};

class TSS_DeviceDescriptor final : public TCustomSS_DeviceClass {
 public:
  TSS_DeviceDescriptor() : TCustomSS_DeviceClass(QStringLiteral("TSS_Device"), &TCustomSS_Device::ClassType()) {}
  [[nodiscard]] std::unique_ptr<TProjectDevice> Create(TProject* owner) const override {
    return std::make_unique<TSS_Device>(owner);
  }
};

// The format of a column's cells: general; text ("@"); a float of the quantity places; an amount of
// the unit-price or total-price places with the BQ's currency; a percentage of the discount places.
enum class TExpFieldFormat : uint8_t { kGeneral, kText, kQuantity, kUP, kTP, kDiscount };

// A row of RUZU_EXPORT_FIELDS.
struct FieldRow {
  TExpFieldKind kind;
  const char* name;  // the kind's name
  int width;         // in digit widths
  TAlignment align;
  bool wrap;
  TExpFieldFormat format;
  QString (*caption)();
};
#define RUZU_EXPORT_FIELD_ROW(kind, width, align, wrap, format, caption) \
  {kind, #kind, width, TAlignment::align, wrap, TExpFieldFormat::format, &ULangLvToSpreadSheet::caption},
constexpr FieldRow kFields[] = {RUZU_EXPORT_FIELDS(RUZU_EXPORT_FIELD_ROW)};
#undef RUZU_EXPORT_FIELD_ROW

const FieldRow& Field(TExpFieldKind kind) { return kFields[static_cast<size_t>(kind)]; }

// Unlike the facade's CorrectLongText nothing is put in front: the text goes into a string cell as it
// stands.
QString CleanText(const QString& text) { return TSpreadSheet::UniformLineBreaks(text); }

// Plain text of an item's 8-bit text: rich text converted, plain text decoded from Windows-1252.
QString RichToPlain(const QByteArray& text) {
  if (text.isEmpty()) return {};
  return RTFToTextA(text, true);
}

// Plain text of an item's 8-bit text with its text additions put in, through `ed`. The set is finished
// on the text `ed` holds, so the text is parsed once.
QString PlainWithAdditions(TTextAccessor& ed, const QByteArray& text, ItemAdditionsDraft additions) {
  if (HasRTFHeaderA(text))
    ed.SetNativeText(text);
  else
    ed.SetText(QString::fromLatin1(text));
  const std::function<QString()> own_text = [&ed] { return ed.Text(); };
  if (std::unique_ptr<TTextParams> params = FinishItemAdditions(std::move(additions), &own_text))
    PutInAdditions(ed, *params);
  QString plain = ed.Text();
  while (plain.endsWith(u'\n') || plain.endsWith(u'\r') || plain.endsWith(u' ')) plain.chop(1);
  return plain;
}

QVariant Amount(Currency value) { return value.ToDouble(); }

QString TextExportCut(const QString& item, int max) {
  return SafeFormat(QStringLiteral("Der Text von \"%s\" ist länger als %d Zeichen und wurde dort abgeschnitten."),
                    {item, int64_t{max}});
}

}  // namespace

QString ExpFieldKindName(TExpFieldKind kind) { return QString::fromLatin1(Field(kind).name); }

std::optional<TExpFieldKind> ExpFieldKindFromName(const QString& name) {
  for (const FieldRow& row : kFields)
    if (name == QLatin1StringView(row.name)) return row.kind;
  return std::nullopt;
}

QString ExpFieldKindCaption(TExpFieldKind kind) { return Field(kind).caption(); }

// ---- TCustomSS_Device -------------------------------------------------------------------------------

const TCustomSS_DeviceClass& TCustomSS_Device::ClassType() {
  static const TCustomSS_DeviceDescriptor descriptor;
  return descriptor;
}

TCustomSS_Device::TCustomSS_Device(TProject* owner, const TProjectDeviceClass& cls) : TProjectDevice(owner, cls) {}

TCustomSS_Device::~TCustomSS_Device() {
  try {
    FinishExport();
  } catch (...) {  // a destructor cannot report; callers finish first
    LogDroppedException("TCustomSS_Device::~TCustomSS_Device");
  }
  try {
    DoMessage(QString());
  } catch (...) {  // a handler of the message that fails
    LogDroppedException("TCustomSS_Device::~TCustomSS_Device");
  }
}

QString TCustomSS_Device::GetDriverNames() {
  QStringList names;
  for (int i = 0; i < TSpreadSheet::GetDriverCount(); ++i) names << TSpreadSheet::GetDriverIdx(i)->GetName();
  return names.join(QStringLiteral("\r\n"));
}

void TCustomSS_Device::StartExport() {
  DoMessage(SafeFormat(QStringLiteral("%s starten"), {FDriverName}));
  FSS.reset();
  FSS = std::make_unique<TSpreadSheet>(FDriverName);
  TSpreadSheet::InitFormats(FDriverName);
  if (!FSS->Open()) throw Exception(SafeFormat(QStringLiteral("%s konnte nicht gestartet werden!"), {FDriverName}));
  DoMessage(QStringLiteral("Daten übertragen"));
  FSS->Hide();
  // The workbook takes the BQ's whole caption (its file is named after it); the sheet keeps its own name.
  if (!FSS->NewWorkBook(FWorkSheetTitle, 1)) {
    FSS->Close();
    throw Exception(QStringLiteral("Das Arbeitsblatt konnte nicht erstellt werden!"));
  }
}

void TCustomSS_Device::FinishExport() {
  if (!FSS) return;
  std::unique_ptr<TSpreadSheet> ss = std::move(FSS);
  if (!ss->Active()) return;
  DoMessage(QStringLiteral("Daten anzeigen"));
  // The file is written before the desktop is asked to open it: a file named afterwards was written.
  auto* sheet = dynamic_cast<output::internal::MemorySheetDriver*>(&ss->Driver());
  const auto written = [sheet] { return sheet ? sheet->WrittenFile() : QString(); };
  try {
    ss->Show();
  } catch (const Exception& e) {
    if (const QString file = written(); !file.isEmpty()) {
      const QString failure = sheet->OpenFailure();
      FExportedFiles.push_back({file, false, failure.isEmpty() ? e.Message() : failure});
    }
    throw;
  }
  if (const QString file = written(); !file.isEmpty()) FExportedFiles.push_back({file, true, QString()});
}

// ---- TSS_Device -------------------------------------------------------------------------------------

const TCustomSS_DeviceClass& TSS_Device::ClassType() {
  static const TSS_DeviceDescriptor descriptor;
  return descriptor;
}

TSS_Device::TSS_Device(TProject* owner, const TProjectDeviceClass& cls) : TCustomSS_Device(owner, cls) {}

TSS_Device::~TSS_Device() = default;

void TSS_Device::SetFieldCount(int count) { FFields.resize(static_cast<size_t>(std::max(count, 0))); }

TUPKind TSS_Device::EFKtoUPK(TExpFieldKind kind) {
  if (!IsUPPartField(kind)) return ukUP1;
  return static_cast<TUPKind>(ukUP1 + (kind - efkEP1));
}

int TSS_Device::GetFieldWidth(int index) const { return Field(GetFieldKind(index)).width; }

TAlignment TSS_Device::GetFieldAlign(int index) const { return Field(GetFieldKind(index)).align; }

bool TSS_Device::GetFieldWrap(int index) const { return Field(GetFieldKind(index)).wrap; }

TDecs TSS_Device::ProjectDecs(int decs_kind) {
  return TProject::GetDecs_(Project(), static_cast<TProject::TDecsKind>(decs_kind), 0, QString());
}

QString TSS_Device::BQCurrency() const { return ProjInfo().Cur(); }

QString TSS_Device::GetFieldFmt(int index) {
  const QString& driver = DriverName();
  switch (Field(GetFieldKind(index)).format) {
    case TExpFieldFormat::kText:
      return QStringLiteral("@");
    case TExpFieldFormat::kQuantity: {
      const TDecs decs = ProjectDecs(TProject::dkQuantity);
      return TSpreadSheet::GetFloatMask(driver, decs.Min, decs.Max, QString());
    }
    case TExpFieldFormat::kUP: {
      const TDecs decs = ProjectDecs(TProject::dkUP);
      return TSpreadSheet::GetCurrMask(driver, BQCurrency(), decs.Min, decs.Max);
    }
    case TExpFieldFormat::kTP: {
      const TDecs decs = ProjectDecs(TProject::dkTP);
      return TSpreadSheet::GetCurrMask(driver, BQCurrency(), decs.Min, decs.Max);
    }
    case TExpFieldFormat::kDiscount: {
      const TDecs decs = ProjectDecs(TProject::dkDiscount);
      return TSpreadSheet::GetFloatMask(driver, decs.Min, decs.Max, QStringLiteral("%"));
    }
    case TExpFieldFormat::kGeneral:
      break;
  }
  return {};
}

ItemValues TSS_Device::Values() {
  // Asked once per item: in bidder mode the look-up finds (or makes) the bidder's data.
  if (!FDataKnown) {
    FCD = nullptr;
    FBD = nullptr;
    if (FCurrent != nullptr && !FSourceFixed)
      GetItemData(*FCurrent, FCD, FBD);
    else if (FCurrent != nullptr && FBidderSource)
      FBD = FCurrent->GetBiddData(FBidder);
    else if (FCurrent != nullptr)
      FCD = FCurrent->GetCalcData(FCalcKind);
    FDataKnown = true;
  }
  return ItemValues(*FCurrent, FBD, FCD, FCD != nullptr ? FCD->Kind() : FCalcKind);
}

TBQBiddData* TSS_Device::BiddData(TBQItem& item) {
  if (!FSourceFixed) return GetItemBiddData(item);
  return FBidderSource ? item.GetBiddData(FBidder) : nullptr;
}

// The long texts of one BQ, converted ahead in the order the walk wants them. Texts and additions are
// read from the items on the walk's thread, a window ahead of the item the walk asks for: the workers
// always have texts to convert, and the memory of the texts taken is used again for the next ones.
class TSS_Device::LongTexts {
 public:
  LongTexts(TSS_Device& device, unsigned workers)
      : device_(device),
        editors_(workers + 1),
        ahead_([this](Job& job, unsigned slot) { return Convert(job, slot); }, workers) {}

  // Adds the next item of the walk.
  void Plan(TBQItem* item) {
    index_.insert(item, items_.size());
    items_.push_back({item, kNoJob});
  }
  void Reserve(int items) {
    index_.reserve(items);
    items_.reserve(static_cast<size_t>(std::max(items, 0)));
  }
  // Reads the texts of the first planned items, so the workers start.
  void Start() { ReadUpTo(kWindow); }
  // The item's text, once; nullopt for an item that was not planned, has no text or whose conversion
  // on a worker failed.
  std::optional<QString> Take(const TBQItem* item) {
    const auto found = index_.constFind(item);
    if (found == index_.cend()) return std::nullopt;
    const size_t i = *found;
    index_.erase(found);
    // Refilled by half windows: idle workers are woken for a run of texts, not for every single one
    // (each wake-up costs the walk a system call).
    if (read_ < i + 1 + kWindow / 2) ReadUpTo(i + 1 + kWindow);
    if (items_[i].job == kNoJob) return std::nullopt;
    return ahead_.Take(items_[i].job);
  }

 private:
  struct Job {
    QByteArray text;
    // The item's text additions with the bid's entries, which the worker makes the set of.
    ItemAdditionsDraft additions;
  };
  static constexpr size_t kNoJob = SIZE_MAX;
  // Items read ahead of the one the walk asks for.
  static constexpr size_t kWindow = 1024;

  // Reads the items up to index `end` (excluded) that are not read yet.
  void ReadUpTo(size_t end) {
    end = std::min(end, items_.size());
    for (; read_ < end; ++read_) {
      TBQItem& item = *items_[read_].item;
      Job job{item.FText().AsAnsiString(), {}};
      if (job.text.isEmpty()) continue;
      // The additions as TextAdditions finds them; a bid's stored set is only read here.
      job.additions = device_.TextAdditions(item);
      items_[read_].job = ahead_.Add(std::move(job));
    }
    if (read_ == items_.size()) ahead_.Close();
  }

  QString Convert(Job& job, unsigned slot) {
    if (!job.additions.Params.Params) return CleanText(RichToPlain(job.text));
    std::unique_ptr<TFmtEdit>& editor = editors_[slot];
    if (!editor) editor = std::make_unique<TFmtEdit>();
    return CleanText(PlainWithAdditions(editor->ED(), job.text, std::move(job.additions)));
  }

  struct Planned {
    TBQItem* item;
    size_t job;  // its number in ahead_ once read; kNoJob before, and for an empty text
  };

  TSS_Device& device_;
  // One editor per thread slot, made when its first text with additions comes; each used only by
  // the thread of its slot. Declared before ahead_, whose workers use them until it is gone.
  std::vector<std::unique_ptr<TFmtEdit>> editors_;
  foundation::ConvertAhead<Job, QString> ahead_;
  // The owner's thread only.
  std::vector<Planned> items_;           // in walk order
  QHash<const TBQItem*, size_t> index_;  // item -> its place in items_, until taken
  size_t read_ = 0;                      // items_ before this are read
};

void TSS_Device::PrepareLongTexts(TBQItem& bq) {
  FLongTexts.reset();
  auto texts = std::make_unique<LongTexts>(*this, std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  texts->Reserve(bq.TotalCount());
  bq.Enum(
      [&texts](TBQItem* item) {
        if (item->IsTextAble()) texts->Plan(item);
      },
      true);
  texts->Start();
  FLongTexts = std::move(texts);
}

ItemAdditionsDraft TSS_Device::TextAdditions(TBQItem& item) {
  return DraftItemAdditions(item, BidderSource() ? BiddData(item) : nullptr, false);
}

QString TSS_Device::GetCellFmt(int index) {
  TBQItem* item = FCurrent;
  const TExpFieldKind kind = GetFieldKind(index);
  if (item != nullptr && kind == efkMenge && (item->IsQuantityAble() || item->IsMarkupPos())) {
    if (const ItemValues values = Values(); values.HasData()) {
      const TDecs decs = values.QuantityDecs();
      return TSpreadSheet::GetFloatMask(DriverName(), decs.Min, decs.Max, QString());
    }
  }
  if (item != nullptr && kind == efkDiscount && item->IsDiscountAble()) {
    const TDiscountKind dk = Values().DiscountKind();
    if (dk == dkAbsolute || dk == dkLumpSum) {
      const TDecs decs = ProjectDecs(TProject::dkTP);
      return TSpreadSheet::GetCurrMask(DriverName(), BQCurrency(), decs.Min, decs.Max);
    }
  }
  return index < static_cast<int>(FFieldFmts.size()) ? FFieldFmts[static_cast<size_t>(index)] : GetFieldFmt(index);
}

QString TSS_Device::LongText() {
  TBQItem& item = *FCurrent;
  if (FLongTexts)
    if (std::optional<QString> ahead = FLongTexts->Take(&item)) return std::move(*ahead);
  const QByteArray text = item.FText().AsAnsiString();
  if (text.isEmpty()) return {};
  // Without text additions the plain text comes straight from the RTF; the editor is needed only
  // where entries replace their placeholders.
  ItemAdditionsDraft additions = TextAdditions(item);
  if (!additions.Params.Params) return CleanText(RichToPlain(text));
  return CleanText(PlainWithAdditions(GetED(), text, std::move(additions)));
}

bool TSS_Device::GetFieldValue(int index, QVariant& value) {
  value = QVariant();
  TBQItem* item = FCurrent;
  if (item == nullptr) return false;
  const TExpFieldKind kind = GetFieldKind(index);
  const bool markup = item->IsMarkupPos();
  const auto text = [&value](const QString& s) {
    if (!s.isEmpty()) value = s;
  };
  switch (kind) {
    case efkGliederung:
      text(item->FKindStr().AsString());
      break;
    case efkPosArt: {
      QStringList parts;
      for (const QString& s : {item->FPriceKind1Str().AsString(), item->FPriceKind2Str().AsString()})
        if (!s.isEmpty()) parts << s;
      text(parts.join(u','));
      break;
    }
    case efkStLB:
      text(item->FLibCap().AsString());
      break;
    case efkNr:
      text(item->FNo().AsString());
      break;
    case efkBez:
      text(CleanText(item->CapFull()));
      break;
    case efkText:
      text(LongText());
      break;
    case efkComment:
      // In a bid the bidder's note, as the window, the printout and the bid file show it.
      text(CleanText(RichToPlain(Values().Notice())));
      break;
    case efkMenge:
      if (item->IsQuantityAble() || markup)
        if (const std::optional<double> quantity = Values().RoundedQuantity()) value = *quantity;
      break;
    case efkEinheit:
      if (markup)
        value = QStringLiteral("%");
      else if (item->IsQuantityAble())
        text(item->FUPUnit().AsString());
      break;
    case efkEP:
    case efkEP1:
    case efkEP2:
    case efkEP3:
    case efkEP4:
    case efkEP5:
    case efkEP6: {
      if (kind == efkEP ? !(item->IsUPAble() || markup) : !item->IsUPAble()) break;
      const ItemValues values = Values();
      const std::optional<Currency> amount = kind != efkEP ? values.UPPart(EFKtoUPK(kind))
                                             : markup      ? values.MarkupBase()
                                                           : values.UP();
      if (amount) value = Amount(*amount);
      break;
    }
    case efkGP:
    case efkGPafterDiscount:
      if (const ItemValues values = Values(); values.HasData() && values.IsTPAble())
        if (const std::optional<Currency> amount = kind == efkGP ? values.TP() : values.TPDiscounted())
          value = Amount(*amount);
      break;
    case efkDiscount:
    case efkDiscountKind: {
      if (!item->IsDiscountAble()) break;
      const ItemValues values = Values();
      if (!values.HasData()) break;
      const std::optional<double> discount = values.Discount();
      const TDiscountKind dk = values.DiscountKind();
      if (kind == efkDiscount) {
        // The value every total computes with, on its places, as the cell shows it.
        if (discount) value = values.DiscountDecs().Round(*discount);
      } else if (dk == dkAbsolute && discount) {
        value = LangZVBDBcon::sCAP_DISCOUNT_ABSOLUTE();
      } else if (dk == dkLumpSum) {
        value = LangZVBDBcon::sCAP_DISCOUNT_LUMP();
      }
      break;
    }
  }
  return value.isValid();
}

bool TSS_Device::GetSumValue(int index, TSumKind sum_kind, QVariant& value) {
  value = QVariant();
  TBQItem* item = FCurrent;
  if (item == nullptr) return false;
  const TExpFieldKind kind = GetFieldKind(index);
  // The VAT rate that applies; none counts as 0 in the amounts and as "" in the label.
  TInt64 bidder;
  if (BidderSource()) bidder = FSourceFixed ? TInt64(FBidder) : BidderID();
  const TDouble vat = ApplicableVAT(*this, item, bidder, Project());
  const double rate = vat.IsNull() ? 0.0 : vat.Value();
  // A total beyond the money range, and a VAT or gross the range cannot hold, reads as the printouts
  // print it: an empty cell would read as no price.
  const auto amount_of = [&](const ItemValues& values, const std::optional<Currency>& amount,
                             bool out_of_range) -> QVariant {
    if (out_of_range) return LangReportLV::sCAP_TooLarge();
    std::optional<Currency> shown = amount;
    if (sum_kind == skVAT) shown = values.VatOf(amount, rate);
    if (sum_kind == skGross) shown = values.GrossOf(amount, rate);
    if (amount && !shown) return LangReportLV::sCAP_TooLarge();
    return shown ? Amount(*shown) : QVariant();
  };
  switch (kind) {
    case efkGliederung:
      if (sum_kind == skSum) {
        value = QStringLiteral("S. ") + item->FKindStr().AsString();
      } else if (sum_kind == skVAT) {
        const QString rate_text = vat.IsNull() ? QString() : ProjectDecs(TProject::dkVAT).Fmt(rate, false);
        value = SafeFormat(LangZVBDBcon::sCAP_VAT_1s(), {rate_text});
      } else {
        value = LangZVBDBcon::sCAP_GROSS();
      }
      break;
    case efkNr:
      if (const QString no = item->FNo().AsString(); !no.isEmpty()) value = no;
      break;
    case efkBez:
      if (QString cap = item->FCap().AsString(); !cap.isEmpty()) value = cap.replace(u'\t', u' ');
      break;
    case efkGP:
    case efkGPafterDiscount:
      if (const ItemValues values = Values(); values.HasData())
        value = kind == efkGP ? amount_of(values, values.TotalSum(), values.TotalSumOutOfRange())
                              : amount_of(values, values.TotalSumDiscounted(), values.TotalSumDiscountedOutOfRange());
      break;
    case efkDiscount:
    case efkDiscountKind: {
      // The same discount and kind as on the item's own row.
      if (!item->IsDiscountAble()) break;
      return GetFieldValue(index, value);
    }
    default:
      break;
  }
  return value.isValid();
}

QString TSS_Device::ItemNameForMessages() const {
  if (FCurrent == nullptr) return {};
  const QString no = FCurrent->FNo().AsString();
  return no.isEmpty() ? FCurrent->FCap().AsString() : no;
}

void TSS_Device::PutValue(int index, const QVariant& value) {
  if (!value.isValid() || value.isNull()) return;
  if (value.typeId() == QMetaType::QString) {
    QString s = value.toString();
    if (s.isEmpty()) return;
    if (FMaxText > 0 && s.size() > FMaxText) {
      s.truncate(FMaxText);
      if (s.back().isHighSurrogate()) s.chop(1);
      const QString message = TextExportCut(ItemNameForMessages(), FMaxText);
      if (FCurrent != nullptr)
        Errors().AddError(FCurrent, message);
      else
        Errors().AddError(message);
      DoMessage(message);
    }
    SS()->SetCell(index + 1, FRow, TSpreadSheetDriver::pkValue, s);
    return;
  }
  SS()->SetCell(index + 1, FRow, TSpreadSheetDriver::pkValue, value);
}

void TSS_Device::StartExport() {
  TCustomSS_Device::StartExport();
  const TSpreadSheetDriverClass* cls = TSpreadSheet::GetDriver(DriverName());
  FMaxText = cls ? cls->MaxCellTextLength() : 0;
  TSpreadSheet& ss = *SS();
  FFieldFmts.clear();
  for (int i = 0; i < FieldCount(); ++i) FFieldFmts.push_back(GetFieldFmt(i));
  for (int i = 0; i < FieldCount(); ++i) {
    ss.ColumnFmt(i + 1, GetFieldWidth(i), GetFieldCap(i), FFieldFmts[static_cast<size_t>(i)], GetFieldAlign(i));
    if (GetFieldWrap(i)) ss.ColumnWrapText(i + 1, true);
  }
  FRow = 2;
  FWasSum = false;
  FBidderSource = IsWriteBidderData();
  FBidder = FBidderSource ? BidderID().Value() : 0;
  FCalcKind = CalcKind();
  FSourceFixed = true;
}

void TSS_Device::WriteItemRow() {
  if (FWasSum) {
    ++FRow;
    FWasSum = false;
  }
  TSpreadSheet& ss = *SS();
  if (FCurrent->IsBQorStruct()) ss.SetRow(FRow, TSpreadSheetDriver::pkBold, true);
  for (int i = 0; i < FieldCount(); ++i) {
    const TExpFieldKind kind = GetFieldKind(i);
    QVariant value;
    GetFieldValue(i, value);
    if (kind == efkMenge || kind == efkDiscount) {
      const QString fmt = GetCellFmt(i);
      if (value.isValid() && fmt != FFieldFmts[static_cast<size_t>(i)])
        ss.SetCell(i + 1, FRow, TSpreadSheetDriver::pkFormat, fmt);
    }
    PutValue(i, value);
  }
  ++FRow;
}

void TSS_Device::WriteSumRow(TSumKind kind) {
  TSpreadSheet& ss = *SS();
  ss.SetRow(FRow, TSpreadSheetDriver::pkBold, true);
  for (int i = 0; i < FieldCount(); ++i) {
    QVariant value;
    GetSumValue(i, kind, value);
    if (GetFieldKind(i) == efkDiscount && value.isValid()) {
      const QString fmt = GetCellFmt(i);
      if (fmt != FFieldFmts[static_cast<size_t>(i)]) ss.SetCell(i + 1, FRow, TSpreadSheetDriver::pkFormat, fmt);
    }
    PutValue(i, value);
  }
  ++FRow;
  FWasSum = true;
}

void TSS_Device::WriteSumRows() {
  WriteSumRow(skSum);
  if (FCurrent->IsBQ()) {
    WriteSumRow(skVAT);
    WriteSumRow(skGross);
  }
}

void TSS_Device::WriteItem(TBQItem& item, bool begin) {
  const bool root = item.IsBQ();  // a BQ is always the root of its tree
  FCurrent = &item;
  FDataKnown = false;
  struct ClearCurrent {
    TBQItem*& current;
    ~ClearCurrent() { current = nullptr; }
  } clear{FCurrent};
  if (begin) {
    if (root) {
      FWorkSheetTitle = item.FCap().AsString();
      StartExport();
      if (std::any_of(FFields.begin(), FFields.end(), [](const TExpFieldItem& f) { return f.Kind == efkText; }))
        PrepareLongTexts(item);
      MaxProgress = item.TotalCount() + 1;
      Progress = 0;
      DoProgress(paOpen);
    }
    WriteItemRow();
    return;
  }
  if (item.IsBQorStruct()) WriteSumRows();
  IncProgress();
  if (root) {
    FSourceFixed = false;
    FLongTexts.reset();
    FinishExport();
    DoProgress(paClose);
  }
}
