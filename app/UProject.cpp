#include "app/UProject.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "app/Lang.UProject.h"
#include "app/UGlobals.h"
#include "app/ULangMain.h"
#include "foundation/ErrorLog.h"
#include "foundation/Exceptions.h"
#include "foundation/FileText.h"
#include "foundation/Utils.CurrFct.h"
#include "foundation/Utils.FileTools.h"
#include "foundation/Utils.HierPars.h"
#include "gaeb/LangDevTexts.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Errors.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._2000.h"
#include "gaeb/Utils.HierPars.GAEB2000.h"
#include "model/BidValueRules.h"
#include "model/ItemText.h"
#include "model/ItemValues.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.Calc.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "output/Lang.Report.BQ.h"
#include "text/RTFContainer.h"
#include "text/RUZU.Lib.TextParams.h"
#include "text/Utils.RTF.Std.h"
#include "text/Utils.Text.Access.h"

using namespace Qt::StringLiterals;

namespace {

bool g_bidder_text_graphics_allowed = false;
bool g_bidder_text_plain_only = false;

QString DefaultProjFolder() { return SettingsRootName() + QStringLiteral("\\Default\\Proj"); }
QString CompFolder() { return SettingsRootName() + QStringLiteral("\\Comp"); }
QStringList ControllerFolder() { return {}; }  // the controller has no name: its folder is the root

// The file-not-found message of the operating system, the way every Windows program shows it.
QString FileNotFoundText(const QString& file_name) {
  return QStringLiteral("Das System kann die angegebene Datei nicht finden.\r\n\"%1\"").arg(file_name);
}

// The messages of a bid's write run with the notes of the components taken with fewer places
// (TDProject::FitUPComponents) in front, after the line saying that the file was written where the run
// begins with it; a run that found nothing else begins with that line when it `wrote` the file.
void PutFittedNotesFirst(TItemErrors& errors, const std::vector<TDProject::TFittedUPComponent>& fitted, bool wrote) {
  TItemErrors combined;
  int from = 0;
  const QString written = LangGAEB::sCOMMENT_FILE_WAS_WRITTEN();
  if (errors.FullCount() > 0 && errors.GetItem(0).Kind() == iekComment && errors.GetItem(0).Error() == written) {
    combined.CreateFrom(errors.GetItem(0));
    from = 1;
  } else if (errors.FullCount() == 0 && wrote) {
    combined.AddComment(written);
  }
  for (const TDProject::TFittedUPComponent& f : fitted) combined.AddEntry(iekError, f.Item, f.Note, {});
  for (int i = from; i < errors.FullCount(); ++i) combined.CreateFrom(errors.GetItem(i));
  errors.Clear();
  errors.Add(combined);
}

// A text is blank when it holds nothing but control characters, blanks, "'", "." and "_".
bool IsBlankText(const QString& text) {
  for (const QChar ch : text) {
    const char16_t c = ch.unicode();
    if (c <= 32 || c == u'\'' || c == u'.' || c == u'_') continue;
    return false;
  }
  return true;
}

// What identifies the file a save wrote: it exists, and it is not the file that stood there before.
struct FileStamp {
  bool exists = false;
  ino_t inode = 0;
  int64_t mtime_ns = 0;
  off_t size = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const QString& file_name) {
  FileStamp stamp;
  struct stat st {};
  if (::stat(QFile::encodeName(file_name).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return stamp;
  stamp.exists = true;
  stamp.inode = st.st_ino;
  stamp.mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.size = st.st_size;
  return stamp;
}

// Runs `action` at the end of a scope (progress end, handler removal), also during unwinding.
template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ~ScopeExit() { f_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  F f_;
};

// What reading a bid back changes before it is known to succeed: the bidders the reading device adds
// to the BQ and the project's modified flags. Undo deletes those bidders and sets the flags back.
class BidReadUndo {
 public:
  BidReadUndo(TProject& project, TBQItem& bq)
      : project_(project),
        bidders_(*bq.BQData()->Bidders()),
        modified_(project.IsModified()),
        child_modified_(project.IsChildModified()) {
    for (TBQBidder* bidder = bidders_.FirstChild(); bidder != nullptr; bidder = bidder->NextSibling())
      before_.insert(bidder->FID().AsLargeInt());
  }
  BidReadUndo(const BidReadUndo&) = delete;
  BidReadUndo& operator=(const BidReadUndo&) = delete;

  void Undo() {
    std::vector<TBQBidder*> added;
    for (TBQBidder* bidder = bidders_.FirstChild(); bidder != nullptr; bidder = bidder->NextSibling())
      if (!before_.contains(bidder->FID().AsLargeInt())) added.push_back(bidder);
    for (TBQBidder* bidder : added) bidder->Delete();
    project_.SetIsModified(modified_);
    project_.SetIsChildModified(child_modified_);
  }

 private:
  TProject& project_;
  TBQBidderList& bidders_;  // of the open BQ, which outlives the read-back
  const bool modified_;
  const bool child_modified_;
  QSet<int64_t> before_;  // IDs of the bidders before the read-back
};

}  // namespace

bool BidderTextGraphicsAllowed() { return g_bidder_text_graphics_allowed; }
bool BidderTextPlainOnly() { return g_bidder_text_plain_only; }

TDecs TenderUPDecs(int dictated, int founded, int current_max, const QString& prog_system, bool use_always_full) {
  TDecs decs(2, 3);
  if (dictated == 2 || dictated == 3) {
    decs.Max = static_cast<uint8_t>(dictated);
    return decs;
  }
  if (use_always_full || founded >= current_max) return decs;
  // Files of Corvan before version 12 carry unit prices with at most two places.
  const qsizetype blank = prog_system.indexOf(u' ');
  if (blank < 0 || blank + 1 >= prog_system.size()) return decs;
  if (prog_system.left(blank).compare(u"Corvan"_s, Qt::CaseInsensitive) != 0) return decs;
  if (StrToVersion(prog_system.mid(blank + 1)).Major < 12) decs.Max = 2;
  return decs;
}

// ---- Creation ----

TDProject::TDProject() : FEditor(CreateRTFEditor()), FFormat(ProgramFormatSettings()) {
  // Colours of a screen with 8 or more bits per pixel (0x00BBGGRR).
  FTextEntryColors = {0x99FFFF, 0xFFCC99, 0xFFCC99, 0xDDDDDD};
  FProject = TProjectDevice::CreateProject(QString(), nullptr);
  FProject->SetLoadedDecs(TProject::dkUP, TDecs(2, 2));
  FProject->SetLoadedDecs(TProject::dkTP, TDecs(2, 2));
  FOrigProj = std::make_unique<THeadedProjObj>();
  FProjHeader = std::make_unique<THeadedProjObj>();
  // 98 mm and 130 mm at the screen's resolution.
  FTextWidth = {TRTFEditor::TMMToPixels(98000, kScreenPPI), kScreenPPI};
  FTextVorbWidth = {TRTFEditor::TMMToPixels(130000, kScreenPPI), kScreenPPI};
  try {
    if (Settings().ValueExists(CompFolder(), QStringLiteral("UseAlwaysFullUPDecs")))
      FUseAlwaysFullUPDecs = Settings().ReadBool(CompFolder(), QStringLiteral("UseAlwaysFullUPDecs"), false);
  } catch (const std::exception&) {
    FUseAlwaysFullUPDecs = false;  // an unreadable setting counts as off
  }
}

TDProject::~TDProject() {
  FOrigProj.reset();
  FProjHeader.reset();
  FProject.reset();
}

// ---- State ----

bool TDProject::IsActive() { return BQ() != nullptr; }

TBQItem* TDProject::BQ() {
  TBQObj* content = FProject->Content();
  TBQItemList* bqs = content != nullptr ? content->BQs() : nullptr;
  return bqs != nullptr ? bqs->FirstChild() : nullptr;
}

TBQBidder* TDProject::Bidder() {
  if (FBidderID.IsNull()) return nullptr;
  TBQItem* bq = BQ();
  if (bq == nullptr || bq->BQData() == nullptr) return nullptr;
  return bq->BQData()->Bidders()->FindBidder(FBidderID.Value());
}

bool TDProject::IsModified() { return IsActive() && (FProject->IsModified() || FProject->IsChildModified()); }

bool TDProject::SupportsFullAddress() const {
  return FLoader != nullptr && (FLoader == &TGAEBXMLDevice::ClassType() || FLoader == &TGAEB2000Device::ClassType());
}

bool TDProject::IsExtended() const { return FLoader != nullptr && FLoader->Needs32Bit(); }

bool TDProject::WriteCheck() const {
  return Settings().ReadInteger(SettingsRootName(), QStringLiteral("WriteCheck"), 1) != 0;
}

void TDProject::SetWriteCheck(bool value) {
  WriteSetting(ControllerFolder(), QStringLiteral("WriteCheck"), value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TDProject::SetUseFoundedOZ(bool value) {
  WriteSetting(ControllerFolder(), QStringLiteral("UseFoundedOZ90"), value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TDProject::ClearModified() {
  FProject->SetIsModified(false);
  FProject->SetIsChildModified(false);
}

void TDProject::Notify(const TNotifyEvent& event) {
  if (event) event(*this);
}

void TDProject::DoProgress(TProgressKind kind, int percent) {
  if (OnProgress) OnProgress(*this, kind, percent);
}

void TDProject::DeviceProgress(int current, int max) {
  const int percent = max == 0 ? 50 : static_cast<int>(std::lround(double(current) / double(max) * 100.0));
  DoProgress(pkDetail, percent);
}

void TDProject::DeviceVerifyError(TProjectDevice& sender, TItemErrors& errors) {
  FErrorsReported = true;
  if (OnError) {
    OnError(sender, errors);
    return;
  }
  throw EReportErrors(errors.Errors());
}

void TDProject::WriteTestVerifyError(TProjectDevice& sender, TItemErrors& errors) {
  FErrorsReported = true;
  if (errors.CriticalCount() <= 0) return;
  // Recorded with or without a handler: the window asks WriteTestFailed after loading.
  FWriteTestFailed = true;
  if (OnWriteCheckError) OnWriteCheckError(sender, errors);
}

// ---- Files and devices ----

QString TDProject::ReadRefusalText(const QString& file_name) {
  const FileRefusal refusal = ClassifyFileForReading(file_name);
  if (refusal == FileRefusal::kMissing) return FileNotFoundText(file_name);
  return FileRefusalText(refusal, file_name);
}

void TDProject::CheckFileExists(const QString& file_name) {
  const QString refusal = ReadRefusalText(file_name);
  if (!refusal.isEmpty()) throw Exception(refusal);
}

GAEBProbeResult TDProject::GetFileKind(const QString& file_name, TProject* project) {
  if (file_name.isEmpty()) return {};
  try {
    return ProbeGAEBFile(project, file_name);
  } catch (const std::exception&) {
    return {};
  }
}

TGAEBKind TDProject::IsValidFile(const QString& file_name) { return ExamineFile(file_name).kind; }

OfferedFile TDProject::ExamineFile(const QString& file_name) {
  OfferedFile offered{file_name, gkUnknown, ReadRefusalText(file_name)};
  if (!offered.refusal.isEmpty()) return offered;
  const GAEBProbeResult probe = GetFileKind(file_name, FProject.get());
  offered.kind = probe.kind;
  // A file that changed since it was looked at is refused as the probe found it.
  offered.refusal = !probe.refused.isEmpty() ? probe.refused : probe.damaged;
  offered.damaged = probe.refused.isEmpty() && !probe.damaged.isEmpty();
  return offered;
}

std::unique_ptr<TCustomGAEBdevice> TDProject::CreateDeviceForFile(TProject* project, const QString& file_name, bool bid,
                                                                  TGAEBKind& kind) {
  GAEBProbeResult probe = GetFileKind(file_name, project);
  if (!probe.refused.isEmpty()) throw Exception(probe.refused);
  if (!probe.damaged.isEmpty()) throw EGAEBFileDamaged(probe.damaged);
  kind = probe.kind;
  const bool wanted = bid ? kind == gkD84 : kind != gkUnknown && kind != gkD84;
  // The device that recognised the file reads it: what its header read parsed is taken up.
  std::unique_ptr<TCustomGAEBdevice> device = std::move(probe.reader);
  if (!wanted || device == nullptr) return nullptr;
  device->OnProgress = [this](TProjectDevice&, TProgAction, int current, int max) { DeviceProgress(current, max); };
  device->SetOnVerifyError([this](TProjectDevice& sender, TItemErrors& errors) { DeviceVerifyError(sender, errors); });
  device->SetDPKind(bid ? gkD84 : gkD83);
  if (probe.device->PropKind(QStringLiteral("DBDVars")) == pkBool)
    device->SetPropVal(QStringLiteral("DBDVars"), true);  // an exception frees the device on its way out
  if (device->GraphicInText == TProjectDevice::gitUnset || device->GraphicInText == TProjectDevice::gitNone)
    device->GraphicInText = TProjectDevice::gitAppendData;
  device->ReadToProject = !bid;
  device->CompleteCGs = !bid;
  return device;
}

// ---- Opening and closing ----

void TDProject::Close() {
  Notify(BeforeClose);
  if (TBQObj* content = FProject->Content()) content->Free();
  ClearModified();
  FMwStPreDescribed = false;
  FDefaultVATNote.clear();
  FFile.clear();
  F84File.clear();
  FLoader = nullptr;
  FIsRemarkBTEAllowed = false;
  g_bidder_text_graphics_allowed = false;
  g_bidder_text_plain_only = false;
  FBidderID.Clear();
  FOrigBidderID.Clear();
  UpdateNoticeAble();
  Notify(AfterClose);
}

void TDProject::Load(const QString& file_name) {
  CheckFileExists(file_name);
  // The tender is read into a project of its own, beside the open one, which stays as it is until
  // the new tender has been read without a critical error.
  TOPPtr<TProject> staged = TProjectDevice::CreateProject(QString(), nullptr);
  staged->SetLoadedDecs(TProject::dkTP, TDecs(2, 2));
  staged->SetLoadedDecs(TProject::dkUP, TDecs(2, 3));
  TGAEBKind kind = gkUnknown;
  std::unique_ptr<TCustomGAEBdevice> device = CreateDeviceForFile(staged.get(), file_name, false, kind);
  if (!device) {
    ClearModified();
    throw Exception(kind == gkD84 ? LangGAEB::sERROR_NO_GAEB_FILE_DA84_1s({file_name})
                                  : LangGAEB::sERROR_NO_GAEB_FILE_1s({file_name}));
  }
  FWriteTestFailed = false;
  DoProgress(pkBegin, 0);
  bool closed = false;
  try {
    device->SetFileName(file_name);
    device->EntryLVInfoInLVText = false;
    FErrorsReported = false;
    TBQItem* bq = device->ReadBQ();
    if (device->Errors().CriticalCount() > 0) {
      // Not opened as a tender: the user sees the messages, and what is open stays as it was.
      if (!FErrorsReported) DeviceVerifyError(*device, device->Errors());  // raises them without a handler
      throw Exception(LangGAEB::sERROR_NOT_OPENED_CRITICAL_1s({file_name}));
    }
    Close();
    closed = true;
    std::swap(FProject, staged);  // `staged` now holds the emptied project of the tender closed
    Notify(BeforeOpen);
    if (bq != nullptr) {
      TBQBidderList* bidders = bq->BQData()->BiddersUnLoaded();
      bidders->SetIsLoaded(true);
      TBQBidder* bidder = bidders->Add();
      if (!device->LVInfo().VAT().IsNull()) bidder->FVAT().SetAsFloat(device->LVInfo().VAT().Value());
      bidder->Post();
      FBidderID = bidder->FID().AsLargeInt();
      FOrigBidderID = FBidderID;
      // The bid starts with the quantities and prices of the tender.
      TBQBiddData::AssignAll(*bq, device->CalcKind(), FBidderID.Value());
    } else {
      FBidderID.Clear();
      FOrigBidderID.Clear();
    }
    FProjHeader->Assign(device.get());
    FIsBidCommPerm = device->ProjInfo().BidCommPerm();
    FProject->SetLoadedDecs(TProject::dkUP, LoadedUPDecs(*device));
    ApplyBidPlaces(device->GAEBClass());
    FGAEBOZ = device->OZ().ToOZrecs();
    FOrigProj->Header().Assign(device->Header());
    FMwStPreDescribed = !FProjHeader->LVInfo().VAT().IsNull();
    FFile = file_name;
    FLoader = &device->GAEBClass();
    FLoaderTitle = FLoader->Title();
    FLoaderVersion = device->VersionStr();
    FIsRemarkBTEAllowed = device->IsRemarkBTEPossible();
    g_bidder_text_graphics_allowed = FLoader->SupportsGraphics();
    g_bidder_text_plain_only = !FLoader->SupportsTextFormatting();
    UpdateNoticeAble();
    ApplyDefaults();
    // One rate, on the places every bid file carries, for the header, the bidder and every view.
    TPHFloat& vat = FProjHeader->LVInfo().VAT();
    SetVAT(vat.IsNull() ? TDouble() : TDouble(vat.Value()));
    ClearModified();
    FFormat.CurrencyString = FProjHeader->ProjInfo().Cur();
    Notify(AfterOpen);
    if (WriteCheck()) {
      const TBidWrite run = Write84(QString(), true);
      if (run.Messages != nullptr) WriteTestVerifyError(*run.Device, *run.Messages);
      if (run.Device) ClearModified();
    }
  } catch (...) {
    device.reset();
    if (closed) {
      // Nothing of a half-read tender stays open: the window shows an empty project.
      if (TBQObj* content = FProject->Content()) content->Free();
      ClearModified();
      FFile.clear();
      F84File.clear();
      FLoader = nullptr;
      FMwStPreDescribed = false;
      FIsRemarkBTEAllowed = false;
      g_bidder_text_graphics_allowed = false;
      g_bidder_text_plain_only = false;
      FBidderID.Clear();
      FOrigBidderID.Clear();
      UpdateNoticeAble();
    }
    DoProgress(pkEnd, 100);
    throw;
  }
  device.reset();
  DoProgress(pkEnd, 100);
  UpdateHistory(false);
}

void TDProject::ApplyBidPlaces(const TCustomGAEBdeviceClass& format) {
  // Totals on two places, which every bid format carries (a reader that set a currency of three
  // places has dropped the places set before reading).
  FProject->SetLoadedDecs(TProject::dkTP, TDecs(2, 2));
  // A percentage discount on no more places than the format carries: a discount entered is rounded
  // to them, so that the bid's totals and its discounts agree once the bid is read back.
  const TDecs discount = TProject::GetDecsDef_(TProject::dkDiscount);
  const int places = std::min<int>(discount.Max, format.DiscountPercentPlaces());
  FProject->SetLoadedDecs(TProject::dkDiscount, TDecs(static_cast<uint8_t>(std::min<int>(discount.Min, places)),
                                                      static_cast<uint8_t>(places)));
}

TDProject::TTypedPlaces TDProject::TypedDiscountPlaces() const {
  TTypedPlaces places{FProject->GetDecs_(TProject::dkDiscount, QString(), -1)};
  places.ByFile =
      FLoader != nullptr && FLoader->DiscountPercentPlaces() < TProject::GetDecsDef_(TProject::dkDiscount).Max;
  return places;
}

TDProject::TTypedPlaces TDProject::TypedUPComponentPlaces(const QString& unit) const {
  TTypedPlaces places{FProject->GetDecs_(TProject::dkUP, unit, TBQItem::ckEstimate)};
  if (FLoader != nullptr && FLoader->UPComponentPlaces() < places.Decs.Max) {
    const auto carried = static_cast<uint8_t>(std::max(FLoader->UPComponentPlaces(), 0));
    places.Decs = TDecs(std::min(places.Decs.Min, carried), carried);
    places.ByFile = true;
  }
  return places;
}

QString TDProject::RoundedValueNote(const QString& given, const QString& name, const QString& taken, bool by_file) {
  const std::initializer_list<FormatArg> args{FormatArg(given), FormatArg(name), FormatArg(taken)};
  return by_file ? ULangMain::sMSG_TypedValueRoundedForFile_3sss(args) : ULangMain::sMSG_TypedValueRounded_3sss(args);
}

std::vector<TDProject::TFittedUPComponent> TDProject::FitUPComponents(int64_t bidder) {
  std::vector<TFittedUPComponent> fitted;
  if (!IsActive()) return fitted;
  for (TBQItem* bq = BQ(); bq != nullptr; bq = bq->NextSibling()) {
    TBQOptBQData* bq_data = bq->BQData();
    bq->Enum(
        [&](TBQItem* item) {
          if (!item->IsUPAble() || !item->IsUPSplitt()) return;
          TBQBiddData* bid = item->GetBiddData(bidder);
          if (bid == nullptr) return;
          const TTypedPlaces places = TypedUPComponentPlaces(item->FUPUnit().AsString());
          // The places the currency keeps: what any value may have; more than typing takes are named.
          const TDecs given_decs(places.Decs.Min, 4);
          std::vector<TUP> ups = bid->UPs();
          bool changed = false;
          for (TUP& up : ups) {
            if (up.Kind < ukUP1 || up.Kind > ukUP6) continue;
            const Currency taken = places.Decs.Round(up.Value);
            if (taken == up.Value) continue;
            const QString name = bq_data != nullptr ? bq_data->UPNames()->GetUPName_(up.Kind) : QString();
            fitted.push_back({item, RoundedValueNote(given_decs.Fmt(up.Value, false), name,
                                                     places.Decs.Fmt(taken, false), places.ByFile)});
            up.Value = taken;
            changed = true;
          }
          if (!changed) return;
          bid->SetUPs(ups);
          bid->Post();
        },
        true);
  }
  return fitted;
}

TDecs TDProject::LoadedUPDecs(TCustomGAEBdevice& device) {
  const TPHInteger& dictated = FProjHeader->ProjInfo().DictatedUPDecs();
  return TenderUPDecs(dictated.IsNull() ? 0 : dictated.Value(), device.FoundedUPDecs(),
                      FProject->GetDecs_(TProject::dkUP, QString(), 0).Max,
                      TGAEBInfo(&FProjHeader->Header()).ProgSystem(), FUseAlwaysFullUPDecs);
}

void TDProject::ApplyDefaults() {
  LoadDefAdr(true);
  TProjInfo& info = FProjHeader->ProjInfo();
  if (info.Cur().isEmpty() && info.CurLbl().isEmpty()) {
    info.SetCur(Settings().ReadString(DefaultProjFolder(), QStringLiteral("Cur"), QStringLiteral("EUR")));
    info.SetCurLbl(Settings().ReadString(DefaultProjFolder(), QStringLiteral("CurLbl"), QStringLiteral("Euro")));
  }
  SetProjCurr(info.Cur(), info.CurLbl());
  TPHFloat& vat = FProjHeader->LVInfo().VAT();
  if (!vat.IsNull()) return;
  if (Settings().ValueExists(DefaultProjFolder(), QStringLiteral("VAT"))) {
    const QString text = Settings().ReadString(DefaultProjFolder(), QStringLiteral("VAT"), QString()).trimmed();
    // A value that is no number counts as the usual rate. A number that is no rate is not the file's
    // fault: the tender opens without VAT, and the user learns which setting to mend.
    if (!text.isEmpty()) {
      // Judged as given and as the rate is kept: 99,999 is kept as 100,00, which no bid can mean.
      const double rate = Settings().ReadFloat(DefaultProjFolder(), QStringLiteral("VAT"), 19.0);
      const TDecs places = VATPlaces();
      const FormatArg file(QDir::toNativeSeparators(SettingsFileName()));
      if (IsVATRateMeant(rate, places)) {
        // Kept on the places every bid file carries (SetVAT after loading), named as the cover sheet
        // names a rate typed with more places.
        vat.SetValue(rate);
        const double kept = places.Round(rate);
        if (kept != rate) {
          FDefaultVATNote = LangUProject::sMSG_DEFAULT_VAT_ROUNDED_4ssss(
              {FormatArg(text), FormatArg(places.Fmt(kept, false)), file, FormatArg(DefaultProjFolder())});
        }
      } else if (IsVATRateMeant(rate)) {
        FDefaultVATNote = LangUProject::sMSG_DEFAULT_VAT_ROUNDED_NOT_TAKEN_4ssss(
            {FormatArg(text), FormatArg(KeptVATRateShown(rate, places)), file, FormatArg(DefaultProjFolder())});
      } else {
        FDefaultVATNote =
            LangUProject::sMSG_DEFAULT_VAT_NOT_TAKEN_3sss({FormatArg(text), file, FormatArg(DefaultProjFolder())});
      }
    }
  } else {
    vat.SetValue(19.0);
  }
  if (vat.IsNull()) return;
  if (TBQBidder* bidder = Bidder()) {
    bidder->FVAT().SetAsFloat(vat.Value());
    bidder->Post();
  }
}

void TDProject::UpdateNoticeAble() {
  FNoticeAble = TItemKinds();
  if (FLoader == nullptr) return;
  TCustomEntry* comp = nullptr;
  if (TryGetSettingsEntry({QStringLiteral("Comp")}, comp) && comp->GetPropVal(QStringLiteral("UseNotice")) == u"1"_s) {
    FNoticeAble = TItemKinds{ikPosition, ikSubDescr, ikMarkup, ikPerformText};
  } else if (FLoader == &TGAEBXMLDevice::ClassType() && FIsBidCommPerm) {
    FNoticeAble = TItemKinds{ikPosition};
  }
}

bool TDProject::IsItemNoticeAble(TBQItem* item) const { return item != nullptr && FNoticeAble.Contains(item->Kind()); }

void TDProject::UpdateHistory(bool bid) {
  if (!bid) {
    AddToHistory(FFile, hkTender);
    Notify(OnHistoryFileChanged);
    return;
  }
  AddToHistory(F84File, hkBid);
  AddToHistory(FFile + u'|' + F84File, hkPair);
  Notify(OnHistoryFile84Changed);
}

// ---- Bids ----

void TDProject::Load84(const QString& file_name) {
  if (!IsActive()) return;
  CheckFileExists(file_name);
  TGAEBKind kind = gkUnknown;
  std::unique_ptr<TCustomGAEBdevice> device = CreateDeviceForFile(FProject.get(), file_name, true, kind);
  if (!device) throw Exception(LangGAEB::sERROR_NO_GAEB_FILE_1s({file_name}));
  DoProgress(pkBegin, 0);
  TBQItem* bq = BQ();
  BidReadUndo undo(*FProject, *bq);
  std::unique_ptr<THeadedProjObj> header_before;  // set once the cover sheet starts to change
  bool read_failed = false;
  bool report = false;
  try {
    Notify(BeforeOpen84);
    device->SetDevCalcKind(TProjectDevice::dckBidder);
    device->SetFileName(file_name);
    try {
      device->ReadBQ(*bq);
    } catch (...) {
      read_failed = true;
      throw;
    }
    // A read-back that made no bidder read no bid: the prices and the cover sheet stay as they are.
    const TInt64 read_bidder = device->BidderID();
    if (read_bidder.IsNull()) throw Exception(LangGAEB::sERROR_NO_DP84_FILE_1s({file_name}));
    // A component with more places than the tender's bid takes (a bid of another format) is taken on
    // them, as typing takes it, so that the window shows what the next save writes; as any value of a
    // bid taken rounded, it is named critical: the bid said more.
    for (const TFittedUPComponent& f : FitUPComponents(read_bidder.Value()))
      device->Errors().AddEntry(iekCriticalError, f.Item, f.Note, {});
    // Everything the device found goes to the user with the statistics of the read-back, after what
    // tells that the bid belongs to another project or BQ. Without a handler the messages are
    // raised, and the read-back is taken back.
    // The prices the bidder had before and the bid left without one: each is named.
    std::vector<TLostBidPrice> lost;
    if (!FBidderID.IsNull() && FBidderID != read_bidder) {
      lost = LostBidPrices(*bq, FBidderID.Value(), read_bidder.Value(),
                           [this](Currency up) { return FmtEPCurr(up, false, true); });
    }
    // The tender's names as this program writes them in a bid of the format read.
    const TCarriedBidName carried = [this, &device, bq](TBidName name) {
      return device->CarriedBidName(name, *FProjHeader, *bq);
    };
    report = AddReadBackReport(device->Errors(), device->ReadErrors(),
                               BidOriginLines(*FProjHeader, *device, *bq, read_bidder.Value(), carried), lost);
    if (report && !OnError) DeviceVerifyError(*device, device->Errors());
    header_before = std::make_unique<THeadedProjObj>();
    header_before->Assign(FProjHeader.get());
    TProjInfo& info = FProjHeader->ProjInfo();
    info.SetCur(device->ProjInfo().Cur());
    info.SetCurLbl(device->ProjInfo().CurLbl());
    FProjHeader->SetAddress(akAN, device->AN());
    FProjHeader->LVInfo().VAT().SetAsRawString(device->LVInfo().VAT().AsRawString());
    info.Communication().Merge(&device->ProjInfo().Communication());
    FProjHeader->LVInfo().Skonto().Clear();
    FProjHeader->LVInfo().SkontoDays().Clear();
    if (FOrigBidderID == FBidderID && !FOrigBidderID.IsNull() && read_bidder != FOrigBidderID) {
      if (TBQBidder* orig = bq->BQData()->Bidders()->FindBidder(FOrigBidderID.Value())) orig->Delete();
    }
    FBidderID = read_bidder;
    TPHFloat& vat = FProjHeader->LVInfo().VAT();
    SetVAT(vat.IsNull() ? TDouble() : TDouble(vat.Value()));
    F84File = file_name;
    ClearModified();
    FFormat.CurrencyString = info.Cur();
  } catch (...) {
    // Nothing the user entered changes: the bidder the device made goes, the cover sheet and the
    // modified state are as before.
    try {
      if (header_before) FProjHeader->Assign(header_before.get());
      undo.Undo();
    } catch (...) {
      LogDroppedException("reading a bid back: taking back a failed read-back");
    }
    DoProgress(pkEnd, 100);
    // What the device found before it stopped is shown with the failure (a handler only: without one
    // the failure itself travels on).
    if (read_failed && OnError && device->Errors().FullCount() > 0) OnError(*device, device->Errors());
    throw;
  }
  // The bid is taken over: what fails from here on leaves it so.
  try {
    Notify(AfterOpen84);
  } catch (...) {
    DoProgress(pkEnd, 100);
    throw;
  }
  DoProgress(pkEnd, 100);
  if (report) DeviceVerifyError(*device, device->Errors());
  device.reset();
  UpdateHistory(true);
}

bool TDProject::Save84() { return Save84As(Save84Name()); }

bool TDProject::Save84As(const QString& file_name) {
  const TBidWrite run = Write84(file_name, false);
  if (run.Messages != nullptr) DeviceVerifyError(*run.Device, *run.Messages);  // raises them without a handler
  if (run.Failed) return false;
  ClearModified();
  F84File = run.File;
  UpdateHistory(true);
  return true;
}

TDProject::TBidWrite TDProject::Write84(const QString& file_name, bool test) {
  TBidWrite run;
  if (!IsActive() || FLoader == nullptr) return run;
  TBQItem* bq = BQ();
  std::unique_ptr<TProjectDevice> made = FLoader->Create(FProject.get());
  auto* device = dynamic_cast<TCustomGAEBdevice*>(made.get());
  if (device == nullptr) return run;
  const FileStamp before = test ? FileStamp() : StampOf(file_name);
  // Components with more places than the bid takes are taken on them before the file is made, so that
  // the file agrees with itself and with the window; their notes lead the run's messages.
  const std::vector<TFittedUPComponent> fitted =
      FBidderID.IsNull() ? std::vector<TFittedUPComponent>() : FitUPComponents(FBidderID.Value());
  DoProgress(pkBegin, 0);
  try {
    device->SetDPKind(gkD84);
    device->SetVersionStr(FLoaderVersion);  // the bid is written in the version of the tender
    if (FLoader->PropKind(QStringLiteral("OldKatZuord")) == pkBool)
      device->SetPropVal(QStringLiteral("OldKatZuord"), true);
    device->WritePrices = true;
    device->WriteLongText = false;
    const TOZ mask = TOZ::Create(FGAEBOZ);
    if (mask.TotalSize() > 0) device->SetOZfree(mask);
    device->OZfreeIsTendered = true;  // a breakdown the numbering does not follow gives way, with a warning
    device->WriteTest = test;
    device->WriteFullAddress = true;
    device->Assign(FProjHeader.get());
    device->SetDevCalcKind(TProjectDevice::dckBidder);
    device->SetBidderID(FBidderID);
    device->LVInfo().FileDate().Clear();
    device->OnProgress = [this](TProjectDevice&, TProgAction, int current, int max) { DeviceProgress(current, max); };
    device->CheckOZNoPartsHierachy = false;
    // The device's verdict stays in its list: the caller shows it once the run is over.
    bool reported = false;
    device->SetOnVerifyError([&reported](TProjectDevice&, TItemErrors&) { reported = true; });
    if (FLoader->PropKind(QStringLiteral("UseP_Tags")) == pkBool) {
      try {
        const QString folder = CompFolder() + u'\\' + FLoader->Title();
        if (Settings().ValueExists(folder, QStringLiteral("UseP_Tags")))
          device->SetPropVal(QStringLiteral("UseP_Tags"),
                             Settings().ReadBool(folder, QStringLiteral("UseP_Tags"), false));
      } catch (const std::exception&) {
        // the option keeps the device's default
      }
    }
    device->SetFileName(file_name);
    device->SetBidderID(FBidderID);

    try {
      device->WriteBQ(*bq);
    } catch (const EAbort&) {
      if (!reported) throw;  // an abort without a report is not ours to hide
    } catch (const EFileSaveError& e) {
      // The file did not take the bid whole: what happened and where (the earlier bid unchanged) joins
      // the device's verdict, which then reports the bid unsaved.
      device->Errors().AddCriticalError(e.Message());
      device->Errors().AddComment(LangUProject::sMSG_BID_NOT_SAVED());
    } catch (const std::exception& e) {
      // A write test never raises: whatever stopped it makes the bid unwritable.
      if (!test || dynamic_cast<const EReportErrors*>(&e) != nullptr) throw;
      device->Errors().AddCriticalError(QString::fromUtf8(e.what()));
      reported = false;
    }
    if (!fitted.empty()) PutFittedNotesFirst(device->Errors(), fitted, !test);
    // A writer that collects its verdict without reporting it still has it shown, once.
    const bool critical = device->Errors().CriticalCount() > 0;
    if (reported || critical || !fitted.empty()) run.Messages = &device->Errors();
    if (test) {
      run.Failed = critical;
    } else {
      const FileStamp after = StampOf(file_name);
      run.Failed = critical || !after.exists || after == before;
      if (!run.Failed) run.File = file_name;
    }
  } catch (...) {
    made.reset();
    DoProgress(pkEnd, 100);
    throw;
  }
  device->SetOnVerifyError(nullptr);  // `reported` is gone with this call
  run.Device = std::move(made);
  DoProgress(pkEnd, 100);
  return run;
}

QString TDProject::Save84Name() const {
  if (!F84File.isEmpty()) return F84File;
  if (FFile.isEmpty()) return {};
  const QString ext = FLoader != nullptr ? FLoader->Extension(gkD84) : TCustomGAEBdevice::ClassType().Extension(gkD84);
  const QFileInfo info(FFile);
  const QString base = info.path() + u'/' + info.completeBaseName();
  return ext.isEmpty() ? base : base + u'.' + ext;
}

QStringList TDProject::DA84Extensions() const {
  QStringList result;
  if (FLoader == nullptr) return result;
  for (QString part : FLoader->Extensions(gkD84).split(u';')) {
    if (part.startsWith(u"*."_s)) part.remove(0, 2);
    if (!part.isEmpty()) result << part;
  }
  return result;
}

QString TDProject::OpenFilter() const { return TCustomGAEBdeviceClass::CombinedLVReadFilter(); }
QString TDProject::Open84Filter() const { return TCustomGAEBdeviceClass::CombinedFilter(gkD84); }
QString TDProject::Save84Filter() const {
  return FLoader != nullptr ? FLoader->Filter(gkD84) : TCustomGAEBdeviceClass::CombinedFilter(gkD84);
}
QString TDProject::Def84Ext() const { return FLoader != nullptr ? FLoader->Extension(gkD84) : QString(); }

// ---- Required data and items ----

TNeededDatas TDProject::IsDataNeeded() {
  TNeededDatas result;
  TProjAddress& an = FProjHeader->AN();
  if (an.Name1().trimmed().isEmpty()) result.Include(ndAN);
  if (FLoader != nullptr && FLoader->NeedsPLZ() && an.PLZ().trimmed().isEmpty()) result.Include(ndANPLZ);
  if (FProjHeader->ProjInfo().Cur().trimmed().isEmpty()) result.Include(ndCurrency);
  return result;
}

void TDProject::TakeBidderEntries(TBQItem& item, TTextParams& params) {
  TakeBidEntries(params, FBidderID.IsNull() ? nullptr : item.GetBiddData(FBidderID.Value()));
}

TNeededItemDatas TDProject::CheckItem(TBQItem* item, TNeededItemDatas needed) {
  TNeededItemDatas result;
  if (item == nullptr || item->GetIsRemoved(TBQItem::ckEstimate) || FBidderID.IsNull()) return result;
  TBQBiddData* bid = item->GetBiddData(FBidderID.Value());
  if (bid == nullptr) return result;
  const auto rounded_quantity_is_zero = [bid] {
    const TOPField quantity = bid->Quantity();
    return quantity.IsNull() || bid->QuantityDecs().Round(quantity.AsFloat()) == 0.0;
  };
  if (needed.Contains(nidEP) && item->IsUPAble()) {
    const TOPField up = bid->FUP();
    if (up.IsNull() || bid->UPDecs().Round(up.AsCurrency()) == Currency()) result.Include(nidEP);
  }
  if (needed.Contains(nidZuschlag) && item->IsMarkupPos() && rounded_quantity_is_zero()) result.Include(nidZuschlag);
  if (needed.Contains(nidQuantity) && item->IsQuantityAble() && item->IsFreeQuantity() && rounded_quantity_is_zero())
    result.Include(nidQuantity);
  if (needed.Contains(nidTextVar)) {
    const TItemKind kind = item->Kind();
    if (kind == ikPosition || kind == ikRemark || kind == ikSubDescr || kind == ikMarkup || kind == ikPerformText) {
      if (std::unique_ptr<TTextParams> params = item->CreateTextParams()) {
        TakeBidderEntries(*item, *params);
        for (int i = 0; i < params->EntryCount(); ++i) {
          if (params->GetIsBidderEntry(i) && IsEntryBlank(params->GetEntry(i))) {
            result.Include(nidTextVar);
            break;
          }
        }
      }
    }
  }
  return result;
}

std::vector<TNeededItemDataRec> TDProject::GetIsItemDataNeeded(TNeededItemDatas needed) {
  std::vector<TNeededItemDataRec> result;
  if (!IsActive() || needed.IsEmpty()) return result;
  for (TBQItem* bq = BQ(); bq != nullptr; bq = bq->NextSibling()) {
    bq->Enum(
        [&](TBQItem* item) {
          const TNeededItemDatas found = CheckItem(item, needed);
          if (!found.IsEmpty()) result.push_back({item, found});
        },
        true);
  }
  return result;
}

std::vector<TDiscountFaultRec> TDProject::GetImpossibleDiscounts() {
  std::vector<TDiscountFaultRec> result;
  if (!IsActive() || FBidderID.IsNull()) return result;
  for (TBQItem* bq = BQ(); bq != nullptr; bq = bq->NextSibling()) {
    bq->Enum(
        [&](TBQItem* item) {
          if (!item->IsDiscountAble() || item->GetIsRemoved(TBQItem::ckEstimate)) return;
          TBQBiddData* bid = item->GetBiddData(FBidderID.Value());
          if (bid == nullptr) return;
          const std::optional<TDiscountJudgement> judged =
              JudgeDiscount(ItemValues(*item, bid, nullptr, TBQItem::ckEstimate));
          if (!judged || judged->IsTaken()) return;
          result.push_back({item, judged->Verdict, DiscountShown(*judged), DiscountTotalShown(*judged)});
        },
        true);
  }
  return result;
}

QString TDProject::DiscountShown(const TDiscountJudgement& judged) {
  if (judged.Kind == dkPercent) return judged.Decs.Fmt(judged.Taken, true) + u" %"_s;
  return judged.Amount ? FmtCurr(*judged.Amount, false, true) : judged.Decs.Fmt(judged.Taken, true);
}

QString TDProject::DiscountTotalShown(const TDiscountJudgement& judged) {
  return judged.BeforeOutOfRange ? LangReportLV::sCAP_TooLarge()
                                 : FmtCurr(judged.Before.value_or(Currency()), false, true);
}

QString DiscountRefusal(const TDiscountJudgement& judged, const QString& where, const QString& text,
                        const QString& total) {
  const FormatArg place(where);
  const FormatArg typed(foundation::QuotedText(text.trimmed()));
  switch (judged.Verdict) {
    case TDiscountVerdict::kTaken:
      break;
    case TDiscountVerdict::kPercentAbove100:
      return ULangMain::sMSG_DiscountPercentOutOfRange_2ss({place, typed});
    case TDiscountVerdict::kTotalBelowZero:
      return ULangMain::sMSG_DiscountMakesTotalNegative_3sss({place, typed, FormatArg(total)});
    case TDiscountVerdict::kBeyondRange:
      return ULangMain::sMSG_DiscountOutOfRange_3sss({place, typed, FormatArg(LargestAmountShown())});
  }
  return {};
}

bool TDProject::IsDiscounted() {
  if (!IsActive()) return false;
  bool found = false;
  for (TBQItem* bq = BQ(); bq != nullptr && !found; bq = bq->NextSibling()) {
    bq->Enum(
        [&](TBQItem* item) {
          if (found || !item->IsDiscountAble()) return;
          TBQCalcDiscount rec;
          if (!FBidderID.IsNull()) {
            TBQBiddDataList* list = item->BiddDataListIfMade();
            TBQBiddData* bid =
                list != nullptr ? list->GetBiddData(TBQBiddData::bdlkStandard, false, FBidderID.Value()) : nullptr;
            if (bid == nullptr) return;
            rec = bid->DiscountRec();
          } else {
            TBQCalcData* cd = item->GetCalcData(TBQItem::ckEstimate);
            if (cd == nullptr) return;
            rec = cd->DiscountRec();
          }
          if (rec.Value.IsNull()) return;
          if (rec.Kind == dkPercent)
            found = rec.Value.Value() != 0.0;
          else
            found = item->IsBQorStruct();
        },
        true);
  }
  return found;
}

bool TDProject::IsBTEAllowed(TBQItem* item) const {
  if (item == nullptr) return false;
  return item->IsQuantityAble() || item->IsMarkupPos() || item->Kind() == ikPerformText ||
         (item->Kind() == ikRemark && FIsRemarkBTEAllowed);
}

bool TDProject::IsEntryBlank(const QString& value) {
  if (IsRTFText(value)) {
    FEditor->Editor().SetRTFW(value);
    if (FEditor->Editor().GraphicCount() > 0) return false;
    return IsBlankText(FEditor->Editor().Text());
  }
  return IsBlankText(value);
}

QByteArray TDProject::GetText(TBQItem* item, std::unique_ptr<TTextParams>& params, bool mark_bidder,
                              TTextEntryKinds& teks) {
  teks = TTextEntryKinds();
  params.reset();
  if (item == nullptr) return {};
  params = ItemAdditions(*item, FBidderID.IsNull() ? nullptr : item->GetBiddData(FBidderID.Value()));
  const QByteArray text = item->FText().AsAnsiString();
  if (!params) return TRTFContainer::TextToRTF(text, QByteArray(), false);

  std::unique_ptr<TRTFContainer> container = CreateRTFEditor();
  TRTFEditor& editor = container->Editor();
  editor.SetAllowOle(true);
  editor.SetWordWrap(false);
  if (IsRTFTextA(text))
    editor.SetRTF(text);
  else
    editor.SetRTF(TRTFContainer::TextToRTF(text, QByteArray(), false));
  std::unique_ptr<TTextAccessor> ed = TTextAccessor::CreateAccessor(EditorHandle(container.get()), true, false);
  PutInAdditions(*ed, *params);
  if (mark_bidder) {
    TTextParams& p = *params;
    p.OnGetPlainTextEntry = [](TTextParams&, QString& entry) {
      if (IsRTFText(entry)) entry = RTFToText(entry, false);
    };
    ScopeExit remove_handler([&p] { p.OnGetPlainTextEntry = nullptr; });
    const bool bte_allowed = IsBTEAllowed(item);
    for (int i = 0; i < p.EntryCount(); ++i) {
      if (!p.SelectEntry(*ed, i, true)) continue;
      TTextEntryKind kind = tekOwner;
      if (p.GetIsBidderEntry(i) && bte_allowed) {
        const QString entry = p.GetEntry(i);
        kind = entry.isEmpty() ? tekBidderEmpty : IsEntryBlank(entry) ? tekBidderNoSigns : tekBidder;
      }
      editor.SelAttr().SetBackColor(FTextEntryColors[kind]);
      teks.Include(kind);
    }
  }
  params->SetModified(false);
  return editor.RTF();
}

// ---- Currency, VAT, default address ----

void TDProject::SetProjCurr(const QString& curr, const QString& display_name) {
  const TDecs up_decs = FProject->GetDecs_(TProject::dkUP, QString(), 0);
  const TDecs tp_decs = FProject->GetDecs_(TProject::dkTP, QString(), 0);
  const TDecs discount_decs = FProject->GetDecs_(TProject::dkDiscount, QString(), 0);
  TCurrList* list = FProject->CurrList();
  TCurr* found = list != nullptr ? list->KnownCurr(curr + u'\n' + display_name) : nullptr;
  if (found == nullptr && list != nullptr && !curr.isEmpty()) {
    found = list->Add(curr);
    found->SetCurrShort(curr);
    found->SetDisplay(display_name);
  }
  FProject->FCurrency().SetAsString(found != nullptr ? found->ISO() : QString());
  FProject->Post();
  if (TCurr* current = found != nullptr ? FProject->Curr() : nullptr) {
    current->SetCurrDecimals(tp_decs.Max);
    current->SetEPDecimals(up_decs.Max);
  }
  FProject->SetLoadedDecs(TProject::dkUP, up_decs);
  FProject->SetLoadedDecs(TProject::dkTP, tp_decs);
  FProject->SetLoadedDecs(TProject::dkDiscount, discount_decs);
  FProjHeader->ProjInfo().SetCur(curr);
  FProjHeader->ProjInfo().SetCurLbl(display_name);
}

TDecs TDProject::VATPlaces() const { return TProject::GetDecs_(FProject.get(), TProject::dkVAT, -1, QString()); }

bool TDProject::SetVAT(const TDouble& vat) {
  TPHFloat& header = FProjHeader->LVInfo().VAT();
  TDouble rate;
  if (!vat.IsNull()) rate = VATPlaces().Round(vat.Value());
  if (rate.IsNull())
    header.Clear();
  else
    header.SetValue(rate.Value());
  if (TBQBidder* bidder = Bidder()) {
    if (rate.IsNull())
      bidder->FVAT().Clear();
    else
      bidder->FVAT().SetAsFloat(rate.Value());
    bidder->Post();
  }
  return !vat.IsNull() && rate.Value() != vat.Value();
}

void TDProject::SaveCur(const QString& cur, const QString& cur_lbl) {
  Settings().ForcePath(DefaultProjFolder())->ForceProperty(QStringLiteral("Cur"))->SetValue(cur);
  Settings().ForcePath(DefaultProjFolder())->ForceProperty(QStringLiteral("CurLbl"))->SetValue(cur_lbl);
}

void TDProject::SaveVAT(const TDouble& vat) {
  const QString text = vat.IsNull() ? QString() : FloatToStr(vat.Value(), FormatSettings::Invariant());
  Settings().ForcePath(DefaultProjFolder())->ForceProperty(QStringLiteral("VAT"))->SetValue(text);
}

void TDProject::SaveDefCur() { SaveCur(FProjHeader->ProjInfo().Cur(), FProjHeader->ProjInfo().CurLbl()); }

void TDProject::SaveDefVAT() {
  const TPHFloat& vat = FProjHeader->LVInfo().VAT();
  SaveVAT(vat.IsNull() ? TDouble() : TDouble(vat.Value()));
}

void TDProject::LoadDefAdr(bool only_if_empty) {
  if (!IsActive()) return;
  TProjAddress& an = FProjHeader->AN();
  if (only_if_empty && !an.IsEmptyAdr()) return;
  an.ClearAdr();
  THeadedProjObj defaults(nullptr, &Settings());
  defaults.Header().SetRoot(SettingsRootName() + QStringLiteral("\\Default"));
  an.AssignAdr(defaults.AN());
}

void TDProject::SaveDefAdr() {
  THeadedProjObj defaults(nullptr, &Settings());
  defaults.Header().SetRoot(SettingsRootName() + QStringLiteral("\\Default"));
  defaults.AN().AssignAdr(FProjHeader->AN());
}

QString TDProject::FmtCurr(Currency value, bool is_null, bool display) {
  if (is_null) return {};
  const TDecs decs = FProject->GetDecs_(TProject::dkTP, QString(), 0);
  if (!display) return decs.Fmt(value, false);
  TCurr* curr = FProject->Curr();
  return curr != nullptr ? decs.Fmt(value, curr->CurrShort(), curr->CurrFormat()) : decs.Fmt(value, true);
}

QString TDProject::FmtEPCurr(Currency value, bool is_null, bool display) {
  if (is_null) return {};
  const TDecs decs = FProject->GetDecs_(TProject::dkUP, QString(), 0);
  if (!display) return decs.Fmt(value, false);
  TCurr* curr = FProject->Curr();
  return curr != nullptr ? decs.Fmt(value, curr->CurrShort(), curr->CurrFormat()) : decs.Fmt(value, true);
}

QString TDProject::CurrencyStr() const { return FProjHeader->ProjInfo().Cur(); }

uint8_t TDProject::CurrencyFmt() const {
  if (CurrListExists()) {
    if (const TCurr* curr = CurrList().Find(CurrencyStr())) return curr->CurrFormat();
  }
  return ProgramFormatSettings().CurrencyFormat;
}

uint8_t TDProject::CurrencyDecs() { return FProject->GetDecs_(TProject::dkTP, QString(), 0).Max; }
uint8_t TDProject::CurrencyEPDecs() { return FProject->GetDecs_(TProject::dkUP, QString(), 0).Max; }

// ---- Text widths, navigation ----

void TDProject::SetTextWidth(int32_t value, int32_t ppi) { FTextWidth = {std::max(value, 5), ppi}; }
void TDProject::SetTextVorbWidth(int32_t value, int32_t ppi) { FTextVorbWidth = {std::max(value, 5), ppi}; }

bool TDProject::Navigate(TBQItem* item) {
  if (item == nullptr || !IsActive() || !OnNavigate) return false;
  return OnNavigate(*this, item);
}

void TDProject::Activate() { Notify(OnActivate); }
