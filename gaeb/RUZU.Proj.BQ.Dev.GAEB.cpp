#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <functional>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

#include <QFile>
#include <QHash>
#include <QSet>

#include "foundation/Exceptions.h"
#include "foundation/FileText.h"
#include "foundation/FormatSettings.h"
#include "foundation/Utils.MathFct.h"
#include "gaeb/LangDevTexts.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.con.h"
#include "model/BidValueRules.h"
#include "model/ItemValues.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.CGRef.h"
#include "model/RUZU.DB.Project.CG.h"
#include "model/RUZU.DB.Project.h"
#include "text/RUZU.Lib.TextParams.StL.h"
#include "text/Utils.RTF.Hlp.h"
#include "text/Utils.RTF.Tree.h"
#include "text/Utils.Text.Access.h"

using namespace Qt::StringLiterals;

QString GAEBKindText(TGAEBKind kind) {
  if (kind <= gkUnknown || kind > kLastGAEBKind) return {};
  return QString::number(79 + static_cast<int>(kind));
}

TGAEBKind GAEBKindFromText(const QString& text) {
  const QString t = text.trimmed();
  for (int k = gkD80; k <= kLastGAEBKind; ++k) {
    if (t == GAEBKindText(static_cast<TGAEBKind>(k))) return static_cast<TGAEBKind>(k);
  }
  return gkUnknown;
}

QString GAEBFilterCaption(TGAEBKind kind) {
  using Getter = QString (*)();
  static constexpr std::array<Getter, 11> kCaptions = {
      &LangGAEB::sCAP_GAEB_Filter_AllFiles, &LangGAEB::sCAP_GAEB_Filter_DA80, &LangGAEB::sCAP_GAEB_Filter_DA81,
      &LangGAEB::sCAP_GAEB_Filter_DA82,     &LangGAEB::sCAP_GAEB_Filter_DA83, &LangGAEB::sCAP_GAEB_Filter_DA84,
      &LangGAEB::sCAP_GAEB_Filter_DA85,     &LangGAEB::sCAP_GAEB_Filter_DA86, &LangGAEB::sCAP_GAEB_Filter_DA87,
      &LangGAEB::sCAP_GAEB_Filter_DA88,     &LangGAEB::sCAP_GAEB_Filter_DA89,
  };
  if (kind > kLastGAEBKind) return {};
  return kCaptions[kind]();
}

// ===================================================================================================
// The device base

namespace {

class TCustomGAEBdeviceDescriptor final : public TCustomGAEBdeviceClass {
 public:
  TCustomGAEBdeviceDescriptor()
      : TCustomGAEBdeviceClass(QStringLiteral("TCustomGAEBdevice"), &TFileDevice::ClassType()) {}
};

// The GAEB device classes of the registry, in registration order.
std::vector<const TCustomGAEBdeviceClass*> GAEBDevices() {
  std::vector<const TCustomGAEBdeviceClass*> devices;
  for (const TProjectDeviceClass* cls : TCustomGAEBdevice::ClassType().Devices()) {
    if (const auto* gaeb = dynamic_cast<const TCustomGAEBdeviceClass*>(cls)) devices.push_back(gaeb);
  }
  return devices;
}

// The patterns of the devices' own filters of the given phases, sorted, without duplicates.
QStringList CollectPatterns(std::initializer_list<TGAEBKind> kinds) {
  QStringList patterns;
  for (const TCustomGAEBdeviceClass* cls : GAEBDevices()) {
    for (const TGAEBKind kind : kinds) {
      for (const QString& p : cls->Extensions(kind).split(u';', Qt::SkipEmptyParts)) {
        if (!patterns.contains(p)) patterns << p;
      }
    }
  }
  patterns.sort();
  return patterns;
}

[[noreturn]] void Abstract(const TProjectDeviceClass& cls, const char* operation) {
  throw EAbstractError(QStringLiteral("Abstrakter Fehler: %1.%2").arg(cls.ClassName(), QLatin1StringView(operation)));
}

}  // namespace

bool TCustomGAEBdeviceClass::SupportsGAEB(TGAEBKind kind) const {
  (void)kind;
  Abstract(*this, "SupportsGAEB");
}

QString TCustomGAEBdeviceClass::Extension(TGAEBKind kind) const {
  (void)kind;
  return {};
}

QString TCustomGAEBdeviceClass::Extensions(TGAEBKind kind) const { return RemFiltBez(Filter(kind)); }

QString TCustomGAEBdeviceClass::Filter(TGAEBKind kind) const { return CombinedFilter(kind); }

QString TCustomGAEBdeviceClass::LVReadFilter() const { return CombinedLVReadFilter(); }

QString TCustomGAEBdeviceClass::VersionEnum() const { return QStringLiteral("1.0"); }

QString TCustomGAEBdeviceClass::VersionDefault() const { return QStringLiteral("1.0"); }

QString TCustomGAEBdeviceClass::CombinedFilter(TGAEBKind kind) {
  if (kind == gkUnknown) return GAEBFilterCaption(gkUnknown) + QStringLiteral("|*.*");
  const QStringList patterns = CollectPatterns({kind});
  if (patterns.isEmpty()) return {};
  return GAEBFilterCaption(kind) + u'|' + patterns.join(u';');
}

QString TCustomGAEBdeviceClass::CombinedLVReadFilter() {
  const QStringList patterns = CollectPatterns({gkD80, gkD81, gkD82, gkD83, gkD85, gkD86, gkD88, gkD89});
  if (patterns.isEmpty()) return {};
  return LangGAEB::sCAP_GAEB_Filter_AllGAEBFiles() + u'|' + patterns.join(u';');
}

// ---- The header probe ----

qsizetype CutText(QString& text, qsizetype limit) {
  if (text.size() <= limit) return 0;
  const qsizetype length = text.size();
  text.truncate(limit);
  return length;
}

namespace gaeb_rtf_cut {

// Groups whose content is data, not text: a cut inside one would leave half a picture or table.
bool IsDataGroupWord(QByteArrayView word) {
  static constexpr std::array<QByteArrayView, 9> kWords = {"*",       "pict",     "object",     "shp", "nonshppict",
                                                           "fonttbl", "colortbl", "stylesheet", "info"};
  return std::find(kWords.begin(), kWords.end(), word) != kWords.end();
}

// The end of the last whole character or escape of a text run that starts at `start`, up to `limit`.
qsizetype TextRunCut(QByteArrayView rtf, qsizetype start, qsizetype limit) {
  qsizetype p = start;
  while (p < limit) {
    qsizetype next = p + 1;
    if (rtf[p] == '\\' && p + 1 < rtf.size()) {
      next = p + 2;
      if (rtf[p + 1] == '\'') {
        while (next < rtf.size() && next < p + 4 && std::isxdigit(static_cast<unsigned char>(rtf[next])) != 0) ++next;
      }
    }
    if (next > limit) break;
    p = next;
  }
  return p;
}

}  // namespace gaeb_rtf_cut

qsizetype CutRTF(QString& rtf, qsizetype limit, qsizetype& kept) {
  kept = rtf.size();
  if (rtf.size() <= limit) return 0;
  const qsizetype length = rtf.size();
  // The structure of RTF is ASCII: Latin-1 keeps every index. The bytes just beyond the limit tell
  // whether the token at the limit ends before it; a token longer than they reach is cut before.
  const QByteArray head = QStringView(rtf).left(limit + 16).toLatin1();
  struct Group {
    qsizetype start;
    bool data;
  };
  std::vector<Group> open;
  RtfTokenizer tokens(head);
  qsizetype cut = 0;
  qsizetype control_start = 0;  // of the last control word, where its "\bin" data is cut
  bool group_started = false;   // the last token began a group: the next one may make it a data group
  for (;;) {
    const RtfTokenizer::Token token = tokens.Next();
    if (token == RtfTokenizer::Token::kEnd) break;
    if (tokens.Position() > limit) {
      if (token == RtfTokenizer::Token::kText) {
        cut = gaeb_rtf_cut::TextRunCut(head, tokens.TokenStart(), limit);
      } else if (token == RtfTokenizer::Token::kBinary) {
        cut = control_start;
      } else {
        cut = tokens.TokenStart();
      }
      break;
    }
    cut = tokens.Position();
    switch (token) {
      case RtfTokenizer::Token::kGroupStart:
        open.push_back({tokens.TokenStart(), !open.empty() && open.back().data});
        break;
      case RtfTokenizer::Token::kGroupEnd:
        if (!open.empty()) open.pop_back();
        break;
      case RtfTokenizer::Token::kControl:
        control_start = tokens.TokenStart();
        if (group_started && gaeb_rtf_cut::IsDataGroupWord(RtfControlWord(tokens.Text()))) open.back().data = true;
        break;
      default:
        break;
    }
    group_started = token == RtfTokenizer::Token::kGroupStart;
  }
  // Inside a data group: before the outermost one.
  const auto data = std::find_if(open.begin(), open.end(), [](const Group& g) { return g.data; });
  if (data != open.end()) {
    cut = std::min(cut, data->start);
    open.erase(data, open.end());
  }
  rtf.truncate(cut);
  kept = cut;
  rtf += QString(open.size(), u'}');
  return length;
}

