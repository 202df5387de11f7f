#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._90.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include "foundation/DateTime.h"
#include "foundation/ErrorLog.h"
#include "foundation/Exceptions.h"
#include "foundation/FileText.h"
#include "foundation/Stream.h"
#include "foundation/Utils.CurrFct.h"
#include "foundation/Utils.FileTools.h"
#include "foundation/Utils.StrFct.h"
#include "gaeb/LangDevTexts.h"
#include "gaeb/internal/CostGroupCompletion.h"
#include "gaeb/internal/Gaeb90Fields.h"
#include "gaeb/internal/Gaeb90Header.h"
#include "gaeb/internal/Gaeb90Layout.h"
#include "gaeb/internal/Gaeb90Lines.h"
#include "gaeb/internal/SortOnce.h"
#include "model/RUZU.DB.Project.BQ.CGRef.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.CG.h"
#include "model/RUZU.DB.Project.h"
#include "text/RUZU.Lib.TextParams.DBD.h"
#include "text/RUZU.Lib.TextParams.StL.h"
#include "text/RUZU.Lib.TextParams.Std.h"
#include "text/RUZU.Lib.TextParams.h"

using gaeb::internal::Gaeb90Field;
using gaeb::internal::Gaeb90RecordView;
using gaeb::internal::Gaeb90Spec;
using F = gaeb::internal::Gaeb90Field;

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// The five options. Index order is the order of the table.
enum class Option : uint8_t { kOzZero, kOzFree, kHVABStB, kDBDInfo, kDBDVars, kNone };

struct OptionRow {
  const char16_t* name;
  TPropertyKind kind;
};
constexpr OptionRow kOptions[] = {
    {u"OzZero", pkBool}, {u"OzFree", pkString}, {u"HVAB_StB", pkBool}, {u"DBDInfo", pkBool}, {u"DBDVars", pkBool},
};

Option FindOption(const QString& name) {
  for (size_t i = 0; i < std::size(kOptions); ++i)
    if (name.compare(QStringView(kOptions[i].name), Qt::CaseInsensitive) == 0) return static_cast<Option>(i);
  return Option::kNone;
}

// The phases a tender is read in.
bool IsTenderPhase(TGAEBKind kind) {
  return kind == gkD81 || kind == gkD82 || kind == gkD83 || kind == gkD85 || kind == gkD86;
}

// DIN 276 editions a code without "." is taken in, newest first: the first not later than the
// file's year wins.
struct Edition {
  int year;
  int month;
};
constexpr Edition kDin276Editions[] = {{2018, 12}, {2008, 12}, {2006, 11}, {1993, 6}};
constexpr Edition kDin276Dotted = {1981, 4};

}  // namespace

// ---- Class ------------------------------------------------------------------------------------------

TGaeb90DeviceClass::TGaeb90DeviceClass()
    : TCustomGAEBdeviceClass(QStringLiteral("TGaeb90Device"), &TCustomGAEBdevice::ClassType()) {}

std::unique_ptr<TProjectDevice> TGaeb90DeviceClass::Create(TProject* owner) const {
  return std::make_unique<TGaeb90Device>(owner);
}

TPropertyKind TGaeb90DeviceClass::PropKind(const QString& name) const {
  const Option option = FindOption(name);
  if (option == Option::kNone) return TCustomGAEBdeviceClass::PropKind(name);
  return kOptions[static_cast<size_t>(option)].kind;
}

bool TGaeb90DeviceClass::HasVisibleProperty(const QString& name) const {
  return FindOption(name) != Option::kNone || TCustomGAEBdeviceClass::HasVisibleProperty(name);
}

bool TGaeb90DeviceClass::Supports(TProjDevKind kind) const { return kind == pdkReadLV || kind == pdkWriteCascade; }

bool TGaeb90DeviceClass::SupportsStream(Stream& stream) const {
  try {
    TTextFiler filer(&stream, true);
    filer.Open();
    const QByteArray head = filer.Read(2);
    filer.Close();
    if (head.isEmpty()) return false;
    return head[0] == 'T' || head[0] == 't' || head == "00";
  } catch (const Exception&) {  // an unreadable stream is just not ours
    return false;
  }
}

QString TGaeb90DeviceClass::Extension(TGAEBKind kind) const {
  return SupportsGAEB(kind) ? u'D' + GAEBKindText(kind) : QString();
}

QString TGaeb90DeviceClass::Filter(TGAEBKind kind) const {
  if (!SupportsGAEB(kind)) return {};
  return GAEBFilterCaption(kind) + QStringLiteral("|*.") + Extension(kind);
}

QString TGaeb90DeviceClass::LVReadFilter() const {
  QStringList patterns;
  for (TGAEBKind kind : {gkD81, gkD82, gkD83, gkD85, gkD86}) patterns << RemFiltBez(Filter(kind));
  return LangGAEB::sCAP_GAEB_Filter_AllGAEBFiles() + u'|' + patterns.join(u';');
}

TGAEBKind TGaeb90DeviceClass::GAEBArtFromGAEBKurz(const QString& text) {
  const TGAEBKind kind = GAEBKindFromText(text);
  return kind >= gkD81 && kind <= gkD86 ? kind : gkUnknown;
}

const TGaeb90DeviceClass& TGaeb90Device::ClassType() {
  static const TGaeb90DeviceClass cls;
  return cls;
}

// ---- Construction and options -----------------------------------------------------------------------

TGaeb90Device::TGaeb90Device(TProject* owner)
    : TCustomGAEBdevice(owner, ClassType()), FTextFiler(std::make_unique<TTextFiler>()) {
  FTextFiler->SetCreateNew(true);
  FTextFiler->SetReadBuf(128);
  FTextFiler->SetReadOnly(true);
  OZMaxLen = 9;
  OZMaxStructs = 4;
  SetHasDirectItemCGs(false);
}

TGaeb90Device::~TGaeb90Device() {
  try {
    Finish84();
  } catch (...) {  // the device goes anyway
    LogDroppedException("TGaeb90Device::~TGaeb90Device: finishing the bid");
  }
  try {
    FTextFiler->Close();
  } catch (...) {  // the filer is freed anyway
    LogDroppedException("TGaeb90Device::~TGaeb90Device: closing the file");
  }
}

void TGaeb90Device::SetHVAB_StB(bool value) {
  FHVAB_StB = value;
  if (value) SetOzFrei(QStringLiteral("1122PPPPI"));
}

QVariant TGaeb90Device::GetPropVal(const QString& name) {
  switch (FindOption(name)) {
    case Option::kOzZero:
      return OZfillZero();
    case Option::kOzFree: {
      const QString free = OzFrei();
      return free.isEmpty() ? OzMaske() : free;
    }
    case Option::kHVABStB:
      return FHVAB_StB;
    case Option::kDBDInfo:
      return WriteDBDInfo;
    case Option::kDBDVars:
      return MarkDBDVars;
    case Option::kNone:
      break;
  }
  return TCustomGAEBdevice::GetPropVal(name);
}

void TGaeb90Device::SetPropVal(const QString& name, const QVariant& value) {
  switch (FindOption(name)) {
    case Option::kOzZero:
      SetOZfillZero(value.toBool());
      return;
    case Option::kOzFree:
      SetOzFrei(value.toString());
      return;
    case Option::kHVABStB:
      SetHVAB_StB(value.toBool());
      return;
    case Option::kDBDInfo:
      WriteDBDInfo = value.toBool();
      return;
    case Option::kDBDVars:
      MarkDBDVars = value.toBool();
      return;
    case Option::kNone:
      break;
  }
  TCustomGAEBdevice::SetPropVal(name, value);
}

// ---- Numbers, GAEB info, cost groups ---------------------------------------------------------------

QString TGaeb90Device::GetItemOZ(TBQItem* item) {
  return TCustomGAEBdevice::GetItemOZ(item).leftJustified(kOZWidth, u' ');
}

QString TGaeb90Device::GetStLNo(TTextParams* params) {
  return TCustomGAEBdevice::GetStLNo(params).leftJustified(kStLNoWidth, u' ');
}