QString TextTooLongText(bool long_text, qsizetype length, qsizetype kept) {
  const qsizetype bound = long_text ? kMaxPlainTextChars : kMaxShortTextChars;
  return LangGAEB::sERROR_TEXT_TOO_LONG_3sdd({long_text ? LangGAEB::sVAL_LONG_TEXT() : LangGAEB::sVAL_SHORT_TEXT(),
                                              int64_t{length}, int64_t{kept < 0 ? bound : kept}});
}

QString GAEBIncompleteText(const QString& file_name, int64_t line, const QString& reason) {
  if (file_name.isEmpty()) return LangGAEB::sERROR_FILE_INCOMPLETE_2ds({line, reason});
  return LangGAEB::sERROR_FILE_INCOMPLETE_3sds({file_name, line, reason});
}

QString GAEBTooDenseText(const QString& file_name, int64_t line, const QString& reason) {
  if (file_name.isEmpty()) return LangGAEB::sERROR_FILE_TOO_DENSE_2ds({line, reason});
  return LangGAEB::sERROR_FILE_TOO_DENSE_3sds({file_name, line, reason});
}

FileRefusal RefusalOfOpenError(int error) {
  switch (error) {
    case 0:
      return FileRefusal::kNone;
    case ENOENT:
    case ENOTDIR:
      return FileRefusal::kMissing;
    case EACCES:
    case EPERM:
      return FileRefusal::kNoPermission;
    case EISDIR:
      return FileRefusal::kFolder;
    default:
      return FileRefusal::kUnreadable;
  }
}

FileRefusal ClassifyFileForReading(const QString& file_name) {
  if (file_name.isEmpty()) return FileRefusal::kMissing;
  const QByteArray path = QFile::encodeName(file_name);
  struct stat info {};
  if (::stat(path.constData(), &info) != 0) return RefusalOfOpenError(errno);
  if (S_ISDIR(info.st_mode)) return FileRefusal::kFolder;
  // A FIFO would block the open below until someone writes to it; a device may never end.
  if (!S_ISREG(info.st_mode)) return FileRefusal::kNoFile;
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return RefusalOfOpenError(errno);
  ::close(fd);
  return FileRefusal::kNone;
}

QString FileRefusalText(FileRefusal refusal, const QString& file_name) {
  switch (refusal) {
    case FileRefusal::kNone:
      return {};
    case FileRefusal::kMissing:
      return LangGAEB::sERROR_FILE_NOT_FOUND_1s({file_name});
    case FileRefusal::kFolder:
      return LangGAEB::sERROR_FILE_IS_FOLDER_1s({file_name});
    case FileRefusal::kNoFile:
      return LangGAEB::sERROR_FILE_NOT_REGULAR_1s({file_name});
    case FileRefusal::kNoPermission:
      return LangGAEB::sERROR_FILE_NO_READ_PERMISSION_1s({file_name});
    case FileRefusal::kUnreadable:
      return LangGAEB::sERROR_FILE_NOT_READABLE_1s({file_name});
  }
  return {};
}

GAEBProbeResult ProbeGAEBFile(TProject* project, const QString& file_name) {
  GAEBProbeResult result;
  result.refused = FileRefusalText(ClassifyFileForReading(file_name), file_name);
  if (!result.refused.isEmpty()) return result;
  for (const TCustomGAEBdeviceClass* cls : GAEBDevices()) {
    TGAEBKind kind = gkUnknown;
    std::unique_ptr<TProjectDevice> device;
    try {
      device = cls->Create(project);
      if (auto* gaeb = dynamic_cast<TCustomGAEBdevice*>(device.get())) kind = gaeb->ReadHeader(file_name);
    } catch (const EGAEBFileDamaged& e) {
      result.damaged = e.Message();  // its format, but cut or broken: no other device is asked
      return result;
    } catch (const std::exception&) {
      kind = gkUnknown;  // unreadable for this device: another format
    }
    if (kind != gkUnknown) {
      result.device = cls;
      result.kind = kind;
      result.reader.reset(static_cast<TCustomGAEBdevice*>(device.release()));  // only GAEB devices read a phase
      break;
    }
  }
  return result;
}

GAEBProbeResult ProbeGAEBTender(TProject* project, const QString& file_name) {
  GAEBProbeResult result = ProbeGAEBFile(project, file_name);
  if (!result.refused.isEmpty()) throw Exception(result.refused);
  if (!result.damaged.isEmpty()) throw EGAEBFileDamaged(result.damaged);
  if (result.kind == gkUnknown) throw Exception(LangGAEB::sERROR_NO_GAEB_FILE_1s({file_name}));
  if (result.kind == gkD84) throw Exception(LangGAEB::sERROR_NO_GAEB_FILE_DA84_1s({file_name}));
  return result;
}

GAEBProbeResult ProbeGAEBBid(TProject* project, const QString& file_name) {
  GAEBProbeResult result = ProbeGAEBFile(project, file_name);
  if (!result.refused.isEmpty()) throw Exception(result.refused);
  if (!result.damaged.isEmpty()) throw EGAEBFileDamaged(result.damaged);
  if (result.kind != gkD84) throw Exception(LangGAEB::sERROR_NO_GAEB_FILE_1s({file_name}));
  return result;
}

// ---- Creation ----

const TCustomGAEBdeviceClass& TCustomGAEBdevice::ClassType() {
  static const TCustomGAEBdeviceDescriptor cls;
  return cls;
}

TCustomGAEBdevice::TCustomGAEBdevice(TProject* owner, const TCustomGAEBdeviceClass& cls)
    : TFileDevice(owner, cls), FGAEBInfo(std::make_unique<TGAEBInfo>(&Header())) {
  WriteLongText = true;
  MaxSubDescrCount = 99;
  OZMaxLen = 14;
  CheckOZNoPartsHierachy = true;
}

TCustomGAEBdevice::~TCustomGAEBdevice() = default;

void TCustomGAEBdevice::Clear() {
  TFileDevice::Clear();
  FABs.clear();
  FTakenDiscounts.clear();
  ForgetBidFigures();
  FFileVATText.reset();
  FFoundedUPDecs = 0;
}

void TCustomGAEBdevice::SetIsBidderPrg(bool value) {
  FIsBidderPrg = value;
  if (value) InitProjFull = true;
}

QString TCustomGAEBdevice::DPhase() const {
  try {
    return FDPKind != gkUnknown && GAEBClass().SupportsGAEB(FDPKind) ? GAEBKindText(FDPKind) : QString();
  } catch (const EAbstractError&) {
    return {};
  }
}

void TCustomGAEBdevice::InitGAEBInfo() {
  FGAEBInfo->Clear();
  FGAEBInfo->SetDeviceClass(ClassName());
  FGAEBInfo->SetDeviceTitle(ClassInfo().Title());
  FGAEBInfo->SetVersion(GetVersionStr());
}

QString TCustomGAEBdevice::GetItemStLNo(TBQItem& item) {
  const std::unique_ptr<TTextParams> params = item.CreateTextParams();
  return GetStLNo(params.get());
}

QString TCustomGAEBdevice::GetStLNo(TTextParams* params) {
  if (const auto* stl = dynamic_cast<TStLParams*>(params)) return stl->AsGAEBNo();
  return {};
}

TGAEBKind TCustomGAEBdevice::ReadHeader(const QString& file_name) {
  (void)file_name;
  Abstract(ClassInfo(), "ReadHeader");
}

TGAEBKind TCustomGAEBdevice::ReadHeader(Stream& stream) {
  (void)stream;
  Abstract(ClassInfo(), "ReadHeader");
}

bool TCustomGAEBdevice::GetCreateCGs() { return FDPKind != gkD84 && TFileDevice::GetCreateCGs(); }

void TCustomGAEBdevice::CheckPerformDescr(TBQItem& item) {
  if (FDPKind != gkD84) TFileDevice::CheckPerformDescr(item);
}

// ---- Shared helpers ----

void TCustomGAEBdevice::RegisterPerformDescr(TBQItem& item) {
  if (item.Kind() != ikPerformMain) return;
  QString key = item.FNo().AsString().trimmed();
  while (key.size() >= 2 && (key.front() == u' ' || key.front() == u'0')) key.remove(0, 1);
  if (key.isEmpty()) return;
  if (FABs.contains(key)) {
    Errors().AddCriticalError(&item, LangGAEB::sERROR_PERFORMDESCR_NR_DOUBLE_1s(),
                              {foundation::QuotedText(item.FNo().AsString())});
    return;
  }
  FABs.insert(key, &item);
}

void TCustomGAEBdevice::ResolveRefNo(TBQItem& item, const QString& no, bool perform_descr) {
  if (no.isEmpty() || (item.Kind() != ikPosition && item.Kind() != ikMarkup)) return;
  if (perform_descr) {
    item.SetRefPerformDescr(item.FindNeighbourNr(no, true, TItemKinds{ikPerformMain}, true, false));
  } else {
    item.SetRefPosition(
        item.FindNeighbourNr(no, true, TItemKinds{ikPosition, ikMarkup}, false, TBQItem::IsRefLinkStop(ikStruct)));
  }
  CheckRefFound(item, no, perform_descr);
}

void TCustomGAEBdevice::CheckRefFound(TBQItem& item, const QString& no, bool perform_descr) {
  if (perform_descr) {
    if (item.RefPerformDescr() == nullptr) {
      Errors().AddCriticalError(&item, LangGAEB::sERROR_PERFORMDESCR_DONT_EXISTS_1s(), {foundation::QuotedText(no)});
    }
  } else if (item.RefPosition() == nullptr) {
    Errors().AddCriticalError(&item, LangGAEB::sERROR_REF_POS_DONT_EXISTS_1s(), {foundation::QuotedText(no)});
  }
}

int TCustomGAEBdevice::CountDecimals(const QString& value) { return ::CountDecimals(value); }

void TCustomGAEBdevice::NoteUPDecs(int decimals) {
  if (decimals > FFoundedUPDecs) FFoundedUPDecs = static_cast<uint8_t>(std::min(decimals, 255));
}

int TCustomGAEBdevice::CountUPDecs(const QString& up) {
  const int n = CountDecimals(up);
  NoteUPDecs(n);
  return n;
}

void TCustomGAEBdevice::CheckUPDecs(TBQItem& item, const QString& up) {
  const int n = CountUPDecs(up);
  TBQCalcData* calc = item.GetCalcData(CalcKind());
  if (calc == nullptr) return;
  const int max = calc->UPDecs().Max;
  if (n > max) {
    Errors().AddCriticalError(&item, LangGAEB::sERROR_UP_DECS_GREATER_PROJ_DECS_3sdd(),
                              {foundation::QuotedText(up), int64_t{n}, int64_t{max}});
  }
}

bool TCustomGAEBdevice::IsQuantityDecsOK(const QString& quantity, const QString& unit, int& decimals,
                                         int& max_decimals) {
  decimals = CountDecimals(quantity);
  max_decimals = TProject::GetDecs_(Project(), TProject::dkQuantity, static_cast<int8_t>(CalcKind()), unit).Max;
  return decimals <= max_decimals;
}

void TCustomGAEBdevice::CheckQuantityDecs(TBQItem& item, const QString& quantity) {
  int n = 0;
  int max = 0;
  const QString unit = item.FUPUnit().AsString();
  if (!IsQuantityDecsOK(quantity, unit, n, max)) {
    Errors().AddCriticalError(
        &item, LangGAEB::sERROR_QUANTITY_DECS_GREATER_PROJ_DECS_4sdsd(),
        {foundation::QuotedText(quantity), int64_t{n}, foundation::QuotedText(unit), int64_t{max}});
  }
}

std::optional<Currency> TCustomGAEBdevice::TakeAmount(TBQItem& item, const QString& name, const QString& text,
                                                      TDecs decs, AmountUse use, bool name_no_number) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const FileNumber number(trimmed);
  if (!number.IsNumber()) {
    if (name_no_number) {
      Errors().AddError(&item, LangGAEB::sERROR_VALUE_NOT_A_NUMBER_2ss(),
                        {foundation::QuotedText(trimmed), foundation::QuotedText(name)});
    }
    return std::nullopt;
  }
  // The value as a message quotes it: a line's worth of its digits at most.
  const QString shown = foundation::QuotedText(number.ToText(0, ProgramFormatSettings()));
  std::optional<Currency> value = number.ToCurrency();
  if (!value) {
    Errors().AddError(&item, LangGAEB::sERROR_VALUE_TOO_LARGE_2ss(), {shown, foundation::QuotedText(name)});
    return std::nullopt;
  }
  if (use == AmountUse::kTender) {
    CheckUPDecs(item, trimmed);
    return value;
  }
  const int places = std::min<int>(decs.Max, 4);
  if (number.Places() <= places) return value;
  // Rounded once from the file's digits: not first to the four places of an amount, which could
  // round it the other way.
  value = number.ToCurrency(places);
  if (!value) {
    Errors().AddError(&item, LangGAEB::sERROR_VALUE_TOO_LARGE_2ss(), {shown, foundation::QuotedText(name)});
    return std::nullopt;
  }
  const QString taken = decs.Fmt(*value, false);
  if (use == AmountUse::kTenderAverage) {
    Errors().AddError(&item, LangGAEB::sERROR_TENDER_VALUE_ROUNDED_3sss(),
                      {shown, foundation::QuotedText(name), taken});
  } else {
    Errors().AddCriticalError(&item, LangGAEB::sERROR_VALUE_ROUNDED_3sss(),
                              {shown, foundation::QuotedText(name), taken});
  }
  return value;
}

void TCustomGAEBdevice::NameValueNotTaken(TBQItem* item, const QString& text, const QString& name,
                                          bool may_be_too_large) {
  const QString trimmed = text.trimmed();
  const bool too_large = may_be_too_large && !trimmed.isEmpty() && FileNumber(trimmed).IsNumber();
  const QString message =
      too_large ? LangGAEB::sERROR_VALUE_TOO_LARGE_2ss() : LangGAEB::sERROR_VALUE_NOT_A_NUMBER_2ss();
  const std::vector<FormatArg> args = {foundation::QuotedText(trimmed), foundation::QuotedText(name)};
  if (DPKind() == gkD84)
    Errors().AddCriticalError(item, message, args);
  else
    Errors().AddError(item, message, args);
}

void TCustomGAEBdevice::CheckTakenRounded(TBQItem& item, const QString& name, const QString& text, double stored,
                                          TDecs decs) {
  const std::optional<TRoundedValue> rounded = RoundedValue(text, decs, stored);
  if (!rounded) return;
  Errors().AddCriticalError(
      &item, LangGAEB::sERROR_VALUE_ROUNDED_3sss(),
      {foundation::QuotedText(rounded->Given), foundation::QuotedText(name), foundation::QuotedText(rounded->Kept)});
}

namespace {

// A number of a file as a message names it: its digits in the program's notation, with at least the
// two places every format writes a discount or a VAT rate with, so that the same value reads alike
// from each format ("150,00", "3,123456").
QString FileValueShown(const QString& text) {
  return foundation::QuotedText(FileNumber(text.trimmed()).ToText(2, ProgramFormatSettings()));
}

// A discount no bid can mean, as a read names it: the verdict's message and its arguments, with the
// value as the file gives it.
std::pair<QString, std::vector<FormatArg>> DiscountNotTaken(TDiscountVerdict verdict, const QString& text) {
  switch (verdict) {
    case TDiscountVerdict::kPercentAbove100:
      return {LangGAEB::sERROR_DISCOUNT_PERCENT_NOT_TAKEN_1s(), {FileValueShown(text)}};
    case TDiscountVerdict::kTotalBelowZero:
      return {LangGAEB::sERROR_DISCOUNT_TOTAL_NEGATIVE_NOT_TAKEN_1s(), {FileValueShown(text)}};
    case TDiscountVerdict::kBeyondRange:
    case TDiscountVerdict::kTaken:
      break;
  }
  return {LangGAEB::sERROR_DISCOUNT_OUT_OF_RANGE_NOT_TAKEN_2ss(), {FileValueShown(text), LargestAmountShown()}};
}

}  // namespace