void TGaeb90Device::InitGAEBInfo() {
  TCustomGAEBdevice::InitGAEBInfo();
  GAEBInfo().SetVersMonth(QStringLiteral("06"));
  GAEBInfo().SetVersYear(QStringLiteral("1990"));
  // The file's code page is the program's fixed DOS table.
  GAEBInfo().SetCharSet(QStringLiteral("CP 858"));
}

void TGaeb90Device::AssignCGs(TCGList& cgs, TCGTypes types, bool only_one_per_cg) {
  TCGTypes wanted;
  for (TCGType type : {cgtDIN276, cgtLocality, cgtWorkCategory})
    if (types.Contains(type)) wanted.Include(type);
  TCustomGAEBdevice::AssignCGs(cgs, wanted, only_one_per_cg);
  const TCGType order[] = {cgtDIN276, cgtLocality, cgtWorkCategory};
  for (size_t t = 0; t < FCGWriteIDs.size(); ++t) {
    FCGWriteIDs[t] = TInt64();
    for (TCG* cg = cgs.FirstChild(); cg; cg = cg->NextSibling()) {
      if (cg->Typ() != order[t] || !ShouldWriteCG(cg->FID().AsLargeInt())) continue;
      if (order[t] == cgtDIN276 && cg->GetDIN276Kind() != 1) continue;
      FCGWriteIDs[t] = TInt64(cg->FID().AsLargeInt());
      break;
    }
  }
}

// ---- Checks ------------------------------------------------------------------------------------------

void TGaeb90Device::CheckBQ(TBQItem& bq) {
  TCustomGAEBdevice::CheckBQ(bq);
  if (DPKind() < gkD83 || DPKind() > gkD86) return;
  TBQItem* root = bq.BQ();
  if (!root || !root->BQData()) return;
  const int count = root->BQData()->UPNames()->UPCount();
  if (count > kMaxUPNames)
    Errors().AddCriticalError(root, LangGAEB::sERROR_UP_COUNT_TO_HIGH_2dd({int64_t{count}, int64_t{kMaxUPNames}}));
}

void TGaeb90Device::CheckItem(TBQItem& item) {
  TCustomGAEBdevice::CheckItem(item);
  if (item.Kind() == ikMarkup && item.MarkupKind() != TBQItem::mkMarkupMarked)
    Errors().AddCriticalError(&item, LangGAEB::sERROR_AdditionKind_Not_Allowed());
  if (DPKind() == gkD86 && !AdjustProvis) {
    const TItemPriceKinds kinds = item.GetPriceKinds(CalcKind());
    if (kinds.Contains(ipkToggleBaseAlter) || kinds.Contains(ipkToggleProvis))
      Errors().AddCriticalError(&item, LangGAEB::sERROR_PRICE_ACCEPT_REJECT_NOT_POSSIBLE_1s({GetPriceKindStr(
                                           item, TItemPriceKinds{ipkToggleBaseAlter, ipkToggleProvis})}));
  }
  if (DPKind() != gkD84 && item.IsBQorStruct() && item.GetIsRemoved(CalcKind()))
    Errors().AddCriticalError(&item, LangGAEB::sERROR_STRUCT_REMOVE_NOT_POSSIBLE());
}

void TGaeb90Device::Clear() {
  TCustomGAEBdevice::Clear();
  Finish84();
}

// ---- Opening and reading lines -----------------------------------------------------------------------

void TGaeb90Device::SetOpen(bool open) {
  if (open == FTextFiler->Active()) return;
  if (open) {
    FSatzNr = 0;
    Progress = 0;
    FTextFiler->SetReadOnly(true);
    FTextFiler->SetReadBuf(82);
    FTextFiler->SetStream(GetStream());
    FTextFiler->Open();
    FLineReader = std::make_unique<gaeb::internal::Gaeb90LineReader>(*FTextFiler, ForceRawRead);
    MaxProgress = static_cast<int32_t>(std::min<int64_t>(FTextFiler->Size() / 82, INT32_MAX));
    DoProgress(paOpen);
  } else {
    FLineReader.reset();
    FTextFiler->Close();
    FTextFiler->SetStream(nullptr);
    DoProgress(paClose);
  }
}

bool TGaeb90Device::ReadRecord(QString& line) {
  if (!FLineReader) return false;
  std::optional<QString> next = FLineReader->Next();
  if (!next) return false;
  line = std::move(*next);
  ++FSatzNr;
  return true;
}

// ---- Header fields -----------------------------------------------------------------------------------

namespace gaeb::internal {

TGAEBKind ReadGaeb90HeaderFields(TGaeb90Device& dev, const Gaeb90RecordView& rec, Gaeb90HeaderMarks& marks) {
  switch (rec.Type()) {
    case 0: {
      const TGAEBKind phase = TGaeb90DeviceClass::GAEBArtFromGAEBKurz(rec.Text(F::kR00Phase));
      dev.GAEBInfo().SetDA(rec.Text(F::kR00Phase));
      marks.version = rec.Text(F::kR00Version);
      marks.short_text = rec.Char(F::kR00TextKind) == u'K';
      if (!marks.version.isEmpty() && marks.version != QStringLiteral("90")) {
        dev.GAEBInfo().SetVersYear(marks.version);
        dev.GAEBInfo().SetVersMonth(QString());
      }
      const QString award_no = rec.Text(F::kR00ClientAwardNo);
      const QString dv_no = rec.Text(F::kR00ClientDvNo);
      dev.AG().SetVergNr(award_no);
      dev.AG().SetDVNr(dv_no);
      dev.AN().SetBidderNo(rec.Text(F::kR00BidderNo));
      dev.AN().SetVergNr(rec.Text(F::kR00BidderAwardNo));
      dev.AN().SetDVNr(rec.Text(F::kR00BidderDvNo));
      dev.LVInfo().No().SetValue(award_no.isEmpty() ? dv_no : award_no);
      return phase;
    }
    case 1: {
      const TDateTime date = rec.Date(F::kR01CreateDate);
      dev.LVInfo().FileDate().SetValue(date);
      dev.LVInfo().CreateDate().SetValue(date);
      dev.LVInfo().Cap().SetValue(rec.Text(F::kR01Caption));
      const TDateTime submission = rec.Date(F::kR01SubmissionDate);
      dev.LVInfo().Submission().SetValue(submission == 0 ? 0 : submission + rec.Time(F::kR01SubmissionTime));
      dev.LVInfo().EvalEnd().SetValue(rec.Date(F::kR01AwardPeriodEnd));
      break;
    }
    case 2: {
      const QString name = rec.Text(F::kR02ProjectName);
      if (dev.ProjInfo().Cap().isEmpty()) {
        dev.ProjInfo().SetCap(name);
      } else if (!name.isEmpty()) {
        marks.description_chars += (marks.description_chars == 0 ? 0 : 2) + name.size();
        if (marks.description_chars > kMaxPlainTextChars) break;  // cut there; the reader names it
        // The store lets go of its copy first, so that the line is appended in place: a file of
        // many records 02 is read in a time that grows with its size, not with its square.
        TInfos& descrip = dev.ProjInfo().Descrip();
        QString text = descrip.Text(0);
        descrip.SetText(0, QString());
        JoinWithCRLF(text, name);
        descrip.SetText(0, text);
      }
      break;
    }
    case 3:
      dev.AG().SetName1(rec.Text(F::kR03ClientName));
      break;
    case 4:
      dev.AN().SetName1(rec.Text(F::kR04BidderName));
      break;
    case 8:
      dev.ProjInfo().SetCur(rec.Text(F::kR08CurrencyShort));
      dev.ProjInfo().SetCurLbl(rec.Text(F::kR08CurrencyLabel));
      break;
    default:
      break;
  }
  return gkUnknown;
}

void ApplyGaeb90HeaderToProject(TGaeb90Device& dev, int type, bool names_project) {
  TProject* project = dev.Project();
  if (!dev.ReadToProject || !project) return;
  switch (type) {
    case 2:
      if (names_project) project->FCap().SetAsString(dev.ProjInfo().Cap());
      return;
    case 3:
      project->FBuildOwner().SetAsString(dev.AG().Name1());
      project->FBuildOwnerID().Clear();
      return;
    case 8: {
      const QString cur = dev.ProjInfo().Cur();
      const TCurr* known = CurrList().KnownCurr(cur + kCRLF + dev.ProjInfo().CurLbl());
      project->FCurrency().SetAsString(known ? known->ISO() : cur);
      return;
    }
    default:
      return;
  }
}

}  // namespace gaeb::internal