bool TCustomGAEBdevice::IsFileDiscountTaken(TBQItem& item, TDiscountKind kind, double value, const QString& text) {
  const bool bid = DPKind() == gkD84;
  TBQBiddData* bidd = IsWriteBidderData() ? item.GetBiddData(BidderID().Value()) : nullptr;
  TBQCalcData* calc = bidd == nullptr ? item.GetCalcData(CalcKind()) : nullptr;
  const ItemValues values(item, bidd, calc, CalcKind());
  // The value alone: the total it is taken off is known once the whole file is read.
  const TDiscountJudgement judged = JudgeDiscountValue(values, kind, value);
  if (!judged.IsTaken()) {
    const auto [message, args] = DiscountNotTaken(judged.Verdict, text);
    if (bid)
      Errors().AddCriticalError(&item, message, args);
    else
      Errors().AddError(&item, message, args);
    return false;
  }
  if (!values.HasData()) return true;
  if (bid) {
    CheckTakenRounded(item, LangGAEB::sVAL_DISCOUNT(), text, value, judged.Decs);
    FTakenDiscounts.insert(&item, text);
  } else if (const std::optional<TRoundedValue> rounded = RoundedValue(text, judged.Decs, judged.Taken)) {
    Errors().AddError(
        &item, LangGAEB::sERROR_TENDER_VALUE_ROUNDED_3sss(),
        {foundation::QuotedText(rounded->Given), foundation::QuotedText(LangGAEB::sVAL_DISCOUNT()), rounded->Kept});
  }
  return true;
}

void TCustomGAEBdevice::CheckTakenDiscounts(TBQItem& bq) {
  const QHash<TBQItem*, QString> taken = std::exchange(FTakenDiscounts, {});
  if (taken.isEmpty()) return;
  const std::function<void(TBQItem&)> judge = [&](TBQItem& item) {
    for (TBQItem* child = item.FirstChild(); child != nullptr; child = child->NextSibling()) judge(*child);
    const auto found = taken.constFind(&item);
    if (found == taken.constEnd()) return;
    TBQCalcData* calc = nullptr;
    TBQBiddData* bid = nullptr;
    GetItemData(item, calc, bid);
    const std::optional<TDiscountJudgement> judged = JudgeDiscount(ItemValues(item, bid, calc, CalcKind()));
    if (!judged || judged->IsTaken()) return;
    const auto [message, args] = DiscountNotTaken(judged->Verdict, *found);
    Errors().AddCriticalError(&item, message, args);
    if (bid != nullptr) {
      bid->FDiscount().Clear();
      bid->SetDiscountKind(dkPercent);
      bid->Post();
    } else if (calc != nullptr) {
      calc->FDiscount().Clear();
      calc->SetDiscountKind(dkPercent);
      calc->Post();
    }
  };
  judge(bq);
}

void TCustomGAEBdevice::CheckFileVAT(TBQItem* bq) {
  TPHFloat& vat = LVInfo().VAT();
  if (vat.IsNull()) {
    if (!FFileVATText) return;
    // A rate the head writes that the reader could not take: no number, or one beyond any rate.
    FVATNamed = true;
    NameValueNotTaken(nullptr, *FFileVATText, LangGAEB::sVAL_MWST());
    return;
  }
  const double rate = vat.Value();
  const QString text = QString::number(rate, 'g', 15);
  const bool bid = DPKind() == gkD84;
  if (!IsVATRateMeant(rate)) {
    FVATNamed = true;
    vat.Clear();
    if (bq != nullptr && IsWriteBidderData()) {
      if (TBQOptBQData* data = bq->BQData()) {
        if (TBQBidder* bidder = data->Bidders()->FindBidder(BidderID().Value())) {
          bidder->FVAT().Clear();
          bidder->Post();
        }
      }
    }
    if (bid)
      Errors().AddCriticalError(LangGAEB::sERROR_VAT_NOT_TAKEN_1s(), {FileValueShown(text)});
    else
      Errors().AddError(LangGAEB::sERROR_VAT_NOT_TAKEN_1s(), {FileValueShown(text)});
    return;
  }
  const TDecs decs = TProject::GetDecs_(Project(), TProject::dkVAT, -1, QString());
  // The rate every view and file of the bid takes: rounded to the places of VAT rates.
  const std::optional<TRoundedValue> rounded = RoundedValue(text, decs, decs.Round(rate));
  if (!rounded) return;
  FVATNamed = true;
  const std::vector<FormatArg> args = {foundation::QuotedText(rounded->Given),
                                       foundation::QuotedText(LangGAEB::sVAL_MWST()), rounded->Kept};
  if (bid)
    Errors().AddCriticalError(LangGAEB::sERROR_VALUE_ROUNDED_3sss(), args);
  else
    Errors().AddError(LangGAEB::sERROR_TENDER_VALUE_ROUNDED_3sss(), args);
}

void TCustomGAEBdevice::CheckBidValues(TBQItem& bq) {
  if (!WritePrices) return;
  TBQItem* root = bq.BQ() != nullptr ? bq.BQ() : &bq;
  const std::optional<int64_t> bidder = ValuesBidder();
  if (const TDouble rate = VATRate(*root); !rate.IsNull() && !IsVATRateMeant(rate.Value())) {
    // On all the places a rate keeps, as a bid file writes it ("-5,00 %").
    const TDecs places = TProject::GetDecs_(Project(), TProject::dkVAT, -1, QString());
    const QString shown = TDecs(places.Max, places.Max).Fmt(rate.Value(), true) + u" %"_s;
    if (rate.Value() < 0)
      Errors().AddCriticalError(root, LangGAEB::sERROR_VALUE_NEGATIVE_2ss(), {LangGAEB::sVAL_MWST(), shown});
    else
      Errors().AddCriticalError(root, LangGAEB::sERROR_VALUE_NOT_BELOW_100_PERCENT_2ss(),
                                {LangGAEB::sVAL_MWST(), shown});
  }
  root->Enum(
      [&](TBQItem* item) {
        if (item->GetIsRemoved(CalcKind()) || !(item->IsDiscountAble() || item->IsUPAble())) return;
        const ItemValues values = ItemValues::Of(*item, bidder, CalcKind());
        // A price whose total the money range cannot hold: no file carries the position without it.
        const std::optional<double> quantity = values.Quantity();
        const std::optional<Currency> up = values.UP();
        if (item->IsUPAble() && quantity && up && !values.TP()) {
          Errors().AddCriticalError(item, LangGAEB::sERROR_TP_OUT_OF_RANGE_3sss(),
                                    {FormatCurr(values.UPDecs().DecsFormatMask(true), *up),
                                     values.QuantityDecs().Fmt(*quantity, true), LargestAmountShown()});
        }
        // Components whose sum the money range cannot hold: the position has no unit price.
        if (item->IsUPAble() && !up) {
          bool parts = false;
          for (const TUPKind kind : {ukUP1, ukUP2, ukUP3, ukUP4, ukUP5, ukUP6})
            parts = parts || values.UPPart(kind).has_value();
          if (parts) Errors().AddCriticalError(item, LangGAEB::sERROR_UP_OUT_OF_RANGE_1s(), {LargestAmountShown()});
        }
        if (!item->IsDiscountAble()) return;
        const std::optional<TDiscountJudgement> judged = JudgeDiscount(values);
        if (judged && !judged->IsTaken()) NameDiscountFault(*item, *judged);
      },
      true);
  // Credits may take a section below 0, never the bid: its total and its net (and so its gross).
  const ItemValues values = ItemValues::Of(*root, bidder, CalcKind());
  for (const std::optional<Currency>& total : {values.TotalSumCleared(), values.TotalSumDiscounted()}) {
    if (!total || *total >= Currency()) continue;
    Errors().AddCriticalError(root, LangGAEB::sERROR_VALUE_NEGATIVE_2ss(),
                              {LangGAEB::sVAL_SUM(), values.TPDecs().Fmt(*total, true)});
    break;
  }
}

void TCustomGAEBdevice::NameDiscountFault(TBQItem& item, const TDiscountJudgement& judged) {
  const QString percent = judged.Decs.Fmt(judged.Taken, true) + u" %"_s;
  switch (judged.Verdict) {
    case TDiscountVerdict::kTaken:
      return;
    case TDiscountVerdict::kPercentAbove100:
      Errors().AddCriticalError(&item, LangGAEB::sERROR_VALUE_ABOVE_100_PERCENT_2ss(),
                                {LangGAEB::sVAL_DISCOUNT(), percent});
      return;
    case TDiscountVerdict::kTotalBelowZero:
      // Named by the total it leaves: the lump sum, or the total less the amount.
      Errors().AddCriticalError(
          &item, LangGAEB::sERROR_VALUE_NEGATIVE_2ss(),
          {LangGAEB::sVAL_SUM(), judged.Decs.Fmt(judged.After.value_or(judged.Amount.value_or(Currency())), true)});
      return;
    case TDiscountVerdict::kBeyondRange:
      Errors().AddCriticalError(&item, LangGAEB::sERROR_DISCOUNT_OUT_OF_RANGE_2ss(),
                                {judged.Kind == dkPercent ? percent
                                                          : (judged.Amount ? judged.Decs.Fmt(*judged.Amount, true)
                                                                           : judged.Decs.Fmt(judged.Taken, true)),
                                 LargestAmountShown()});
      return;
  }
}

void TCustomGAEBdevice::TakeBidQuantity(TBQItem& item, TBQBiddData* bid, TBQCalcData* calc, const QString& text,
                                        double value) {
  if (bid != nullptr) {
    bid->Quantity().SetAsFloat(value);
  } else if (calc != nullptr) {
    calc->FQuantity().SetAsFloat(value);
  } else {
    return;
  }
  CheckTakenRounded(item, LangGAEB::sVAL_QUANTITY(), text, value,
                    bid != nullptr ? bid->QuantityDecs() : calc->QuantityDecs());
}

bool TCustomGAEBdevice::CheckTotalInRange(TBQItem& item, TBQBiddData* bid, TBQCalcData* calc) {
  if (bid == nullptr && calc == nullptr) return true;
  const ItemValues values(item, bid, calc, CalcKind());
  const std::optional<double> quantity = values.Quantity();
  const std::optional<Currency> up = values.UP();
  if (!quantity || !up || values.TP()) return true;
  // The price as its places show it, formatted from its digits: rounding it could leave the range.
  const TDecs up_decs = bid != nullptr ? bid->UPDecs() : calc->UPDecs();
  Errors().AddError(&item, LangGAEB::sERROR_TP_TOO_LARGE_2ss(),
                    {FormatCurr(up_decs.DecsFormatMask(false), *up),
                     foundation::QuotedText(values.QuantityDecs().Fmt(*quantity, false))});
  ClearPrices(bid, calc);
  return false;
}

void TCustomGAEBdevice::ClearPrices(TBQBiddData* bid, TBQCalcData* calc) {
  // The components first: the unit price of a split item may follow them.
  for (const TUPKind kind : {ukUP1, ukUP2, ukUP3, ukUP4, ukUP5, ukUP6, ukUP}) {
    if (bid != nullptr) {
      bid->ClearUPVal(kind);
    } else if (calc != nullptr) {
      calc->SetUPValIsNull(kind, true);
    }
  }
  if (bid == nullptr && calc != nullptr) {
    calc->FUP().Clear();
    calc->FUPC().Clear();
  }
}

void TCustomGAEBdevice::RefuseBidEntry(TBQItem& item, TBQBiddData* bid, TBQCalcData* calc) {
  ClearPrices(bid, calc);
  // A free quantity is the bidder's entry in a bid; in a tender's view it is the tender's own.
  if (bid != nullptr && item.IsFreeQuantity()) bid->Quantity().Clear();
  ReadErrors().AddRefused(item);
}

void TCustomGAEBdevice::NoteBidFigure(TBQItem& item, BidFigure figure, const QString& text, int places) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return;
  FBidFigures.push_back({&item, figure, trimmed, places});
}

namespace {

using BidFigure = TCustomGAEBdevice::BidFigure;

QString BidFigureCaption(BidFigure figure) {
  switch (figure) {
    case BidFigure::kItemTotal:
    case BidFigure::kItemTotalAfterDiscount:
      return LangGAEB::sVAL_GP();
    case BidFigure::kMarkupBase:
      return LangGAEB::sVAL_MARKUP_BASE();
    case BidFigure::kTotal:
      return LangGAEB::sVAL_SUM();
    case BidFigure::kTotalAfterDiscount:
      return LangGAEB::sVAL_SUM_AFTER_DISCOUNT();
    case BidFigure::kVatAmount:
      return LangGAEB::sVAL_VAT_AMOUNT();
    case BidFigure::kGross:
      return LangGAEB::sVAL_GROSS();
    case BidFigure::kUnitPrice:
      return LangGAEB::sVAL_EP();
  }
  return {};
}

// |a - b| in raw units of an amount (1/10000), exactly; beyond int64 the largest.
int64_t RawDistance(Currency a, Currency b) {
  __int128 d = static_cast<__int128>(a.Raw()) - b.Raw();
  if (d < 0) d = -d;
  return d > std::numeric_limits<int64_t>::max() ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(d);
}

// a + b of two distances in raw units, the largest where it leaves int64.
int64_t AddDistances(int64_t a, int64_t b) {
  int64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<int64_t>::max() : sum;
}

// The raw units of one last place of `places` (0 to 4): 100 for two places.
int64_t OnePlace(int places) {
  static constexpr int64_t kPlace[] = {10000, 1000, 100, 10, 1};
  return kPlace[std::clamp(places, 0, 4)];
}

// `value` rounded to `places` as every amount is (half away from zero); empty beyond the range.
std::optional<Currency> OnPlaces(int places, Currency value) {
  try {
    return RoundCurrencyDecs(places, value);
  } catch (const EOverflow&) {
    return std::nullopt;
  }
}

}  // namespace