namespace {

// Refuses a file of `size` bytes larger than the reader reads, in whole MB.
void CheckGaeb90Size(int64_t size, const QString& file_name) {
  if (size <= TGaeb90Device::kMaxFileBytes) return;
  const int64_t size_mb = WholeMB(size);
  const int64_t limit_mb = WholeMB(TGaeb90Device::kMaxFileBytes);
  if (file_name.isEmpty()) throw EGAEBFileDamaged(LangGAEB::sERROR_D90_TOO_LARGE_2dd({size_mb, limit_mb}));
  throw EGAEBFileDamaged(LangGAEB::sERROR_D90_TOO_LARGE_3sdd({file_name, size_mb, limit_mb}));
}

}  // namespace

TGAEBKind TGaeb90Device::ReadHeader(const QString& file_name) {
  if (FTextFiler->Active()) return gkUnknown;
  TGAEBKind result = gkUnknown;
  try {
    SetOpen(false);
    SetFileName(file_name);
    TBufReader reader(file_name, 10240);
    result = ReadHeader(reader);
  } catch (const EGAEBFileDamaged&) {
    SetStream(nullptr);
    throw;
  } catch (const Exception&) {  // a file that cannot be read is not recognised
    result = gkUnknown;
  }
  SetStream(nullptr);  // the reader is gone
  return result;
}

TGAEBKind TGaeb90Device::ReadHeader(Stream& stream) {
  if (FTextFiler->Active()) return gkUnknown;
  Clear();
  SetDPKind(gkUnknown);
  Header().Clear();
  TGAEBKind result = gkUnknown;
  bool end_seen = false;  // record 99
  int64_t last_line = 0;
  // A bid is read back into the open tender: before anything is taken it must be whole, up to its
  // end record, and undamaged to its last line. (A tender is checked when it is read.)
  gaeb::internal::Gaeb90DamageCheck check(true);
  std::optional<gaeb::internal::Gaeb90Damage> damage;
  const auto take = [&](const QString& line) {
    if (!damage) damage = check.Take(FSatzNr, line, FTextFiler->LastLineControlBytes());
  };
  const int64_t size = stream.Size() - stream.Position();
  try {
    const int64_t position = stream.Position();
    if (!ClassType().SupportsStream(stream)) return gkUnknown;
    stream.SetPosition(position);
    SetStream(&stream);
    InitGAEBInfo();
    SetOpen(true);
    gaeb::internal::Gaeb90HeaderMarks marks;
    QString line;
    while (ReadRecord(line)) {
      take(line);
      const Gaeb90RecordView rec(line);
      const int type = rec.Type();
      if (!gaeb::internal::IsGaeb90Number(type)) continue;
      // The header ends with the first record of the BQ; price ranges and foreign records between
      // the header records do not end it.
      if (type >= 9 && !(type >= 48 && type <= 78) && !(type >= 80 && type <= 98)) {
        end_seen = type == 99;
        break;
      }
      const TGAEBKind phase = gaeb::internal::ReadGaeb90HeaderFields(*this, rec, marks);
      if (type == 0) result = phase;
    }
    while (result == gkD84 && !damage && ReadRecord(line)) {
      take(line);
      end_seen = end_seen || Gaeb90RecordView(line).Type() == 99;
    }
    last_line = FSatzNr;
  } catch (const Exception&) {  // NOLINT(bugprone-empty-catch): what was found so far stands
  }
  try {
    SetOpen(false);
  } catch (...) {
    LogDroppedException("TGaeb90Device::ReadHeader: closing the file");
  }
  SetDPKind(result);
  if (result != gkUnknown) CheckGaeb90Size(size, GetFileName());  // its header shows it is of this format
  if (result == gkD84 && damage)
    throw EGAEBFileDamaged(GAEBIncompleteText(GetFileName(), damage->line, damage->reason));
  if (result == gkD84 && !end_seen)
    throw EGAEBFileDamaged(GAEBIncompleteText(GetFileName(), last_line, LangGAEB::sREASON_NO_RECORD_99()));
  return result;
}

// ---- Reading a tender -------------------------------------------------------------------------------

// The state of one ParseBQ run and the handling of each record.
class TGaeb90Device::Parser {
 public:
  explicit Parser(TGaeb90Device& dev) : dev_(dev) {}

  // The BQ root, or nullptr when the file is no tender; raises what the model or the filer raise.
  TBQItem* Run();

 private:
  void Handle(const Gaeb90RecordView& rec, int type);
  // `message` followed by "(Zeile n)" of the record being read.
  [[nodiscard]] QString AtLine(const QString& message) const;
  // A record longer than 80 columns, cut before its type, or holding control bytes: one error per
  // record kind, with the first line.
  void CheckRecordShape(const QString& line);
  static constexpr qsizetype kGaeb90LineLength = 80;
  void FlushPending(int type);
  // A new item of that kind where it may go from the current item, after completing the current one.
  TBQItem* NextItem(TItemKind kind);
  void ApplyTextComplements();
  void NameLevel(const QString& label);
  void ReadStLNo(TBQItem& item, const Gaeb90RecordView& rec, Gaeb90Field field);
  void ReadCostGroups(TBQItem& item, const QString& din276, const QString& work, const QString& locality,
                      const Gaeb90RecordView* rec);
  TCG* FindOrAddCG(TCGType type, const QString& code);
  void ReadDiscount(TBQItem& item, std::optional<Extended> factor, std::optional<Extended> absolute,
                    std::optional<Extended> lump_sum);
  void AppendSummary(const QString& line);
  // Appends a line of a record `type` (25 or 12) to the current item's caption, up to
  // kMaxShortTextChars: from the first line that would pass it on, the caption is cut there, which is
  // reported when its records end. False for a line left out.
  bool AppendCaptionLine(const QString& line, int type);
  void Section32(const Gaeb90RecordView& rec);
  void Position21(const Gaeb90RecordView& rec);
  // Gives each run of positions marked base or alternative without a group number its group.
  void GroupUngroupedAlternatives();
  void Prices23(const Gaeb90RecordView& rec);

  // A number field; a field that holds something other than a number is an item error and reads empty.
  std::optional<Extended> Number(const Gaeb90RecordView& rec, Gaeb90Field field, TBQItem* item,
                                 const QString& value_name);
  [[nodiscard]] TBQCalcData* Calc(TBQItem& item) { return item.GetCalcData(dev_.CalcKind()); }
  // Plain text as the RTF an item keeps (7-bit: everything else is escaped).
  [[nodiscard]] QByteArray Rtf(const QString& text, bool long_text) {
    return dev_.PlainToRTF(text, long_text).toLatin1();
  }
  // Nothing but the root and its pre-remarks read yet: the pre-remark blocks stand before the
  // header records, which still belong to the BQ as a whole.
  [[nodiscard]] bool AtBQTop() const {
    return current_ == root_ || (current_ && current_->Kind() == ikPreRemark && current_->ParentItem() == root_);
  }

  TGaeb90Device& dev_;
  TBQItem* root_ = nullptr;
  TBQItem* current_ = nullptr;
  TBQItem* section_ = nullptr;  // where the next record 32 goes by the position rule
  QHash<QString, TBQItem*> sections_by_no_;
  // The texts a run of records makes, each bound as an item's text is.
  gaeb::internal::BoundedLines long_text_{kMaxPlainTextChars};
  gaeb::internal::BoundedLines pre_remark_{kMaxPlainTextChars};
  gaeb::internal::BoundedLines dbd_lines_{kMaxPlainTextChars};
  // The item whose short text (records 25) or section caption (records 12) is being cut, the type of
  // its records, and its full length.
  TBQItem* short_cut_item_ = nullptr;
  int short_cut_type_ = 0;
  qsizetype short_cut_size_ = 0;
  QString complement_refs_;
  bool complement_pending_ = false;
  int depth_ = 0;
  int deepest_named_ = 0;
  bool has_header_ = false;  // a record 00 of a tender phase was read
  int64_t items_ = 0;        // made so far, and the most the file's size gives
  int64_t max_items_ = 0;
  QString record_kind_;  // of the record being read
  // The items that got children, and the lists of bookings that got bookings, while the file is read:
  // each sorts them once at its end.
  std::vector<std::unique_ptr<gaeb::internal::SortChildrenOnce>> sort_once_;
  // The end record 99: its line and the count of positions and markup items it names.
  int64_t end_line_ = 0;
  std::optional<int64_t> end_count_;
  // Record kinds already reported for a wrong length or control bytes: each is reported once.
  QSet<QString> long_kinds_;
  QSet<QString> control_kinds_;
  gaeb::internal::Gaeb90HeaderMarks marks_;
  // The header summary, set as the BQ's text when the file is read (`summary_pending_`) unless a long
  // text of the BQ follows it.
  gaeb::internal::BoundedLines summary_{kMaxPlainTextChars};
  bool summary_pending_ = false;
  bool summary_names_project_ = false;
  gaeb::internal::CostGroupCompleter cg_groups_;  // groups added to the systems during this read
  // Positions whose record 21 marks them base or alternative ("G", "A") but gives no group number,
  // as some writers leave it out. Consecutive ones under one parent are one group: its bases and
  // its alternatives. The groups are numbered at the end of the file, after the highest group
  // number the file gives, so that none is taken twice.
  struct UngroupedAlternative {
    TBQItem* item;
    int run;
    bool alternative;
  };
  std::vector<UngroupedAlternative> ungrouped_;
  TBQItem* run_parent_ = nullptr;  // the parent of the run still open; nullptr when none is
  int runs_ = 0;
  int32_t highest_group_ = 0;
};

std::optional<Extended> TGaeb90Device::Parser::Number(const Gaeb90RecordView& rec, Gaeb90Field field, TBQItem* item,
                                                      const QString& value_name) {
  std::optional<Extended> value = rec.Number(field);
  if (!value) {
    const QString text = rec.Columns(Gaeb90Spec(field)).trimmed().toString();
    if (!text.isEmpty())
      dev_.Errors().AddError(item, AtLine(LangGAEB::sERROR_VALUE_NOT_A_NUMBER_2ss(
                                       {foundation::QuotedText(text), foundation::QuotedText(value_name)})));
  }
  return value;
}

TBQItem* TGaeb90Device::Parser::Run() {
  TProject* project = dev_.Project();
  if (!project || !project->Content()) return nullptr;
  const int64_t size = dev_.FTextFiler->Size();
  CheckGaeb90Size(size, dev_.GetFileName());
  max_items_ = MaxBQItems(size);
  root_ = project->Content()->BQs()->Add();
  root_->SetKind(ikBQ);
  root_->Post();
  root_->BQData()->Props()->InitQuantityCompatibility();
  current_ = root_;
  section_ = root_;
  dev_.InitGAEBInfo();

  QString line;
  gaeb::internal::Gaeb90DamageCheck damage_check(false);
  while (dev_.ReadRecord(line)) {
    if (const auto damage = damage_check.Take(dev_.FSatzNr, line, dev_.FTextFiler->LastLineControlBytes())) {
      // Zero bytes are what a crash or a bad disk leaves: nothing of the file is kept.
      sort_once_.clear();  // before the items go
      root_->Delete();
      root_ = current_ = section_ = nullptr;
      throw EGAEBFileDamaged(GAEBIncompleteText(dev_.GetFileName(), damage->line, damage->reason));
    }
    const Gaeb90RecordView rec(line);
    const int type = rec.Type();
    record_kind_ = line.left(2);
    CheckRecordShape(line);
    FlushPending(type);
    if (type == 0) {
      const TGAEBKind phase = gaeb::internal::ReadGaeb90HeaderFields(dev_, rec, marks_);
      dev_.SetDPKind(phase);
      if (!IsTenderPhase(phase)) {
        sort_once_.clear();  // before the items go
        root_->Delete();
        return nullptr;
      }
      has_header_ = true;
      root_->FNo().SetAsString(dev_.LVInfo().No().Value());
      const TOZ mask = TOZ::Create(rec.Text(F::kR00Mask).toUpper());
      dev_.SetOZ(mask);
      root_->BQData()->OZInfos()->SetOZMask(dev_.OZ().ToOZrecs());
      if (dev_.EntryLVInfoInLVText) {
        summary_.Clear();
        summary_names_project_ = false;
        AppendSummary(QStringLiteral("Datenaustauschphase: ") + dev_.GAEBInfo().DA());
        AppendSummary(marks_.short_text ? QStringLiteral("Kurztextfassung") : QStringLiteral("Langtextfassung"));
        AppendSummary(QStringLiteral("Vergabenummer des Auftraggebers: ") + dev_.AG().VergNr());
        AppendSummary(QStringLiteral("DV-Nr. des Auftraggebers: ") + dev_.AG().DVNr());
        AppendSummary(QStringLiteral("OZ-Maske: ") + dev_.OZ().GetMask());
        AppendSummary(QStringLiteral("Ausgabejahr GAEB: ") + marks_.version);
      }
    } else {
      Handle(rec, type);
    }
    dev_.IncProgress();
  }
  if (!has_header_) {    // no record 00: no phase, so no tender
    sort_once_.clear();  // before the items go
    root_->Delete();
    return nullptr;
  }
  FlushPending(gaeb::internal::kGaeb90Blank);
  ApplyTextComplements();
  if (summary_pending_) {
    root_->FText().SetAsAnsiString(Rtf(summary_.Text(), true));
    if (summary_.Cut()) dev_.Errors().AddError(root_, TextTooLongText(true, summary_.Length(), summary_.Kept()));
  }
  if (marks_.description_chars > kMaxPlainTextChars)
    dev_.Errors().AddError(
        LangGAEB::sERROR_TEXT_TOO_LONG_3sdd({LangGAEB::sVAL_PROJECT_DESCRIPTION(), int64_t{marks_.description_chars},
                                             int64_t{dev_.ProjInfo().Descrip().Text(0).size()}}));
  GroupUngroupedAlternatives();
  if (current_) current_->PostWithOwnObjects();
  for (const std::unique_ptr<gaeb::internal::SortChildrenOnce>& section : sort_once_) section->Done();
  sort_once_.clear();
  if (current_ != root_) root_->PostWithOwnObjects();  // number, caption, text and discount of the header
  // A tender without its end record, or with fewer positions than the end record counts, was cut:
  // nothing of it is kept.
  QString incomplete;
  int64_t line_no = dev_.FSatzNr;
  if (end_line_ == 0) {
    incomplete = LangGAEB::sREASON_NO_RECORD_99();
  } else if (const int64_t read = root_->GetTotalKindCount(TItemKinds{ikPosition, ikMarkup});
             end_count_ && *end_count_ != read) {
    incomplete = LangGAEB::sREASON_RECORD_99_COUNT_2dd({*end_count_, read});
    line_no = end_line_;
  }
  if (!incomplete.isEmpty()) {
    root_->Delete();
    root_ = nullptr;
    throw EGAEBFileDamaged(GAEBIncompleteText(dev_.GetFileName(), line_no, incomplete));
  }
  return root_;
}

QString TGaeb90Device::Parser::AtLine(const QString& message) const {
  return message + u' ' + LangGAEB::sMSG_AT_LINE_1d({int64_t{dev_.FSatzNr}});
}

void TGaeb90Device::Parser::CheckRecordShape(const QString& line) {
  const QString kind = line.left(2).trimmed();
  if (kind.isEmpty()) return;  // a blank record is passed over anyway
  const int64_t line_no = dev_.FSatzNr;
  // A record number of more than six digits (a file of more than 999999 records) lengthens a line.
  const auto numbered = [&line] {
    for (qsizetype i = 74; i < line.size(); ++i)
      if (!line[i].isDigit()) return false;
    return true;
  };
  // A line beyond the reader's bound came cut: it has its length as the file has it.
  const int64_t length = std::max<int64_t>(line.size(), dev_.FTextFiler->LastLineLength());
  const bool too_long = length > line.size() || (line.size() > kGaeb90LineLength && !numbered());
  if ((too_long || line.trimmed().size() < 2) && !long_kinds_.contains(kind)) {
    long_kinds_.insert(kind);
    dev_.Errors().AddError(LangGAEB::sERROR_GAEB90_RECORD_LENGTH_3sdd({kind, length, line_no}));
  }
  if (dev_.FTextFiler->LastLineHadControlBytes() && !control_kinds_.contains(kind)) {
    control_kinds_.insert(kind);
    dev_.Errors().AddError(LangGAEB::sERROR_GAEB90_RECORD_BYTES_2sd({kind, line_no}));
  }
}