void TCustomGAEBdevice::CheckBidFigures(TBQItem& bq) {
  std::vector<StatedFigure> figures = std::exchange(FBidFigures, {});
  // The figures are the bidder's: a view of the tender forms its totals by its own rules.
  if (!IsWriteBidderData()) return;
  // The items the read-back named critically (a price or discount not taken, a value taken rounded):
  // what they state, and every sum above them, differ for that reason.
  QSet<const TBQItem*> named;
  for (int i = 0; i < Errors().FullCount(); ++i) {
    const TItemError& error = Errors().GetItem(i);
    if (error.Kind() == iekCriticalItemError && error.Item() != nullptr) named.insert(error.Item());
  }
  const TItemReadDataErrors& read_errors = ReadErrors();
  for (int i = 0; i < read_errors.Count(); ++i)
    if (read_errors.GetItem(i).Refused() && read_errors.GetItem(i).Item() != nullptr)
      named.insert(read_errors.GetItem(i).Item());
  QHash<const TBQItem*, std::vector<const StatedFigure*>> by_item;
  for (const StatedFigure& figure : figures) by_item[figure.item].push_back(&figure);
  for (std::vector<const StatedFigure*>& list : by_item)
    std::stable_sort(list.begin(), list.end(),
                     [](const StatedFigure* a, const StatedFigure* b) { return a->figure < b->figure; });

  // A figure of the file as a message shows it, and the mask the program's figure beside it takes:
  // each with the figure's places (a unit price's, else a total's) and at least the file's, formatted
  // from its digits, never rounded.
  const auto shown = [](const ItemValues& values, const StatedFigure& stated, const FileNumber& number, int places) {
    const uint8_t most = stated.figure == BidFigure::kUnitPrice ? values.UPDecs().Max : values.TPDecs().Max;
    const TDecs decs(static_cast<uint8_t>(places), std::max(most, static_cast<uint8_t>(places)));
    const QString mask = decs.DecsFormatMask(true);
    const std::optional<Currency> file = number.ToCurrency(places);
    return std::pair(mask, file ? FormatCurr(mask, *file) : number.ToText(places, ProgramFormatSettings()));
  };
  // A unit price formed from components of more places may be stated rounded to the places the file
  // gives it, at least a cent's.
  const auto places_of = [](const FileNumber& number, const StatedFigure& stated) {
    const int least = stated.figure == BidFigure::kUnitPrice ? 2 : stated.places;
    return std::clamp(std::max(number.Places(), least), 0, 4);
  };

  // The figure of the file compared with the program's own figures of it (`own`: a position's total in
  // the form the format states first, then in the other; else one), `slack` how far a sum may lie from
  // them because the figures it adds were rounded another way. The distance it lies, within the slack;
  // empty when it differs, which is named, critically. A figure that is no number is named and lies
  // nowhere (0).
  const auto compare = [&](TBQItem& item, const ItemValues& values, const StatedFigure& stated,
                           const std::vector<std::optional<Currency>>& own, int64_t slack) -> std::optional<int64_t> {
    const QString caption = BidFigureCaption(stated.figure);
    const FileNumber number(stated.text);
    if (!number.IsNumber()) {
      Errors().AddCriticalError(&item, LangGAEB::sERROR_VALUE_NOT_A_NUMBER_2ss(),
                                {foundation::QuotedText(stated.text), foundation::QuotedText(caption)});
      return 0;
    }
    const int places = places_of(number, stated);
    const std::optional<Currency> file = number.ToCurrency(places);
    // The program's figure in the form the format states it, else the other.
    std::optional<Currency> read;
    for (const std::optional<Currency>& c : own) {
      if (!c) continue;
      if (!read) read = c;
      if (!file) continue;
      // The program's figure on the file's places, or within the slack of the parts.
      if (OnPlaces(places, *c) == file) return RawDistance(*file, *c);
      if (RawDistance(*file, *c) <= slack) return RawDistance(*file, *c);
    }
    const bool item_total =
        stated.figure == BidFigure::kItemTotal || stated.figure == BidFigure::kItemTotalAfterDiscount;
    if (file && item_total) {
      // The exact total, before and after the item's discount, rounded to the file's places to the
      // nearest, as another program may round it from the unrounded product.
      for (const bool discounted : {false, true}) {
        const std::optional<Currency> exact = values.TPOnPlaces(4, discounted);
        if (exact && RawDistance(*file, *exact) <= (OnePlace(places) - 1) / 2)
          return read ? RawDistance(*file, *read) : 0;
      }
      // A position without a total, or whose total counts into no sum (an alternative, a contingency
      // without total, a position not applicable: whatever the model does not add), which a file may
      // state as 0: no total stated. Its unit price, which counts, is compared on its own.
      if ((!read || !values.IsSumAble()) && *file == Currency()) return 0;
    }
    const auto [mask, stated_text] = shown(values, stated, number, places);
    if (!read) {
      Errors().AddCriticalError(&item, LangGAEB::sERROR_BID_FIGURE_WITHOUT_VALUE_2ss(), {caption, stated_text});
    } else if (stated.figure == BidFigure::kTotal && item.IsBQ()) {
      Errors().AddCriticalError(LangGAEB::sERROR_BID_TOTAL_DIFFERS_2ss(), {stated_text, FormatCurr(mask, *read)});
    } else if (item_total && !item.IsMarkupPos()) {
      Errors().AddCriticalError(
          &item, LangGAEB::sERROR_BID_TP_DIFFERS_4ssss(),
          {stated_text, FormatCurr(mask, *read), values.QuantityDecs().Fmt(values.RoundedQuantity().value_or(0), false),
           FormatCurr(values.UPDecs().DecsFormatMask(false), values.UP().value_or(Currency()))});
    } else {
      Errors().AddCriticalError(&item, LangGAEB::sERROR_BID_FIGURE_DIFFERS_3sss(),
                                {caption, stated_text, FormatCurr(mask, *read)});
    }
    return std::nullopt;
  };

  // What the check of an item gives its parent: whether it or an item below it differs or was named,
  // how far the figure the parent's sum adds of it may lie from the program's (raw units), and whether
  // the parent's sum adds it at all.
  struct Checked {
    bool troubled = false;
    int64_t deviation = 0;
    bool summed = false;
  };
  const int64_t unit = OnePlace(2);  // of a total no figure states: its rounding another way
  // `beside`: how far the figures of the items before `item` among its siblings lie, which a markup
  // item's base adds.
  const std::function<Checked(TBQItem&, int64_t)> check = [&](TBQItem& item, int64_t beside) -> Checked {
    TBQCalcData* calc = nullptr;
    TBQBiddData* bid = nullptr;
    GetItemData(item, calc, bid);
    const ItemValues values(item, bid, calc, CalcKind());
    Checked result{named.contains(&item), 0, values.IsSumAble()};
    const bool discounted = values.Discount().has_value();
    const auto found = by_item.constFind(&item);
    const std::vector<const StatedFigure*> none;
    const std::vector<const StatedFigure*>& stated = found != by_item.constEnd() ? *found : none;
    const auto stated_of = [&](BidFigure figure) {
      return std::any_of(stated.begin(), stated.end(), [figure](const StatedFigure* s) { return s->figure == figure; });
    };
    if (!item.IsBQorStruct()) {
      // A total no figure states may have been rounded another way where the file adds it.
      if (!stated_of(BidFigure::kItemTotal) && !stated_of(BidFigure::kItemTotalAfterDiscount) && values.TP())
        result.deviation = unit;
      for (const StatedFigure* figure : stated) {
        if (result.troubled) break;
        std::optional<int64_t> deviation;
        switch (figure->figure) {
          case BidFigure::kItemTotal:
            deviation = compare(item, values, *figure, {values.TP(), values.TPDiscounted()}, 0);
            break;
          case BidFigure::kItemTotalAfterDiscount:
            // A markup item's total is formed from its base, which may lie as far as its parts.
            deviation = compare(item, values, *figure, {values.TPDiscounted(), values.TP()},
                                item.IsMarkupPos() && beside > 0 ? AddDistances(beside, unit) : 0);
            break;
          case BidFigure::kUnitPrice:
            deviation = compare(item, values, *figure, {values.UP()}, 0);
            break;
          default:
            // GAEB 90's markup amount is the base in the program's bids; other programs may write the
            // amount the rate gives.
            deviation = compare(item, values, *figure, {values.MarkupBase(), values.TPDiscounted()}, beside);
            break;
        }
        if (!deviation) {
          result.troubled = true;
        } else if (figure->figure != BidFigure::kMarkupBase && figure->figure != BidFigure::kUnitPrice) {
          // What the section adds of it lies as far, and a place further where its discount was
          // taken off again.
          result.deviation = *deviation > 0 && discounted ? AddDistances(*deviation, unit) : *deviation;
        }
      }
      return result;
    }
    // The slack of the sum: the deviations of the parts it adds.
    int64_t parts = 0;
    for (TBQItem* child = item.FirstChild(); child != nullptr; child = child->NextSibling()) {
      if (!child->IsBQorStruct() && !child->IsUPAble() && !child->IsMarkupPos()) continue;
      const Checked below = check(*child, parts);
      result.troubled = result.troubled || below.troubled;
      if (below.summed) parts = AddDistances(parts, below.deviation);
    }
    // A sum beyond the money range is named as such where the bid is saved; no figure is compared
    // with it, nor with the sums above it. The total the file states for the BQ is named beside the
    // positions that add up beyond the range, whatever was named below it.
    if (values.TotalSumClearedOutOfRange() || values.TotalSumDiscountedOutOfRange()) {
      if (item.IsBQ() && values.TotalSumClearedOutOfRange()) {
        const auto total = std::find_if(stated.begin(), stated.end(),
                                        [](const StatedFigure* s) { return s->figure == BidFigure::kTotal; });
        if (total != stated.end()) {
          const FileNumber number((*total)->text);
          if (number.IsNumber())
            Errors().AddCriticalError(
                LangGAEB::sERROR_BID_TOTAL_OUT_OF_RANGE_2ss(),
                {shown(values, **total, number, places_of(number, **total)).second, LargestAmountShown()});
        }
      }
      result.troubled = true;
      return result;
    }
    // A sum of parts that lie as the program's lies nowhere; one rounded again from parts that lie
    // elsewhere may lie a place further.
    const auto again = [unit](int64_t slack) { return slack > 0 ? AddDistances(slack, unit) : 0; };
    const int64_t after_slack = discounted ? again(parts) : parts;
    result.deviation = after_slack;
    std::optional<int64_t> net;  // how far the net the file states lies from the program's
    for (const StatedFigure* figure : stated) {
      if (result.troubled) break;
      std::optional<int64_t> deviation;
      switch (figure->figure) {
        case BidFigure::kTotal:
          deviation = compare(item, values, *figure, {values.TotalSumCleared().value_or(Currency())}, parts);
          if (deviation && !discounted) result.deviation = *deviation;
          break;
        case BidFigure::kTotalAfterDiscount:
          deviation = compare(item, values, *figure, {values.TotalSumDiscounted().value_or(Currency())}, after_slack);
          if (deviation) result.deviation = net.emplace(*deviation);
          break;
        case BidFigure::kVatAmount:
        case BidFigure::kGross: {
          // A bid whose VAT rate the read-back named states the VAT and gross of that rate.
          if (FVATNamed) continue;
          const TDouble applies = VATRate(item);
          const double rate = applies.IsNull() ? 0.0 : applies.Value();
          const Currency own_net = values.TotalSumDiscounted().value_or(Currency());
          const int64_t net_slack = net.value_or(after_slack);
          const bool gross = figure->figure == BidFigure::kGross;
          deviation =
              compare(item, values, *figure, {gross ? values.GrossOf(own_net, rate) : values.VatOf(own_net, rate)},
                      gross ? AddDistances(net_slack, again(net_slack)) : again(net_slack));
          break;
        }
        default:
          break;
      }
      if (!deviation) result.troubled = true;
    }
    return result;
  };
  (void)check(bq, 0);
}