void TGaeb90Device::Parser::FlushPending(int type) {
  if (type != 26 && !long_text_.IsEmpty()) {
    if (current_) {
      current_->FText().SetAsAnsiString(Rtf(long_text_.Text(), true));
      if (current_ == root_) summary_pending_ = false;  // the BQ's own text comes after the summary
      if (long_text_.Cut())
        dev_.Errors().AddError(current_, TextTooLongText(true, long_text_.Length(), long_text_.Kept()));
    }
    long_text_.Clear();
    ApplyTextComplements();
  }
  if (type != short_cut_type_ && short_cut_item_ != nullptr) {
    dev_.Errors().AddError(short_cut_item_, TextTooLongText(false, short_cut_size_));
    short_cut_item_ = nullptr;
  }
  if (type != gaeb::internal::kGaeb90T1 && !pre_remark_.IsEmpty()) {
    const QString text = pre_remark_.Text();
    const bool cut = pre_remark_.Cut();
    const qsizetype length = pre_remark_.Length();
    const qsizetype kept = pre_remark_.Kept();
    pre_remark_.Clear();
    TBQItem* item = NextItem(ikPreRemark);
    item->FText().SetAsAnsiString(Rtf(text, true));
    if (cut) dev_.Errors().AddError(item, TextTooLongText(true, length, kept));
  }
  if (type != 79 && !dbd_lines_.IsEmpty()) {
    if (current_ && (current_->IsQuantityAble() || current_->Kind() == ikRemark || current_->Kind() == ikPerformText)) {
      TDBDParams params;
      params.SetGAEBText(dbd_lines_.Text());
      if (params.IsSetFromText()) current_->WriteTextParams(&params);
      if (dbd_lines_.Cut())
        dev_.Errors().AddError(
            current_, LangGAEB::sERROR_TEXT_TOO_LONG_3sdd(
                          {LangGAEB::sVAL_DBD_TEXT(), int64_t{dbd_lines_.Length()}, int64_t{dbd_lines_.Kept()}}));
    }
    dbd_lines_.Clear();
  }
}

TBQItem* TGaeb90Device::Parser::NextItem(TItemKind kind) {
  ApplyTextComplements();
  if (current_) {
    current_->Post();
    if (dev_.OnItemReaded) dev_.OnItemReaded(dev_, *current_);
  }
  if (++items_ > max_items_) {
    // Far more items than a file of this size holds: nothing of it is kept.
    const QString reason =
        LangGAEB::sREASON_TOO_MANY_ITEMS_GAEB90_2ds({max_items_, foundation::QuotedText(record_kind_)});
    sort_once_.clear();
    root_->Delete();
    root_ = current_ = section_ = nullptr;
    throw EGAEBFileDamaged(GAEBTooDenseText(dev_.GetFileName(), dev_.FSatzNr, reason));
  }
  // A position after a position goes beside it: the item that took the one before asked again whether
  // it holds only positions and their like looked at all its children, for each position (n*n/2 for
  // a section of n). The item made last is the one before, so nothing but it came in there since.
  // (A position the rules placed nowhere went into the BQ root, as the next one does.)
  const auto position_like = [](TItemKind k) { return k == ikPosition || k == ikMarkup; };
  TBQItem* const from = current_ ? current_ : root_;
  if (TBQItem* beside = from->ParentItem();
      beside != nullptr && beside->IsBQorStruct() && position_like(kind) && position_like(from->Kind())) {
    current_ = beside->Add(kind);
  } else {
    current_ = from->CreateRelationItem(kind);
  }
  // Its parent sorts its children once they are all read.
  if (TBQItem* parent = current_->ParentItem(); parent != nullptr && !parent->IsPreventSort())
    sort_once_.push_back(std::make_unique<gaeb::internal::SortChildrenOnce>(*parent));
  return current_;
}

void TGaeb90Device::Parser::ApplyTextComplements() {
  if (!complement_pending_) return;
  const QString refs = complement_refs_;
  complement_refs_.clear();
  complement_pending_ = false;
  if (!current_) return;
  std::unique_ptr<TTextParams> params = current_->CreateTextParams();
  if (auto* dbd = dynamic_cast<TDBDParams*>(params.get())) {
    const QString text = dev_.RTFToPlain(QString::fromLatin1(current_->FText().AsAnsiString()));
    current_->FText().SetAsAnsiString(Rtf(dbd->CorrectGAEB90Text(text, refs), true));
    // The complements stand where the text's marked lines put them, whatever the numbers of the
    // records 79 said: the item keeps those places.
    current_->WriteTextParams(dbd);
    return;
  }
  if (params || refs.trimmed().isEmpty()) return;
  TStdTextParams std_params;
  int entries = 0;
  for (const QString& ref : refs.split(kCRLF)) {
    if (ref.trimmed().isEmpty()) continue;
    const QString no = ref.left(2);
    if (std_params.IndexOf(no) >= 0) continue;
    std_params.AddVarNr(no, ref.size() > 2 && ref[2].toUpper() == u'B');
    ++entries;
  }
  if (entries > 0) current_->WriteTextParams(&std_params);
}

void TGaeb90Device::Parser::NameLevel(const QString& label) {
  if (depth_ <= deepest_named_) return;
  deepest_named_ = depth_;
  if (AtBQTop()) root_->BQData()->OZInfos()->CheckOZName(label, depth_);
  TOZ oz = dev_.OZ();
  const int index = oz.Find(TBQOZinfo::ozkStruct, depth_);
  if (index >= 0) {
    oz.OZ[static_cast<size_t>(index)].Name = label;
    dev_.SetOZ(oz);
  }
}

void TGaeb90Device::Parser::ReadStLNo(TBQItem& item, const Gaeb90RecordView& rec, Gaeb90Field field) {
  const QString no = rec.Text(field).trimmed();
  if (no.isEmpty()) return;
  TStLParams params;
  params.SetAsGAEBNo(no);
  item.WriteTextParams(&params);
}

bool TGaeb90Device::Parser::AppendCaptionLine(const QString& line, int type) {
  const QString caption = current_->CapFull();
  if (short_cut_item_ == current_ || caption.size() + 2 + line.size() > kMaxShortTextChars) {
    if (short_cut_item_ != current_) short_cut_size_ = caption.size();
    short_cut_item_ = current_;
    short_cut_type_ = type;
    short_cut_size_ += 2 + line.size();
    return false;
  }
  current_->SetCapFull(caption.isEmpty() ? line : caption + kCRLF + line);
  return true;
}

void TGaeb90Device::Parser::AppendSummary(const QString& line) {
  summary_.Add(line);
  summary_pending_ = true;
}

void TGaeb90Device::Parser::Handle(const Gaeb90RecordView& rec, int type) {
  using gaeb::internal::kGaeb90Blank;
  using gaeb::internal::kGaeb90T0;
  using gaeb::internal::kGaeb90T1;
  using gaeb::internal::kGaeb90T9;
  TProject* project = dev_.Project();
  switch (type) {
    case 1:
      gaeb::internal::ReadGaeb90HeaderFields(dev_, rec, marks_);
      root_->FCap().SetAsString(dev_.LVInfo().Cap().Value());
      return;
    case 2: {
      const bool names_project = dev_.ProjInfo().Cap().isEmpty();  // later records 02 describe it
      gaeb::internal::ReadGaeb90HeaderFields(dev_, rec, marks_);
      gaeb::internal::ApplyGaeb90HeaderToProject(dev_, 2, names_project);
      // One "Projekt: " line, however many records 02 follow: the later ones are description lines.
      if (dev_.EntryLVInfoInLVText && !dev_.ProjInfo().Cap().isEmpty() && !summary_names_project_) {
        AppendSummary(QStringLiteral("Projekt: ") + dev_.ProjInfo().Cap());
        summary_names_project_ = true;
      }
      return;
    }
    case 3: {
      gaeb::internal::ReadGaeb90HeaderFields(dev_, rec, marks_);
      const QString name = dev_.AG().Name1();
      gaeb::internal::ApplyGaeb90HeaderToProject(dev_, 3, false);
      if (dev_.EntryLVInfoInLVText && !name.isEmpty()) AppendSummary(QStringLiteral("Bauherr: ") + name);
      return;
    }
    case 4: {
      gaeb::internal::ReadGaeb90HeaderFields(dev_, rec, marks_);
      const QString name = dev_.AN().Name1();
      if (dev_.EntryLVInfoInLVText && !name.isEmpty()) AppendSummary(QStringLiteral("Bieter: ") + name);
      return;
    }
    case 6: {
      if (!AtBQTop()) return;
      const int count = std::clamp<int>(static_cast<int>(rec.Integer(F::kR06Count).value_or(0)), 0, kMaxUPNames);
      const Gaeb90Field names[] = {F::kR06Name1, F::kR06Name2, F::kR06Name3, F::kR06Name4};
      QStringList list;
      for (int i = 0; i < count; ++i) list << rec.Text(names[i]);
      root_->BQData()->UPNames()->SetUPNames(list);
      return;
    }
    case 8: {
      gaeb::internal::ReadGaeb90HeaderFields(dev_, rec, marks_);
      const QString cur = dev_.ProjInfo().Cur();
      const QString label = dev_.ProjInfo().CurLbl();
      gaeb::internal::ApplyGaeb90HeaderToProject(dev_, 8, false);
      if (dev_.EntryLVInfoInLVText && (!cur.isEmpty() || !label.isEmpty()))
        AppendSummary(QStringLiteral("Währung: ") + label + QStringLiteral(" (") + cur + u')');
      return;
    }
    case 7:
    case 10:
    case 33:
    case 34:
    case 35:
    case 45:
    case 46:
    case 47:
    case kGaeb90T0:
    case kGaeb90T9:
    case kGaeb90Blank:
      return;
    case 11: {
      ++depth_;
      run_parent_ = nullptr;
      NameLevel(rec.Text(F::kR11LevelLabel));
      const QString oz = rec.Text(F::kR11OZ);
      TBQItem* item = NextItem(dev_.KindFromNo(oz));
      section_ = item;
      const QString no = dev_.OZToDottedNo(oz);
      item->FNo().SetAsString(no);
      if (!no.isEmpty()) sections_by_no_.insert(TBQItem::NormalizeNo(no), item);
      const QChar kind = rec.Char(F::kR11PriceKind);
      if (kind == u'A' || kind == u'G') {
        TItemPriceKinds kinds = item->GetPriceKinds(dev_.CalcKind());
        kinds.Exclude(ipkBase);
        kinds.Exclude(ipkAlternate);
        kinds.Exclude(ipkToggleBaseAlter);
        kinds.Include(kind == u'A' ? ipkAlternate : ipkBase);
        item->SetPriceKinds(dev_.CalcKind(), kinds);
        const int32_t group = static_cast<int32_t>(rec.Integer(F::kR11BaseNo).value_or(0));
        item->FBaseNo().SetAsInteger(group);
        highest_group_ = std::max(highest_group_, group);
        if (kind == u'A') item->FAlterNo().SetAsInteger(static_cast<int32_t>(rec.Integer(F::kR11AlterNo).value_or(0)));
      }
      return;
    }
    case 12:
      if (current_ && current_ == section_ && current_->Kind() == ikStruct)
        (void)AppendCaptionLine(rec.Text(F::kR12CaptionLine), type);
      return;
    case 20: {
      TBQItem* item = NextItem(ikRemark);
      ReadStLNo(*item, rec, F::kR20StLNo);
      return;
    }
    case 21:
      Position21(rec);
      return;
    case 22:
    case 23:
      Prices23(rec);
      return;
    case 24: {
      TBQItem* item = NextItem(ikSubDescr);
      const QString no = rec.Text(F::kR24Number).trimmed();
      if (!no.isEmpty()) item->FNo().SetAsString(QStringLiteral("   ") + no);
      item->FUPUnit().SetAsString(rec.Text(F::kR24Unit));
      if (const auto quantity = Number(rec, F::kR24Quantity, item, LangGAEB::sVAL_QUANTITY())) {
        dev_.CheckQuantityDecs(*item, gaeb::internal::Gaeb90NumberText(rec, F::kR24Quantity));
        if (TBQCalcData* calc = Calc(*item)) calc->FQuantity().SetAsFloat(static_cast<double>(*quantity));
      }
      ReadStLNo(*item, rec, F::kR24StLNo);
      return;
    }
    case 25:
      if (current_ && !current_->IsBQorStruct()) {
        if (!AppendCaptionLine(rec.Text(F::kR25Text), type)) return;
        const QString knr = rec.Text(F::kR25ComplementNo);
        if (!knr.isEmpty() && current_->GetIsLibPos(TBQItem::lkSTLB)) {
          std::unique_ptr<TTextParams> params = current_->CreateTextParams();
          if (auto* stl = dynamic_cast<TStLParams*>(params.get())) {
            stl->AddKNrShort(knr);
            current_->WriteTextParams(stl);
          }
        }
      }
      return;
    case 26: {
      if (long_text_.IsEmpty()) {
        complement_refs_.clear();
        complement_pending_ = false;
      }
      // Cut there, reported when the text ends; the line's complement reference goes with it.
      if (!long_text_.Add(rec.Text(F::kR26Text))) return;
      const QString ref = rec.Text(F::kR26ComplementRef);
      if (!ref.trimmed().isEmpty() && current_ && current_->GetIsLibPos(TBQItem::lkSTLB)) {
        std::unique_ptr<TTextParams> params = current_->CreateTextParams();
        if (auto* stl = dynamic_cast<TStLParams*>(params.get())) {
          stl->AddKNr(ref);
          current_->WriteTextParams(stl);
          return;
        }
      }
      if (complement_pending_) complement_refs_ += kCRLF;
      complement_refs_ += ref;
      complement_pending_ = true;
      return;
    }
    case 27:
      if (current_ && current_->IsCGAble())
        ReadCostGroups(*current_, rec.Text(F::kR27Din276), rec.Text(F::kR27WorkCategory), rec.Text(F::kR27Locality),
                       &rec);
      return;
    case 28:
      if (current_) {
        const QString oz = rec.Text(F::kR28RefOZ).trimmed();
        if (!oz.isEmpty())
          dev_.ResolveRefNo(*current_, dev_.OZToDottedNo(rec.Text(F::kR28RefOZ)), false);
        else
          dev_.ResolveRefNo(*current_, rec.Text(F::kR28PerformDescrNo), true);
      }
      return;
    case 30:
      if (current_ && current_->IsUPAble()) {
        TBQCalcData* calc = Calc(*current_);
        if (!calc) return;
        if (current_->IsUPSplitt()) {
          const Gaeb90Field fields[] = {F::kR30Component1, F::kR30Component2, F::kR30Component3, F::kR30Component4};
          const int count = std::min(kMaxUPNames, root_->BQData()->UPNames()->UPCount());
          for (int i = 0; i < count; ++i) {
            const auto kind = static_cast<TUPKind>(ukUP1 + i);
            const auto value = Number(rec, fields[i], current_, LangGAEB::sVAL_EP());
            if (!value) {
              calc->SetUPValIsNull(kind, true);
              continue;
            }
            dev_.CheckUPDecs(*current_, gaeb::internal::Gaeb90NumberText(rec, fields[i]));
            calc->SetUPVal(kind, Currency::FromExtended(*value));
          }
        }
        if (const auto hours = Number(rec, F::kR30UnitTime, current_, LangGAEB::sVAL_TIME()))
          current_->FUnitTime().SetAsFloat(static_cast<double>(*hours * 60));
        else
          current_->FUnitTime().Clear();
      }
      return;
    case 31: {
      run_parent_ = nullptr;
      ApplyTextComplements();
      if (current_) {
        current_->Post();
        TBQItem* up = current_;
        while (up && !up->IsBQorStruct()) up = up->ParentItem();
        if (up) current_ = up->ParentItem() ? up->ParentItem() : up;
      }
      --depth_;
      return;
    }
    case 32:
      Section32(rec);
      return;
    case 41: {
      TBQItem* item = NextItem(ikPerformMain);
      item->FNo().SetAsString(rec.Text(F::kR41Number));
      item->FCap().SetAsString(rec.Text(F::kR41Caption));
      dev_.RegisterPerformDescr(*item);
      return;
    }
    case 42: {
      TBQItem* item = NextItem(ikPerformText);
      ReadStLNo(*item, rec, F::kR20StLNo);
      return;
    }
    case 75:
      if (!current_) return;
      if (current_->IsCGAble()) ReadCostGroups(*current_, rec.Text(F::kR75Din276), QString(), QString(), nullptr);
      if (current_->IsUPAble()) {
        TBQCalcData* calc = Calc(*current_);
        if (!calc) return;
        if (const auto hours = Number(rec, F::kR75UnitTime, current_, LangGAEB::sVAL_TIME()))
          current_->FUnitTime().SetAsFloat(static_cast<double>(*hours * 60));
        if (calc->FUP().IsNull()) {
          if (const auto up = Number(rec, F::kR75UnitPrice, current_, LangGAEB::sVAL_EP())) {
            dev_.CheckUPDecs(*current_, gaeb::internal::Gaeb90NumberText(rec, F::kR75UnitPrice));
            calc->FUP().SetAsCurrency(Currency::FromExtended(*up));
            dev_.CheckTotalInRange(*current_, nullptr, calc);
          }
        }
        const std::pair<Gaeb90Field, TUPKind> ranges[] = {{F::kR75LowestUP, ukMin}, {F::kR75HighestUP, ukMax}};
        for (const auto& [field, kind] : ranges) {
          if (const auto value = Number(rec, field, current_, LangGAEB::sVAL_EP())) {
            dev_.CheckUPDecs(*current_, gaeb::internal::Gaeb90NumberText(rec, field));
            calc->SetUPVal(kind, Currency::FromExtended(*value));
          }
        }
      }
      return;
    case 79:
      (void)dbd_lines_.Add(rec.Text(F::kR79Line));
      return;
    case 99: {
      end_line_ = dev_.FSatzNr;
      end_count_ = rec.Integer(F::kR99ItemCount);
      TLVInfo& lv = dev_.LVInfo();
      if (const auto vat = Number(rec, F::kR99Vat, nullptr, LangGAEB::sVAL_MWST())) {
        lv.VAT().SetValue(static_cast<double>(*vat));
        dev_.CheckFileVAT(nullptr);
        if (dev_.ReadToProject && project && !lv.VAT().IsNull()) project->FVAT().SetAsFloat(lv.VAT().Value());
      }
      if (const auto skonto = Number(rec, F::kR99CashDiscount, nullptr, LangGAEB::sVAL_SKONTO()))
        lv.Skonto().SetValue(static_cast<double>(*skonto));
      if (const auto days = rec.Integer(F::kR99CashDiscountDays)) lv.SkontoDays().SetValue(static_cast<int32_t>(*days));
      ReadDiscount(*root_, Number(rec, F::kR99DiscountFactor, nullptr, LangGAEB::sVAL_DISCOUNT()),
                   Number(rec, F::kR99DiscountAbsolute, nullptr, LangGAEB::sVAL_DISCOUNT()),
                   Number(rec, F::kR99DiscountLumpSum, nullptr, LangGAEB::sVAL_DISCOUNT()));
      return;
    }
    case kGaeb90T1:
      (void)pre_remark_.Add(rec.Text(F::kT1Text));
      return;
    default:
      dev_.Errors().AddError(AtLine(LangGAEB::sERROR_UNKNOWN_LINE_KIND_1s({rec.Line().left(2).toString()})));
      return;
  }
}