QString TCustomGAEBdevice::UPPartCaption(const QStringList& names, int index) {
  const QString name = names.value(index).trimmed();
  return name.isEmpty() ? LangGAEB::sVAL_EP() : name;
}

void TCustomGAEBdevice::CheckPriceKindAllowed(TBQItem& item) {
  const TItemPriceKinds kinds = item.GetPriceKinds(CalcKind());
  if (!kinds.Contains(ipkToggleProvis)) return;
  if (kinds.Contains(ipkProvisTP)) {
    Errors().AddCriticalError(LangGAEB::sERROR_PROVIS_REJECT_NOT_POSSIBLE_1s(), {ClassInfo().Title()});
  } else if (kinds.Contains(ipkProvisNoTP) || kinds.Contains(ipkPriceRequest)) {
    Errors().AddCriticalError(LangGAEB::sERROR_PROVIS_ACCEPT_NOT_POSSIBLE_1s(), {ClassInfo().Title()});
  }
}

bool TCustomGAEBdevice::GetIsFullWrite() const {
  if (FDPKind == gkD84) return false;
  return !(FDPKind == gkD83 && !WritePrices);
}

bool TCustomGAEBdevice::GetIsWritePrices() const { return WritePrices && FDPKind != gkD84; }

QString TCustomGAEBdevice::GetPriceKindStr(TBQItem& item, TItemPriceKinds kinds) {
  const TItemPriceKinds own = item.GetPriceKinds(CalcKind());
  if (own.Contains(ipkToggleProvis) && kinds.Contains(ipkToggleProvis)) return item.FPriceKind2Str().AsString();
  if (own.Contains(ipkToggleBaseAlter) && kinds.Contains(ipkToggleBaseAlter)) return item.FPriceKind1Str().AsString();
  return {};
}

bool TCustomGAEBdevice::GetTimeUnitFactor(const QString& unit, double& factor) {
  static const QStringList kHours = {u"Stunden"_s, u"Stunde"_s, u"Std"_s, u"Std."_s, u"h"_s, u"hours"_s, u"hour"_s};
  static const QStringList kSeconds = {u"Sekunden"_s, u"Sekunde"_s, u"sek"_s, u"Sek."_s, u"s"_s,
                                       u"seconds"_s,  u"second"_s,  u"sec"_s, u"sec."_s};
  if (unit.isEmpty()) return false;
  if (kHours.contains(unit, Qt::CaseInsensitive)) {
    factor = 60;
    return true;
  }
  if (kSeconds.contains(unit, Qt::CaseInsensitive)) {
    factor = 1.0 / 60;
    return true;
  }
  return false;
}

bool TCustomGAEBdevice::IsNoQuantityUnit(const QString& unit) {
  if (unit.isEmpty()) return true;
  const bool dashes = std::all_of(unit.begin(), unit.end(), [](QChar c) { return c == u'-'; });
  const bool blanks = std::all_of(unit.begin(), unit.end(), [](QChar c) { return c.unicode() <= u' '; });
  return dashes || blanks;
}

QString TCustomGAEBdevice::MapUnit(const QString& unit) {
  const QString u = unit.trimmed();
  if (u.size() > 4) {
    if (u.compare(u"Stück", Qt::CaseInsensitive) == 0) return u"St"_s;
    if (u.compare(u"Pauschal", Qt::CaseInsensitive) == 0) return u"Psch"_s;
  }
  return u;
}

QStringList TCustomGAEBdevice::SplittNo(const QString& no, bool compress) {
  QString rest = no;
  if (const qsizetype blank = rest.indexOf(u' '); blank >= 0) rest = rest.mid(blank + 1);
  QStringList parts;
  for (QString part : rest.split(u'.', Qt::SkipEmptyParts)) {
    if (compress) {
      const bool zeros = !part.trimmed().isEmpty() &&
                         std::all_of(part.begin(), part.end(), [](QChar c) { return c == u'0' || c == u' '; });
      qsizetype i = 0;
      while (i < part.size() && (part[i] == u' ' || part[i] == u'0')) ++i;
      part = zeros ? u"0"_s : part.mid(i);
      if (part.isEmpty()) continue;
    }
    parts << part;
  }
  return parts;
}

QString TCustomGAEBdevice::MakeCNo(const QString& no) {
  const QStringList parts = SplittNo(no, true);
  return parts.isEmpty() ? QString() : parts.join(u'.') + u'.';
}

double TCustomGAEBdevice::RoundedQuantity(TBQItem& item) {
  TBQCalcData* calc = item.GetCalcData(CalcKind());
  if (calc == nullptr || calc->FQuantity().IsNull()) return 0;
  return calc->Decs().Round(calc->FQuantity().AsFloat());
}

// ---- The item check ----

void TCustomGAEBdevice::CheckItem(TBQItem& item) {
  if (!item.IsHierachieValid()) Errors().AddCriticalError(&item, LangGAEB::sERROR_HIERACHIE_VIOLATION());
  if (FDPKind == gkD84 || !item.IsQuantityAble()) return;
  const QString unit_text = item.FUPUnit().AsString();
  const QString unit = MapUnit(unit_text);
  const double quantity = RoundedQuantity(item);
  bool strict = CheckZeroMass;
  if (IsNoQuantityUnit(unit) && quantity != 0) {
    Errors().AddCriticalError(&item, LangGAEB::sERROR_NoUnitNoQuantity_1s(), {foundation::QuotedText(unit_text)});
  } else if (item.IsLumpSumItem() && quantity != 1) {
    Errors().AddCriticalError(&item, LangGAEB::sERROR_UnitPSCH_Quantity1_1s(), {foundation::QuotedText(unit_text)});
    strict = false;
  }
  if (strict && item.Kind() != ikSubDescr) {
    if (quantity == 0) Errors().AddCriticalError(&item, LangGAEB::sERROR_QuantityIsZero());
    if (unit.isEmpty()) Errors().AddCriticalError(&item, LangGAEB::sERROR_NO_UNIT());
  }
  if (unit.size() > 4)
    Errors().AddCriticalError(&item, LangGAEB::sERROR_UNIT_TO_LONG_1s(), {foundation::QuotedText(unit_text)});
}

void TCustomGAEBdevice::AfterVerifyBQ(TBQItem& bq) {
  TFileDevice::AfterVerifyBQ(bq);
  if (!WritePrices || NameTotalsOutOfRange(bq)) return;
  // The net fits; the VAT and the gross formed from it at the rate that applies must fit too. A rate no
  // bid can mean is named by CheckBidValues instead.
  const ItemValues values = ValuesOf(bq);
  const std::optional<Currency> net = values.TotalSumDiscounted();
  const TDouble rate = VATRate(bq);
  const double applied = rate.IsNull() ? 0 : rate.Value();
  // The VAT is below the net at any rate a bid can mean: only the gross can leave the range.
  if (!net || !IsVATRateMeant(applied) || values.GrossOf(net, applied)) return;
  Errors().AddCriticalError(&bq, LangGAEB::sERROR_GROSS_OUT_OF_RANGE_1s(), {LargestAmountShown()});
}

void TCustomGAEBdevice::NameTotalOutOfRange(TBQItem& item) {
  Errors().AddCriticalError(&item, LangGAEB::sERROR_TOTAL_OUT_OF_RANGE_1s(), {LargestAmountShown()});
}

bool TCustomGAEBdevice::NameTotalsOutOfRange(TBQItem& item) {
  bool named = false;
  for (TBQItem* child = item.FirstChild(); child; child = child->NextSibling()) {
    // A removed section is neither written nor summed.
    if (child->IsBQorStruct() && !child->GetIsRemoved(CalcKind()) && NameTotalsOutOfRange(*child)) named = true;
  }
  if (named) return true;
  const ItemValues values = ValuesOf(item);
  if (!values.TotalSumClearedOutOfRange() && !values.TotalSumDiscountedOutOfRange()) return false;
  // A total that fits until its own discount is taken off: the discount is named, as what it is.
  if (!values.TotalSumClearedOutOfRange()) {
    if (const std::optional<TDiscountJudgement> judged = JudgeDiscount(values); judged && !judged->IsTaken()) {
      NameDiscountFault(item, *judged);
      return true;
    }
  }
  NameTotalOutOfRange(item);
  return true;
}

// ---- Cost groups of an item ----

void TCustomGAEBdevice::ReportFixedTexts(foundation::FixedTextLog& log, TBQItem* item) {
  // A text goes into a file more than once at times (the bidder's note as text and as comment).
  QStringList named;
  for (const QString& text : log.Texts()) {
    // A text kept as RTF (a note, a long text in GAEB 2000) is named by what it says.
    const QString quoted = foundation::QuotedText(HasRTFHeader(text) ? RTFToPlain(text).trimmed() : text);
    if (named.contains(quoted)) continue;
    named << quoted;
    Errors().AddError(item, LangGAEB::sERROR_TEXT_CHARS_REPLACED_1s(), {quoted});
  }
  named.clear();
  for (const foundation::FixedTextLog::Recoded& text : log.RecodedTexts()) {
    const auto quote = [this](const QString& t) {
      return foundation::QuotedText(HasRTFHeader(t) ? RTFToPlain(t).trimmed() : t);
    };
    const QString given = quote(text.given);
    if (named.contains(given)) continue;
    named << given;
    Errors().AddError(item, LangGAEB::sERROR_TEXT_NOT_IN_CODEPAGE_2ss(), {given, quote(text.written)});
  }
  log.Clear();
}

QString TCustomGAEBdevice::BidNameOf(TBidName which, THeadedProjObj& header, TBQItem& bq) {
  switch (which) {
    case TBidName::kProjectNo:
      return header.ProjInfo().No();
    case TBidName::kProjectCap:
      return header.ProjInfo().Cap();
    case TBidName::kBQNo:
      return bq.FNo().AsString();
    case TBidName::kBQCap:
      return bq.CapFull();
  }
  return {};
}

QString TCustomGAEBdevice::CarriedBidName(TBidName which, THeadedProjObj& header, TBQItem& bq) {
  const QString value = BidNameOf(which, header, bq);
  qsizetype length = BidNameLength(which);
  if (length <= 0 || value.size() <= length) return CarriedFileText(value).trimmed();
  if (value[length - 1].isHighSurrogate()) --length;  // a pair is not split
  return CarriedFileText(value.left(length)).trimmed();
}

int TCustomGAEBdevice::BidNameLength(TBidName) const { return 0; }

QString TCustomGAEBdevice::CarriedFileText(const QString& text) const {
  QString carried = text;
  foundation::FixFileText(carried);
  return carried;
}

std::vector<TCGPosGroup> TCustomGAEBdevice::GetCGs(TBQItem& item) {
  if (FDPKind == gkD84 || !item.IsCGAble()) return {};
  TBQCGRefList* refs = item.GetCGs(CalcKind());
  if (refs == nullptr || refs->Count() == 0) return {};
  // Only the systems the header selects for writing.
  std::vector<TCGPosEntry> entries;
  for (const TCGPosEntry& entry : refs->GetCGEntries(CalcKind(), NeedsGUID())) {
    if (CGIDs().empty() || std::find(CGIDs().begin(), CGIDs().end(), entry.ID) != CGIDs().end()) {
      entries.push_back(entry);
    }
  }
  std::vector<TCGPosGroup> groups = TCGPosGroup::GetCGGroupedEntries(entries);
  if (!item.IsQuantityAble()) return groups;

  TCGList* systems = ProjCGs();
  std::vector<TData> per_system;
  for (const TCGPosGroup& group : groups) {
    for (const TCGPosEntry& entry : group.PEs) {
      auto it = std::find_if(per_system.begin(), per_system.end(), [&](const TData& d) { return d.CGID == entry.ID; });
      if (it == per_system.end()) {
        per_system.push_back({entry.ID, entry.CG, 0, cstUnknown, 0});
        it = per_system.end() - 1;
      }
      if (it->ST != cstUnknown && it->ST != group.PosType) {
        Errors().AddCriticalError(&item, LangGAEB::sERORR_QuantitySplittCGUnitChanged());
      } else {
        it->ST = group.PosType;
      }
      if (!group.Value.IsNull()) it->Val += group.Value.Value();
      ++it->Count;
      TCG* system = systems != nullptr ? systems->FindID(entry.ID) : nullptr;
      const QString system_name = system != nullptr ? system->FDisplayTitle().AsString() : QString();
      if (entry.State.Contains(crsCGNotFound)) {
        Errors().AddCriticalError(&item, LangGAEB::sERROR_QuantitySplittCGNotFound_s(), {entry.CG});
      }
      if (entry.State.Contains(crsNotValidForItem)) {
        Errors().AddCriticalError(&item, LangGAEB::sERROR_QuantitySplittCGNotValidForItem_s(),
                                  {system_name.isEmpty() ? entry.CG : system_name});
      }
      if (entry.State.Contains(crsCGItemNotFound)) {
        // The number was not found in the system: argument 0 names the system, 1 the number.
        Errors().AddCriticalError(&item, LangGAEB::sERROR_QuantitySplittCGItemNotFound_2s(), {system_name, entry.CG});
      }
    }
  }
  // Over the groups themselves: all of them, or only the split ones when cost groups may sit on the
  // item directly.
  TData overall;
  int taken = 0;
  for (const TCGPosGroup& group : groups) {
    if (FHasDirectItemCGs && !group.IsSplit()) continue;
    if (overall.ST != cstUnknown && overall.ST != group.PosType) {
      Errors().AddCriticalError(&item, LangGAEB::sERORR_QuantitySplittCGUnitChanged());
    } else {
      overall.ST = group.PosType;
    }
    if (!group.Value.IsNull()) overall.Val += group.Value.Value();
    ++overall.Count;
    ++taken;
  }
  if (taken > 0 && taken < static_cast<int>(groups.size())) CheckSplitSum(item, overall);
  for (const TData& data : per_system) CheckSplitSum(item, data);
  return groups;
}

void TCustomGAEBdevice::CheckSplitSum(TBQItem& item, const TData& data) {
  if (data.Count == 0) return;
  switch (data.ST) {
    case cgtPercent:
      if (data.Val > 100) {
        Errors().AddCriticalError(&item, LangGAEB::sERROR_QuantitySplittCGPercentOverrun_n(), {Extended{data.Val}});
      } else if (data.Val < 100) {
        Errors().AddError(&item, LangGAEB::sHint_QuantitySplittCGPercentUnderrun_n(), {Extended{data.Val}});
      }
      break;
    case cgtQuantity:
    case cgtQuantityLine: {
      const double quantity = RoundedQuantity(item);
      if (data.Val > quantity) {
        Errors().AddCriticalError(&item, LangGAEB::sERROR_QuantitySplittCGQuantityOverrun_nn(),
                                  {Extended{data.Val}, Extended{quantity}});
      } else if (data.Val < quantity) {
        Errors().AddError(&item, LangGAEB::sHint_QuantitySplittCGQuantityUnderrun_nn(),
                          {Extended{data.Val}, Extended{quantity}});
      }
      break;
    }
    case cstUnknown:
      Errors().AddCriticalError(&item, LangGAEB::sERROR_QuantitySplittNotAssigned());
      break;
  }
}

// ---- Text conversions ----

QString TCustomGAEBdevice::RTFToPlain(const QString& text) {
  TTextAccessor& ed = GetED();
  ed.SetNativeTextW(text);
  const QString plain = ed.Text();
  ed.Clear();
  return plain;
}

QByteArray TCustomGAEBdevice::RTFToPlainA(const QByteArray& text) {
  return RTFToPlain(QString::fromLatin1(text)).toLatin1();
}

QString TCustomGAEBdevice::PlainToRTF(const QString& text, bool long_text) {
  SetEDFont(long_text ? FontLangText : FontKurzText);
  TTextAccessor& ed = GetED();
  ed.SetText(text);
  const QString rtf = ed.NativeTextW();
  ed.Clear();
  return rtf;
}

QByteArray TCustomGAEBdevice::PlainToRTFA(const QByteArray& text, bool long_text) {
  if (HasRTFHeaderA(text)) return text;
  return PlainToRTF(QString::fromLatin1(text), long_text).toLatin1();
}

int TCustomGAEBdevice::GetTextLength(const QString& text) {
  if (text.isEmpty()) return 0;
  if (!HasRTFHeader(text)) {
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == u' ') --n;
    return static_cast<int>(n);
  }
  TTextAccessor& ed = GetED();
  ed.SetNativeTextW(text);
  QString plain = ed.Text();
  ed.Clear();
  qsizetype n = plain.size();
  while (n > 0 && plain[n - 1].isSpace()) --n;
  return static_cast<int>(n);
}

int TCustomGAEBdevice::GetTextLengthA(const QByteArray& text) { return GetTextLength(QString::fromLatin1(text)); }