void TGaeb90Device::Parser::Position21(const Gaeb90RecordView& rec) {
  const bool markup = rec.Char(F::kR21Markup) == u'Z';
  TBQItem* item = NextItem(markup ? ikMarkup : ikPosition);
  const TBQItem::TCalcKind calc_kind = dev_.CalcKind();
  if (!markup) {
    if (rec.Char(F::kR21Markup) == u'E') item->SetIsFlagSet(TBQItem::ifMarkuped, true);
    if (rec.Char(F::kR21FreeQuantity) == u'X') item->SetIsFreeQuantity(true);
    if (rec.Char(F::kR21UPSplit) == u'X')
      item->SetUPComponents(TUPcomponents{ukUP1, ukUP2, ukUP3, ukUP4, ukUP5, ukUP6});
  }
  if (rec.Char(F::kR21Removed) == u'R') {
    item->SetIsRemoved(calc_kind, true);
    item->FCap().SetAsString(LangGAEB::sCAP_POS_INVALID());
  }
  if (const auto add_no = rec.Integer(F::kR21AddNo); add_no && *add_no > 0)
    item->FAddNo().SetAsInteger(static_cast<int32_t>(*add_no));
  item->FNo().SetAsString(dev_.OZToDottedNo(rec.Text(F::kR21OZ)));
  if (item->IsQuantityAble()) item->FUPUnit().SetAsString(rec.Text(F::kR21Unit));

  TItemPriceKinds kinds;
  const QChar base_alter = rec.Char(F::kR21PriceKind);
  if (base_alter == u'G') kinds.Include(ipkBase);
  if (base_alter == u'A') kinds.Include(ipkAlternate);
  const QChar provis = rec.Char(F::kR21Provisional);
  if (provis == u'M') kinds.Include(ipkProvisTP);
  if (provis == u'E') kinds.Include(ipkProvisNoTP);
  item->SetPriceKinds(calc_kind, kinds);
  if (item->IsPriceKind1Able() && (base_alter == u'G' || base_alter == u'A')) {
    const bool alternative = base_alter == u'A';
    if (const auto base_no = rec.Integer(F::kR21BaseNo); base_no && *base_no > 0) {
      const auto group = static_cast<int32_t>(*base_no);  // three digits at most
      item->FBaseNo().SetAsInteger(group);
      highest_group_ = std::max(highest_group_, group);
      // An alternative whose number in the group is left out is still an alternative: the first.
      if (alternative)
        item->FAlterNo().SetAsInteger(
            static_cast<int32_t>(std::max<int64_t>(rec.Integer(F::kR21AlterNo).value_or(0), 1)));
      run_parent_ = nullptr;
    } else {
      if (run_parent_ != item->ParentItem()) {
        ++runs_;
        run_parent_ = item->ParentItem();
      }
      ungrouped_.push_back({item, runs_, alternative});
    }
  } else {
    run_parent_ = nullptr;
  }

  if (item->IsQuantityAble()) {
    if (const auto quantity = Number(rec, F::kR21Quantity, item, LangGAEB::sVAL_QUANTITY())) {
      dev_.CheckQuantityDecs(*item, gaeb::internal::Gaeb90NumberText(rec, F::kR21Quantity));
      if (TBQCalcData* calc = Calc(*item)) calc->FQuantity().SetAsFloat(static_cast<double>(*quantity));
    }
  }
  ReadStLNo(*item, rec, F::kR21StLNo);
  if (item->IsLumpSumItem()) {
    TBQCalcData* calc = Calc(*item);
    if (calc && calc->FQuantity().IsNull()) calc->FQuantity().SetAsFloat(1);
  }
}

void TGaeb90Device::Parser::GroupUngroupedAlternatives() {
  for (const UngroupedAlternative& ungrouped : ungrouped_) {
    TBQItem& item = *ungrouped.item;
    item.FBaseNo().SetAsInteger(highest_group_ + ungrouped.run);
    if (ungrouped.alternative) item.FAlterNo().SetAsInteger(1);
    if (&item != current_) item.Post();  // the current item is posted with the rest of the file
  }
  ungrouped_.clear();
}

void TGaeb90Device::Parser::Prices23(const Gaeb90RecordView& rec) {
  if (!current_) return;
  TBQItem& item = *current_;
  TBQCalcData* calc = Calc(item);
  if (!calc) return;
  if (item.IsUPAble()) {
    // Each write of a unit price stamps its date: one write per record.
    if (const auto up = Number(rec, F::kR23UnitPrice, &item, LangGAEB::sVAL_EP())) {
      dev_.CheckUPDecs(item, gaeb::internal::Gaeb90NumberText(rec, F::kR23UnitPrice));
      calc->FUP().SetAsCurrency(Currency::FromExtended(*up));
    } else if (!calc->FUP().IsNull()) {
      calc->FUP().Clear();
    }
    if (item.IsLumpSumItem() && calc->FUP().IsNull()) {
      if (const auto total = Number(rec, F::kR23TotalPrice, &item, LangGAEB::sVAL_GP()))
        calc->FUP().SetAsCurrency(Currency::FromExtended(*total));
    }
    if (item.IsFreeQuantity()) {
      const auto quantity = Number(rec, F::kR23FreeQuantity, &item, LangGAEB::sVAL_QUANTITY());
      if (quantity) {
        dev_.CheckQuantityDecs(item, gaeb::internal::Gaeb90NumberText(rec, F::kR23FreeQuantity));
        calc->FQuantity().SetAsFloat(static_cast<double>(*quantity));
      } else {
        calc->FQuantity().Clear();
      }
    }
    dev_.CheckTotalInRange(item, nullptr, calc);
    // The position's discount, so that the totals are the file's.
    if (rec.Type() == 23) {
      if (const auto percent = gaeb::internal::Gaeb90DiscountOfFactor(
              Number(rec, F::kR23DiscountFactor, &item, LangGAEB::sVAL_DISCOUNT()));
          percent && dev_.IsFileDiscountTaken(item, dkPercent, static_cast<double>(*percent)))
        calc->FDiscount().SetAsFloat(static_cast<double>(*percent));
    }
  } else if (item.Kind() == ikMarkup) {
    if (const auto percent = Number(rec, F::kR23MarkupPercent, &item, LangGAEB::sVAL_MARKUP()))
      calc->FQuantity().SetAsFloat(static_cast<double>(*percent));
  }
}

void TGaeb90Device::Parser::ReadDiscount(TBQItem& item, std::optional<Extended> factor,
                                         std::optional<Extended> absolute, std::optional<Extended> lump_sum) {
  TBQCalcData* calc = Calc(item);
  if (!calc) return;
  TDiscountKind kind = dkPercent;
  double value = 0;
  if (factor) {
    const auto percent = gaeb::internal::Gaeb90DiscountOfFactor(factor);
    if (!percent) return;  // a factor of 1 is no discount
    value = static_cast<double>(*percent);
  } else if (absolute) {
    kind = dkAbsolute;
    value = static_cast<double>(dev_.DiscountAbsNegativ ? -*absolute : *absolute);
  } else if (lump_sum) {
    kind = dkLumpSum;
    value = static_cast<double>(*lump_sum);
  } else {
    return;
  }
  if (!dev_.IsFileDiscountTaken(item, kind, value)) return;
  calc->SetDiscountKind(kind);
  calc->FDiscount().SetAsFloat(value);
  calc->Post();
}

void TGaeb90Device::Parser::Section32(const Gaeb90RecordView& rec) {
  // The record names its section. Writers that leave out some records 32 make the position rule
  // (each record closes the section last opened) land on the wrong section, so the number wins
  // when it names a section of this BQ.
  TBQItem* target = nullptr;
  const QString no = dev_.OZToDottedNo(rec.Text(F::kR32OZ));
  if (!no.isEmpty()) target = sections_by_no_.value(TBQItem::NormalizeNo(no), nullptr);
  if (!target) target = section_;
  if (!target) return;
  ReadDiscount(*target, Number(rec, F::kR32DiscountFactor, target, LangGAEB::sVAL_DISCOUNT()),
               Number(rec, F::kR32DiscountAbsolute, target, LangGAEB::sVAL_DISCOUNT()),
               Number(rec, F::kR32DiscountLumpSum, target, LangGAEB::sVAL_DISCOUNT()));
  section_ = target->ParentItem();
}

TCG* TGaeb90Device::Parser::FindOrAddCG(TCGType type, const QString& code) {
  TCGList* cgs = dev_.ProjCGs();
  if (!cgs) return nullptr;
  const bool dotted = code.contains(u'.');
  for (TCG* cg = cgs->FirstChild(); cg; cg = cg->NextSibling()) {
    if (cg->Typ() != type) continue;
    if (type == cgtDIN276 && (cg->GetDIN276Kind() != 1 || (dotted && cg->FYear().AsInteger() != 1981))) continue;
    return cg;
  }
  if (!dev_.CompleteCGs) return nullptr;
  TCG* cg = cgs->Add();
  cg->SetTyp(type);
  if (type == cgtDIN276) {
    cg->SetDIN276Kind(1);
    Edition edition = kDin276Editions[std::size(kDin276Editions) - 1];
    if (dotted) {
      edition = kDin276Dotted;
    } else if (const TDateTime file_date = dev_.LVInfo().FileDate().Value(); file_date > 0) {
      const int year = DecodeDate(file_date).year;
      for (const Edition& e : kDin276Editions) {
        if (e.year <= year) {
          edition = e;
          break;
        }
      }
    }
    cg->FYear().SetAsInteger(edition.year);
    cg->FMonth().SetAsInteger(edition.month);
  }
  cg->Post();
  return cg;
}

void TGaeb90Device::Parser::ReadCostGroups(TBQItem& item, const QString& din276, const QString& work,
                                           const QString& locality, const Gaeb90RecordView* rec) {
  TCGSplittType split = cgtPercent;
  TDouble value(100);
  std::optional<QString> group;
  if (rec && !rec->Columns(Gaeb90Spec(F::kR27Share)).trimmed().isEmpty()) {
    if (const auto share = rec->Number(F::kR27Share)) {
      split = cgtQuantity;
      value = TDouble(static_cast<double>(*share));
      group = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    }
  }
  const std::pair<TCGType, QString> fields[] = {{cgtDIN276, din276}, {cgtWorkCategory, work}, {cgtLocality, locality}};
  for (const auto& [type, code] : fields) {
    if (code.isEmpty()) continue;
    TCG* cg = FindOrAddCG(type, code);
    if (!cg) continue;
    if (dev_.CompleteCGs) cg_groups_.Complete(*cg, code, dev_.Project());
    TBQCGRefList* bookings = item.GetCGs(dev_.CalcKind());
    // Each booking posted had the list sort and check all of them: the list sorts once the file
    // is read.
    if (!bookings->IsPreventSort()) sort_once_.push_back(std::make_unique<gaeb::internal::SortChildrenOnce>(*bookings));
    bookings->AddEntry(code, split, TInt64(), TBQItem::ckEstimate, group ? &*group : nullptr, value,
                       cg->FID().AsLargeInt());
  }
}

TBQItem* TGaeb90Device::ParseBQ() {
  Parser parser(*this);
  return parser.Run();
}

TBQItem* TGaeb90Device::ReadBQ() {
  Clear();
  ClearErrors();
  Header().Clear();
  FTextFiler->SetReadOnly(true);
  TBQItem* root = nullptr;
  try {
    SetOpen(true);
    // A file of millions of faulty records keeps no more messages than a file of its size keeps items.
    Errors().SetMaxEntries(MaxBQItems(FTextFiler->Size()));
    root = ParseBQ();
  } catch (...) {
    Errors().SetMaxEntries(0);
    try {
      SetOpen(false);
    } catch (...) {  // the first error is the one to report
      LogDroppedException("TGaeb90Device::ReadBQ: closing the file");
    }
    throw;
  }
  Errors().SetMaxEntries(0);
  if (const int64_t dropped = Errors().DroppedCount(); dropped > 0)
    Errors().AddError(LangGAEB::sERROR_MESSAGES_LEFT_OUT_1d({dropped}));
  SetOpen(false);
  if (root && Errors().FullCount() > 0) DoVerifyError();
  return root;
}
