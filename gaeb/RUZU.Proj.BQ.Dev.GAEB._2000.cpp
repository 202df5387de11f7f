/*
 * Reads GAEB 2000 files into the project's header data and bill of quantities (BQ). ReadDocument
 * bounds the source, has the parser build a tree of sections and properties, rejects damaged input
 * and fills the header; ReadBQ then walks that tree and creates the items. The section being read
 * travels in the member FAct, and the other section members point into the parser's tree, so they
 * must be cleared whenever the tree goes. References that may point forward, such as listed markup
 * lines, are collected during the walk and resolved once the items exist. Smaller helpers turn
 * file values into numbers, RTF, gap numbers, pictures and cost-group references.
 */
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._2000.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUuid>

#include "foundation/ErrorLog.h"
#include "foundation/Exceptions.h"
#include "foundation/FileText.h"
#include "foundation/FormatSettings.h"
#include "foundation/Stream.h"
#include "foundation/Utils.DateFct.h"
#include "foundation/Utils.FileTools.h"
#include "gaeb/LangDevTexts.h"
#include "gaeb/internal/ContentFiles.h"
#include "gaeb/internal/CostGroupCompletion.h"
#include "gaeb/internal/Gaeb2000Layout.h"
#include "gaeb/internal/ParseReuse.h"
#include "gaeb/internal/SortOnce.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.CGRef.h"
#include "model/RUZU.DB.Project.BQ.QuantityLine.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.CG.h"
#include "model/RUZU.DB.Project.h"
#include "text/RTFContainer.h"
#include "text/RUZU.Lib.TextParams.DBD.h"
#include "text/RUZU.Lib.TextParams.StL.h"
#include "text/RUZU.Lib.TextParams.Std.h"
#include "text/RUZU.Lib.TextParams.h"
#include "text/Utils.RTF.Hlp.h"

using gaeb::internal::Da2;
using gaeb::internal::Da2Name;

// The special members are defaulted here, where the text parameter classes are complete, because
// destroying or moving the record also handles the object it owns through Params. Declaring the
// moves leaves the record without copy operations, so one record at a time owns its parameters.
// ReadDescription hands it out by move.
TBeschrRec::TBeschrRec() = default;
TBeschrRec::~TBeschrRec() = default;
TBeschrRec::TBeschrRec(TBeschrRec&&) noexcept = default;
TBeschrRec& TBeschrRec::operator=(TBeschrRec&&) noexcept = default;

namespace {

using namespace gaeb::internal;

// The seven options, looked up without regard to case; the names stay as the settings store them.
enum class Option : uint8_t {
  // The enumerator order must match kOptionNames, since FindOption turns an array index straight
  // into an Option. A new option needs an entry at the same place in both lists and a case in
  // OptionField.
  kSeparateGraphicDir,
  kOldKatZuord,
  kRemRightIdent,
  kRemLeftIdent,
  kCostGroupEx,
  kWriteCGtoQuSplitt,
  kWriteRTFShortText
};
constexpr QStringView kOptionNames[] = {u"SeparateGraphicDir", u"OldKatZuord", u"RemRightIdent",
                                        u"RemLeftIdent",       u"CostGroupEx", u"WriteCGtoQuSplitt",
                                        u"WriteRTFShortText"};

// The position of the matching name is the enumerator's value: "costgroupex" matches index 4 and
// gives kCostGroupEx. An empty result tells GetPropVal, SetPropVal and PropKind to pass the name
// on to the base class.
std::optional<Option> FindOption(const QString& name) {
  for (size_t i = 0; i < std::size(kOptionNames); ++i) {
    if (kOptionNames[i].compare(name, Qt::CaseInsensitive) == 0) return static_cast<Option>(i);
  }
  return std::nullopt;
}

// Returns the address of the flag, so that reading and writing an option share one mapping.
// GetPropVal and SetPropVal dereference the result without a test, so each Option needs a case
// here; the nullptr at the end is for a value outside the enum.
bool* OptionField(TGAEB2000Device& dev, Option option) {
  switch (option) {
    case Option::kSeparateGraphicDir:
      return &dev.SeparateGraphicDir;
    case Option::kOldKatZuord:
      return &dev.OldKatZuord;
    case Option::kRemRightIdent:
      return &dev.RemRightIdent;
    case Option::kRemLeftIdent:
      return &dev.RemLeftIdent;
    case Option::kCostGroupEx:
      return &dev.CostGroupExchange;
    case Option::kWriteCGtoQuSplitt:
      return &dev.WriteKZtoQuSplitt;
    case Option::kWriteRTFShortText:
      return &dev.WriteRTFShortText;
  }
  return nullptr;
}

// Converts between the device's kind and the phase number by a fixed offset of 79. Phase 84
// becomes the kind with value 5, and that kind gives 79 + 5 = 84 again. Unknown maps to 0 and
// back, and a number outside 80 to 89 becomes gkUnknown, so the cast stays within the listed
// phases.
int PhaseOf(TGAEBKind kind) { return kind == gkUnknown ? 0 : 79 + static_cast<int>(kind); }
TGAEBKind KindOfPhase(int phase) { return phase >= 80 && phase <= 89 ? static_cast<TGAEBKind>(phase - 79) : gkUnknown; }

// Drops trailing blanks, tabs and line breaks; other control characters are text and stay.
QString TrimRight(const QString& text) {
  qsizetype n = text.size();
  while (n > 0 && (text[n - 1] == u' ' || text[n - 1] == u'\t' || text[n - 1] == u'\r' || text[n - 1] == u'\n')) --n;
  return text.left(n);
}

// Reads a number of the file: "," or "." as decimal point, no grouping; nothing when unreadable.
std::optional<double> ParseNumber(const QString& text) {
  // The text is trimmed first, so blanks around a number do not make it unreadable. Missing and
  // malformed text both end as an empty result here; ReadNumber is the helper that tells them
  // apart and names the malformed one.
  double value = 0;
  if (!TDA2Entry::ValGetNumber(text.trimmed(), value)) return std::nullopt;
  return value;
}

// The lines of a text that ends lines with CR LF, CR or LF.
QStringList SplitLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  // CR LF is taken as one line end by stepping over the LF. Whatever follows the last line end is
  // appended after the loop, so the list has at least one element: an empty text gives one empty
  // line, and "a" followed by CR LF gives "a" and an empty line. ReadDescription removes such
  // trailing empties itself.
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    lines << text.mid(start, i - start);
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  lines << text.mid(start);
  return lines;
}

// Caption and its continuation like TBQItem::SetCapFull, but lines end only at CR and LF: other
// control characters of a short text are text and stay.
void SetCaption(TBQItem& item, const QString& text) {
  QStringList lines = SplitLines(text);
  // AdjustStr gives the part of the first line that the caption field takes, and what lies beyond
  // its length moves to the front of the continuation. If the field keeps 5 characters of
  // "ABCDEFGH", the caption is "ABCDE" and the continuation starts with "FGH". A remainder of
  // blanks alone is dropped, so it does not create an empty continuation line.
  QString first = item.FCap().AdjustStr(lines.value(0));
  const QString rest = lines.value(0).mid(first.size());
  if (!lines.isEmpty()) lines.removeFirst();
  if (!rest.trimmed().isEmpty()) lines.prepend(rest);
  item.FCap().SetAsString(first);
  item.FCapEx().SetAsString(lines.join(QStringLiteral("\r\n")));
}

// The numbers of a gap list: each "TA" or "TB" line followed by a number becomes the number (its
// digits as written) followed by "A" or "B"; other lines and repeated lines go.
QString NormaliseKNrs(const QString& names) {
  QStringList out;
  for (const QString& raw : SplitLines(names)) {
    const QString line = raw.trimmed();
    // Three characters are the least a gap name can have: the T, the kind and one digit. "ta12"
    // becomes "12A", while "Feld12" is dropped because it does not start with T. Digits are
    // compared as text, so "012A" and "12A" count as different numbers and both stay.
    if (line.size() < 3 || line[0].toUpper() != u'T') continue;
    const QChar kind = line[1].toUpper();
    if (kind != u'A' && kind != u'B') continue;
    const QString digits = line.mid(2);
    if (!std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) continue;
    const QString no = digits + kind;
    if (!out.contains(no)) out << no;
  }
  return TrimRight(out.join(QStringLiteral("\r\n")));
}

// Removes the apostrophes of an RTF text; an escaped byte ("\'e4") and a doubled backslash stay.
QString RemoveQuotes(const QString& rtf) {
  QString out;
  out.reserve(rtf.size());
  for (qsizetype i = 0; i < rtf.size(); ++i) {
    const QChar c = rtf[i];
    // A backslash is copied together with the backslash or apostrophe after it, and the index
    // moves past both. That keeps an escaped byte whole, and it also means that in a doubled
    // backslash followed by an apostrophe the pair is used up first, so the apostrophe counts as
    // text and goes. "it's \'e4" becomes "its \'e4".
    if (c == u'\\' && i + 1 < rtf.size() && (rtf[i + 1] == u'\\' || rtf[i + 1] == u'\'')) {
      out += c;
      out += rtf[++i];
    } else if (c != u'\'') {
      out += c;
    }
  }
  return out;
}

// The gaps of an item text, their numbers as "12A" lines in text order. In RTF the gaps are
// bookmarks "Feld" + number around the value and "TA"/"TB" + number around its line: the bookmarks
// go, and apostrophes take the place of the "Feld" ones (so the text's own apostrophes go first). A
// plain text carries marks ("[TA12 lead-in [value] tail]") only when `marked`.
QString ExtractGaps(QString& text, bool marked) {
  if (TRTFContainer::IsRTF(text)) {
    QString names;
    if (ExtractRTFBookmarks(text, names, false) == 0) return {};
    // The names have to be known before the text changes, because they decide whether apostrophes
    // will serve as gap marks. The text's own apostrophes must go before the second extraction
    // puts its marks in; in the reverse order RemoveQuotes would delete the new marks as well.
    if (names.contains(QStringLiteral("feld"), Qt::CaseInsensitive)) text = RemoveQuotes(text);
    ExtractRTFBookmarks(text, names, true, QStringLiteral("'"), QStringLiteral("Feld"));
    return NormaliseKNrs(names);
  }
  if (!marked) return {};
  return TTextParams::GAEB2000TextKNr(text, true);
}

// Text additions with one entry per number ("12B": number 12, the bidder's); nullptr without any.
std::unique_ptr<TStdTextParams> TextAdditionsOf(const QString& knrs) {
  auto params = std::make_unique<TStdTextParams>();
  for (const QString& raw : SplitLines(knrs)) {
    const QString line = raw.trimmed();
    // A usable line has at least one character of number and the kind letter at its end. The
    // number alone decides whether an entry exists, so "12A" followed by "12B" leaves one entry
    // for 12, with the kind of the first line. Returning nullptr when there are no entries lets
    // ReadDescription leave the item without parameters.
    if (line.size() < 2) continue;
    const QString no = line.left(line.size() - 1);
    bool known = false;
    for (int i = 0; i < params->EntryCount() && !known; ++i) known = params->TrueEntry(i).No == no;
    if (!known) params->AddVarNr(no, line.back().toUpper() == u'B');
  }
  if (params->EntryCount() == 0) return nullptr;
  return params;
}

// The parser keeps at most this much of a value: twice what the reader takes of the longest text, so
// the cut of a text to the reader's bound (kMaxPlainTextChars) sees as much after the bound as it needs.
constexpr qsizetype kMaxValueChars = 2 * kMaxPlainTextChars;

}  // namespace

// ---------------------------------------------------------------------------------------------------
// The class

TGAEB2000DeviceClass::TGAEB2000DeviceClass()
    : TCustomGAEBdeviceClass(QStringLiteral("TGAEB2000Device"), &TCustomGAEBdevice::ClassType()) {}

std::unique_ptr<TProjectDevice> TGAEB2000DeviceClass::Create(TProject* owner) const {
  return std::make_unique<TGAEB2000Device>(owner);
}

QString TGAEB2000DeviceClass::Title() const { return QStringLiteral("GAEB 2000"); }

TPropertyKind TGAEB2000DeviceClass::PropKind(const QString& name) const {
  // The device's own options are all booleans; other names are left to the base class. FindOption
  // is the shared test, so a name reported as pkBool here is one that GetPropVal and SetPropVal
  // handle themselves.
  if (FindOption(name)) return pkBool;
  return TCustomGAEBdeviceClass::PropKind(name);
}

bool TGAEB2000DeviceClass::Supports(TProjDevKind kind) const { return kind == pdkReadLV || kind == pdkWriteCascade; }

// The number of places comes from the format's layout table for the discount element, as the next
// method takes it for the price components. A change of the layout thus reaches the callers
// without a second constant.
int TGAEB2000DeviceClass::DiscountPercentPlaces() const { return gaeb::internal::Da2Of(Da2::kNachlassProz).decs; }

int TGAEB2000DeviceClass::UPComponentPlaces() const { return gaeb::internal::Da2Of(Da2::kEPAnteil).decs; }

bool TGAEB2000DeviceClass::SupportsStream(Stream& stream) const {
  try {
    QByteArray head(kDa2RecogniseBytes, Qt::Uninitialized);
    const int64_t n = stream.Read(head.data(), head.size());
    // A source shorter than the requested head gives fewer bytes, and a negative count becomes an
    // empty head; the uninitialised rest of the buffer must be cut off before the recogniser sees
    // it. The stream is read from its current position, and this method does not move it back
    // afterwards.
    head.truncate(n < 0 ? 0 : static_cast<qsizetype>(n));
    return Da2Recognise(head);
  } catch (const Exception&) {  // an unreadable stream is just not ours
    return false;
  }
}

bool TGAEB2000DeviceClass::SupportsGAEB(TGAEBKind kind) const {
  // The range test relies on the kinds being numbered consecutively, as PhaseOf does too. D87 is
  // taken out by hand, and Extension and Filter give an empty text for it.
  return kind >= gkD80 && kind <= gkD89 && kind != gkD87;
}

QString TGAEB2000DeviceClass::Extension(TGAEBKind kind) const {
  return SupportsGAEB(kind) ? u'P' + GAEBKindText(kind) : QString();
}

QString TGAEB2000DeviceClass::Filter(TGAEBKind kind) const {
  if (!SupportsGAEB(kind)) return {};
  const QString phase = GAEBKindText(kind);
  // Both spellings of the file extension are offered, with D and with P before the phase. With the
  // phase text "83" the pattern part reads "*.D83;*.P83". The bar separates the caption from the
  // patterns.
  return GAEBFilterCaption(kind) + QStringLiteral("|*.D") + phase + QStringLiteral(";*.P") + phase;
}

QString TGAEB2000DeviceClass::LVReadFilter() const {
  QStringList patterns;
  // The list holds the phases that ReadBQ turns into a BQ. D84 is left out because ReadBQ returns
  // nothing for a bid, and D87 because Filter gives an empty text for it, which would add an empty
  // pattern.
  for (TGAEBKind kind : {gkD80, gkD81, gkD82, gkD83, gkD85, gkD86, gkD88, gkD89}) {
    patterns << RemFiltBez(Filter(kind));
  }
  return LangGAEB::sCAP_GAEB_Filter_AllGAEBFiles() + u'|' + patterns.join(u';');
}

QString TGAEB2000DeviceClass::VersionEnum() const {
  // One version per line, separated by CR LF. These are the texts that GetVersionStr produces for
  // the same enum values.
  return Da2VersionText(gv10) + QStringLiteral("\r\n") + Da2VersionText(gv11) + QStringLiteral("\r\n") +
         Da2VersionText(gv12);
}

QString TGAEB2000DeviceClass::VersionDefault() const { return Da2VersionText(gv11); }

// ---------------------------------------------------------------------------------------------------
// Construction and options

const TGAEB2000DeviceClass& TGAEB2000Device::ClassType() {
  // A function-local static: the class object is built on first use and shared by the devices,
  // whose constructor passes it to the base class.
  static const TGAEB2000DeviceClass cls;
  return cls;
}

TGAEB2000Device::TGAEB2000Device(TProject* owner)
    : TCustomGAEBdevice(owner, ClassType()), FParser(std::make_unique<TGAEB2000Parser>()) {
  FParser->SetWriteOffset(2);
  // The whole file is in memory while it is read anyway; long values in a temporary file would only
  // add a seek and a write per text.
  FParser->SetUseMemOnly(true);
  FParser->SetMaxValueChars(kMaxValueChars);
  // A tab or DEL in a value is a blank in a GAEB file, as every control character is.
  FParser->SetValuesWithoutTabs(true);
  // ReadHeader passes the negation of this flag to ReadDocument. With the default a header read
  // therefore parses the whole file and checks it for damage, and a following ReadBQ on the same
  // bytes can take over the tree. Set to false, the parse stops after the "LVInfo" section and
  // those checks are skipped.
  FullProcessHeader = true;
}

QString TGAEB2000Device::CarriedFileText(const QString& text) const { return FParser->CarriedText(text); }

QString TGAEB2000Device::BidNameOf(TBidName which, THeadedProjObj& header, TBQItem& bq) {
  // The BQ caption may be stored as RTF, so it is reduced to plain text before it is used as a
  // name. Other names go through the base class.
  if (which == TBidName::kBQCap) return PlainOf(bq.CapFull());
  return TCustomGAEBdevice::BidNameOf(which, header, bq);
}

TGAEB2000Device::~TGAEB2000Device() {
  try {
    FinishBidIndex();
  } catch (...) {  // a destructor must not raise; the index is freed all the same
    LogDroppedException("TGAEB2000Device::~TGAEB2000Device");
  }
}

void TGAEB2000Device::Clear() {
  // The bid index is finished before the base class and the section pointers are cleared. The
  // parser's tree is left alone here, unlike in DropTree: ReadDocument calls this method at its
  // start and may still reuse the tree. FParsed is reset, so a caller that wants the reuse must
  // take its value out beforehand.
  FinishBidIndex();
  TCustomGAEBdevice::Clear();
  FAct = FRoot = FGAEBInfoSec = FProjInfoSec = FMain = FMainInfo = FLV = FLVInfoSec = nullptr;
  FTimeEh.clear();
  FTimeFkt = 0;
  FGraphicId = 0;
  FSectionText.clear();
  FUPNames.clear();
  FMarkupLines.clear();
  FCGGroups.Clear();
  FParsed.reset();
  FReportedCuts.clear();
}

void TGAEB2000Device::DropTree() {
  FinishBidIndex();
  // The section members, the two lookup tables and the pending markup lines refer to entries or
  // items of this read, so they are emptied before the parser frees its tree. FParsed has to go as
  // well, or the next read of the same bytes would take over an empty tree. Values such as the
  // component names, the time factor and the section text are copies and stay usable.
  FAct = FRoot = FGAEBInfoSec = FProjInfoSec = FMain = FMainInfo = FLV = FLVInfoSec = nullptr;
  FCutSectionItems.clear();
  FReportedCuts.clear();
  FMarkupLines.clear();
  FParsed.reset();
  FParser->Clear();
}

QVariant TGAEB2000Device::GetPropVal(const QString& name) {
  if (const std::optional<Option> option = FindOption(name)) return *OptionField(*this, *option);
  return TCustomGAEBdevice::GetPropVal(name);
}

void TGAEB2000Device::SetPropVal(const QString& name, const QVariant& value) {
  if (const std::optional<Option> option = FindOption(name)) {
    *OptionField(*this, *option) = value.toBool();
    return;
  }
  TCustomGAEBdevice::SetPropVal(name, value);
}

QString TGAEB2000Device::GetVersionStr() { return Da2VersionText(Version); }

void TGAEB2000Device::SetVersionStr(const QString& value) {
  // The comparison is exact: " 1.1" with a leading blank or "1.10" gives gvUnknown. Nothing is
  // raised, so an unfamiliar version does not stop the read here.
  if (value == u"1.2") {
    Version = gv12;
  } else if (value == u"1.1") {
    Version = gv11;
  } else if (value == u"1.0") {
    Version = gv10;
  } else {
    Version = gvUnknown;  // the empty text too
  }
}

QString TGAEB2000Device::PlainOf(const QString& text) {
  // Most texts of a file are plain; only RTF goes through the device's editor.
  return TRTFContainer::IsRTF(text) ? RTFToPlain(text) : text;
}

QByteArray TGAEB2000Device::PlainTextToRtf(const QString& text) const {
  // Text that is RTF already goes through unwrapped, so callers can pass either form without
  // testing it. Wrapping it again would show its control words as text.
  if (TRTFContainer::IsRTF(text)) return text.toLatin1();
  // A plain document in the long-text font; characters outside ASCII as \uN escapes.
  QByteArray rtf;
  // Room for the text plus the fixed head, which avoids repeated growth for mostly plain ASCII
  // text. Escapes can need more, and then the array grows as usual.
  rtf.reserve(text.size() + 120);
  rtf += "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss ";
  rtf += FontLangText.Name.isEmpty() ? QByteArray("Arial") : FontLangText.Name.toLatin1();
  rtf += ";}}\\pard\\plain\\f0\\fs";
  // RTF counts font sizes in half points, so the default size 10 is written as \fs20. A size of
  // zero or less counts as not set and takes the default.
  rtf += QByteArray::number((FontLangText.Size > 0 ? FontLangText.Size : 10) * 2);
  rtf += ' ';
  const char16_t* chars = reinterpret_cast<const char16_t*>(text.utf16());
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    // A run of characters that stand for themselves goes in at once: most of a long text.
    qsizetype run = i;
    // Backslash and braces have a meaning in RTF and characters outside 0x20 to 0x7F need an
    // escape, so they end a run. After the run is copied, the index stands on the character that
    // ended it, which the branches below handle; at the end of the text there is no such
    // character, hence the break.
    while (run < size && chars[run] >= 0x20 && chars[run] < 0x80 && chars[run] != u'\\' && chars[run] != u'{' &&
           chars[run] != u'}') {
      ++run;
    }
    if (run > i) {
      const qsizetype at = rtf.size();
      rtf.resize(at + (run - i));
      char* out = rtf.data() + at;
      for (qsizetype k = i; k < run; ++k) *out++ = static_cast<char>(chars[k]);
      i = run;
      if (i == size) break;
    }
    const char16_t c = chars[i];
    if (c == u'\r') {
      // CR LF makes one paragraph, so the LF is skipped here. A lone CR or a lone LF makes one
      // paragraph as well.
      if (i + 1 < size && chars[i + 1] == u'\n') ++i;
      rtf += "\\par ";
    } else if (c == u'\n') {
      rtf += "\\par ";
    } else if (c == u'\\' || c == u'{' || c == u'}') {
      rtf += '\\';
      rtf += static_cast<char>(c);
    } else if (c == u'\t') {
      rtf += "\\tab ";
    } else {
      rtf += "\\u";
      rtf += QByteArray::number(static_cast<int16_t>(c));
      rtf += '?';
    }
  }
  rtf += "\\par }";
  return rtf;
}

// ---------------------------------------------------------------------------------------------------
// Reading the document

TGAEBKind TGAEB2000Device::ReadHeader(const QString& file_name) {
  // Without a stream ReadDocument opens FFileName itself. A stream set by an earlier call must be
  // cleared first, as ReadDocument prefers it to the file name.
  SetStream(nullptr);
  FFileName = file_name;
  ReadDocument(!FullProcessHeader);
  return DPKind();
}

TGAEBKind TGAEB2000Device::ReadHeader(Stream& stream) {
  SetStream(&stream);
  ReadDocument(!FullProcessHeader);
  return DPKind();
}

TCustomEntry* TGAEB2000Device::Prop(TCustomEntry* section, const QString& name) const {
  // A null section gives a null entry, so callers can ask for properties of optional sections
  // without testing each one.
  return section == nullptr ? nullptr : section->FindEntry(name);
}

QString TGAEB2000Device::PropVal(TCustomEntry* section, const QString& name) const {
  TCustomEntry* entry = Prop(section, name);
  // A missing section, a missing entry and a folder of that name all give the same empty text.
  // Where the difference between missing and empty matters, as for the VAT, the caller has to look
  // for the entry itself.
  return entry == nullptr || entry->IsFolder() ? QString() : entry->GetValue();
}

QString TGAEB2000Device::TextVal(TCustomEntry* section, const QString& name, int64_t& whole) {
  whole = 0;
  TCustomEntry* entry = Prop(section, name);
  if (entry == nullptr || entry->IsFolder()) return {};
  // An entry listed among the parser's cuts lost its end while loading; its full length in the
  // file goes out through `whole`, while 0 means the value is complete. The entry is noted in
  // FReportedCuts because the caller now reports it with its item, and ReadBQ would otherwise
  // report it a second time at the end.
  for (const TGAEB2000Parser::ValueCut& cut : FParser->ValueCuts()) {
    if (cut.entry != entry) continue;
    whole = cut.length;
    FReportedCuts.insert(entry);
    return entry->GetValue();  // goes on after what was kept: no end to trim
  }
  return TrimRight(entry->GetValue());
}

std::optional<double> TGAEB2000Device::ReadNumber(TBQItem* item, TCustomEntry* section, const QString& name,
                                                  const QString& caption) {
  const QString text = PropVal(section, name).trimmed();
  // A missing or blank element gives an empty result in silence. Text that is no number gives the
  // same result but is also entered as an error for the item, so a caller can treat both as "no
  // value" and need not report anything.
  if (text.isEmpty()) return std::nullopt;
  std::optional<double> value = ParseNumber(text);
  // Digits beyond what a double holds make a number too large, not a text that is no number.
  if (!value) NameValueNotTaken(item, text, caption.isEmpty() ? name : caption, !FileNumber(text).ToCurrency(0));
  return value;
}

namespace {

// What the parser's first fault means, for the message that refuses the file.
QString Da2FaultReason(const TGAEB2000Parser::Fault& fault) {
  // The kinds that break out of the switch share the sentence about a section that was not closed.
  // The bound faults do not get this far in ReadDocument, as CheckBounds runs earlier and throws
  // for them.
  switch (fault.kind) {
    case TGAEB2000Parser::Fault::kNoName:
      return LangGAEB::sREASON_SECTION_WITHOUT_NAME();
    case TGAEB2000Parser::Fault::kClosedByOther:
      return LangGAEB::sREASON_SECTION_CLOSED_BY_OTHER_2ss(
          {foundation::QuotedText(fault.closing), foundation::QuotedText(fault.name)});
    case TGAEB2000Parser::Fault::kPropertyNotClosed:
      return LangGAEB::sREASON_PROPERTY_NOT_CLOSED_1s({foundation::QuotedText(fault.name)});
    case TGAEB2000Parser::Fault::kSectionNotClosed:
    case TGAEB2000Parser::Fault::kNone:
    case TGAEB2000Parser::Fault::kTooManyEntries:  // refused with their own text before
    case TGAEB2000Parser::Fault::kTooManySections:
    case TGAEB2000Parser::Fault::kTooManyNames:
      break;
  }
  // Names come from the file: a message quotes a line's worth of them.
  return LangGAEB::sREASON_SECTION_NOT_CLOSED_1s({foundation::QuotedText(fault.name)});
}

// Refuses the rest of `source` when it is larger than kMaxFileBytes and begins like a file of this
// format (a section starts in its first bytes, as the parser requires); the source stays where it was.
// The parsed tree of a file takes many times its size in memory and was only judged once complete,
// so a file whose section never ends grew it without limit.
void CheckFileSize(Stream& source, const QString& file_name) {
  constexpr int64_t kMaxFileBytes = TGAEB2000Device::kMaxFileBytes;
  const int64_t start = source.Position();
  const int64_t size = source.Size() - start;
  // The size counts from the current position, so a stream that holds other data first is measured
  // by its remainder. A source within the limit is passed without reading a byte.
  if (size <= kMaxFileBytes) return;
  // The head is read to tell an oversized file of this format from one of another format. The
  // position is restored before either outcome, so the parser still starts at the same byte.
  QByteArray head(1024, Qt::Uninitialized);
  head.resize(static_cast<qsizetype>(source.Read(head.data(), head.size())));
  source.SetPosition(start);
  head.replace('\0', QByteArray());                // UTF-16 read byte by byte
  if (!head.toLower().contains("#begin")) return;  // another format: the parser refuses it from its start
  const int64_t size_mb = WholeMB(size);
  if (file_name.isEmpty())
    throw EGAEBFileDamaged(LangGAEB::sERROR_DA2_TOO_LARGE_2dd({size_mb, WholeMB(kMaxFileBytes)}));
  throw EGAEBFileDamaged(LangGAEB::sERROR_DA2_TOO_LARGE_3sdd({file_name, size_mb, WholeMB(kMaxFileBytes)}));
}

// What a parse of the rest of `source` makes at most: entries by the file's size, and as many
// sections that become items of the BQ or entries of a bid as a bid of its size gives. The phase
// is known only once the file is parsed: the first section beyond the items a tender of its size
// gives is noted, and CheckBounds judges it by the phase.
TGAEB2000Parser::Bounds BoundsOf(Stream& source) {
  // A position beyond the end would give a negative size, which the maximum turns into 0. The
  // limits then fall back to what an empty file is allowed.
  const int64_t size = std::max<int64_t>(source.Size() - source.Position(), 0);
  TGAEB2000Parser::Bounds bounds;
  bounds.entries = TGAEB2000Device::kFreeEntries + size / TGAEB2000Device::kFileBytesPerEntry;
  // These are the sections that count against the item limits. They match the section names that
  // ReadLVItems turns into BQ items, so a new item section there belongs in this list as well.
  for (Da2 item :
       {Da2::kLVBereich, Da2::kPosition, Da2::kZuschlPosition, Da2::kHinweis, Da2::kAusfBeschr, Da2::kUnterBeschr})
    bounds.section_names.append(Da2Name(item));
  // Passing `sections` stops the parse with a fault, while passing `noted_sections` leaves just a
  // note and lets it go on. CheckBounds turns that note into a refusal unless the file is a bid.
  bounds.sections = MaxBidEntries(size, TGAEB2000Device::kFileBytesPerBidEntry, TGAEB2000Device::kMaxFileBytes);
  bounds.noted_sections = MaxBQItems(size);
  bounds.names = TGAEB2000Device::kMaxNames;
  return bounds;
}

// Refuses a file whose parse stopped at its bounds, with the line and section where, and a file
// that is no `bid` with more sections that become items than a tender of its size gives.
void CheckBounds(const TGAEB2000Parser& parser, const QString& file_name, bool bid) {
  // Where a tender passed its items, the parse had not stopped at another bound yet.
  if (const TGAEB2000Parser::Noted& noted = parser.NotedSection(); !bid && noted.line > 0) {
    throw EGAEBFileDamaged(
        GAEBTooDenseText(file_name, noted.line,
                         LangGAEB::sREASON_TOO_MANY_ITEMS_2ds(
                             {parser.LoadBounds().noted_sections, foundation::QuotedText(noted.name)})));
  }
  const TGAEB2000Parser::Fault& fault = parser.FirstFault();
  const QString name = foundation::QuotedText(fault.name);
  if (fault.kind == TGAEB2000Parser::Fault::kTooManyEntries) {
    throw EGAEBFileDamaged(GAEBTooDenseText(
        file_name, fault.line, LangGAEB::sREASON_TOO_MANY_ENTRIES_2ds({parser.LoadBounds().entries, name})));
  }
  if (fault.kind == TGAEB2000Parser::Fault::kTooManySections) {
    throw EGAEBFileDamaged(GAEBTooDenseText(
        file_name, fault.line, LangGAEB::sREASON_TOO_MANY_ITEMS_2ds({parser.LoadBounds().sections, name})));
  }
  if (fault.kind == TGAEB2000Parser::Fault::kTooManyNames) {
    throw EGAEBFileDamaged(GAEBTooDenseText(file_name, fault.line,
                                            LangGAEB::sREASON_TOO_MANY_NAMES_2ds({parser.LoadBounds().names, name})));
  }
}

}  // namespace

void TGAEB2000Device::ParseWhole(Stream& stream, const std::optional<ParsedSource>& last) {
  const int64_t start = stream.Position();
  // The tree in the parser is taken over if it was built with the same code page from the same
  // bytes. The stream is then moved to where that parse ended, so the caller finds it in the same
  // place as after a real parse. `last` is a value the caller took out beforehand; FParsed itself
  // was reset by Clear().
  if (last && last->code_page == FParser->CodePageNo() && gaeb::internal::SameSource(stream, last->mark)) {
    stream.SetPosition(start + last->consumed);
    FParsed = last;
    return;
  }
  FParser->LoadFromStream(stream);
  // Only a tree is worth keeping: a file of another format was refused from its first bytes and is
  // not read any further.
  if (FParser->FolderList().empty() || FParser->CodePageSwitched()) return;
  const int64_t end = stream.Position();
  stream.SetPosition(start);
  // The mark covers the source from the start to its end, not just the part the parser consumed.
  // The stream has to go back to the start for this and to the end of the parse afterwards. The
  // consumed length is stored separately, since it tells the next read how far to move on.
  const gaeb::internal::SourceMark mark = gaeb::internal::MarkSource(stream, stream.Size() - start);
  stream.SetPosition(end);
  FParsed = ParsedSource{mark, end - start, FParser->CodePageNo()};
}

void TGAEB2000Device::ReadDocument(bool header_only) {
  // Clear() forgets where the tree came from; a whole read of the same bytes may still take it over.
  const std::optional<ParsedSource> parsed = std::exchange(FParsed, std::nullopt);
  Version = gvUnknown;
  Clear();
  Header().Clear();
  ClearErrors();
  SetDPKind(gkUnknown);
  DoMessage(LangGAEB::sMSG_READING_FILE());
  Progress = 0;
  MaxProgress = 100;
  DoProgress(paOpen);

  FParser->OnReadyEntry = [header_only](TCustomParser& parser, TCustomEntry* entry, bool& stop) {
    (void)parser;
    // Called by the parser as entries become ready. For a header read it stops at the "LVInfo"
    // section, the last one the header needs. The sections around it are still open at that point,
    // which is why the fault check further down is left out when header_only is set.
    if (header_only && entry != nullptr && entry->SameName(Da2Name(Da2::kLVInfo))) stop = true;
  };
  // Runs on a normal end and on an exception alike: the callback belongs to this read and must not
  // act on the parser's next one, and the progress message is cleared.
  struct Reset {
    TGAEB2000Device* dev;
    ~Reset() {
      dev->FParser->OnReadyEntry = nullptr;
      dev->DoMessage(QString());
    }
  } reset{this};
  if (Stream* stream = GetStream()) {
    CheckFileSize(*stream, QString());
    FParser->SetLoadBounds(BoundsOf(*stream));
    if (header_only) {
      FParser->LoadFromStream(*stream);
    } else {
      ParseWhole(*stream, parsed);
    }
  } else {
    // Opened with writing denied to others, so the size check, the bounds and the parse see the
    // same content. The file closes at the end of this block, as later steps work on the tree in
    // memory.
    TFileStreamEx file(FFileName, fmOpenRead | fmShareDenyWrite);
    CheckFileSize(file, FFileName);
    FParser->SetLoadBounds(BoundsOf(file));
    if (header_only) {
      FParser->LoadFromStream(file);
    } else {
      ParseWhole(file, parsed);
    }
  }

  FRoot = FParser->FindFolder(Da2Name(Da2::kGAEB));
  // The first main section found in the given order wins, and the search ends there together with
  // its info section. If there is none, FMain and FMainInfo stay null and ReadHeaderSections stops
  // before the phase, which leaves the kind unknown.
  for (Da2 main : Da2MainReadOrder()) {
    FMain = FRoot != nullptr ? FRoot->FindFolder(Da2Name(main)) : nullptr;
    if (FMain != nullptr) {
      FMainInfo = FMain->FindFolder(Da2Name(Da2InfoSection(main)));
      break;
    }
  }
  // What passed the bounds is refused whole, also when only the header was asked for; a bid, which
  // builds no items, by the bound of a bid. Its phase stands before the BQ, so a parse that stopped
  // at a bound has read it.
  CheckBounds(*FParser, FFileName, Da2PhaseFromText(PropVal(FMain, Da2Name(Da2::kDP))) == 84);
  // A source without the GAEB root is not an error at this point: the method returns with an
  // unknown kind, and ReadBQ answers with nullptr.
  if (FRoot == nullptr) return;
  // A file cut short or with blocks that do not close is refused whole: never a partial BQ. Zero bytes
  // before the fault are what broke it.
  const int64_t zero_line = FParser->ZeroByteLine();
  if (const TGAEB2000Parser::Fault& fault = FParser->FirstFault();
      !header_only && fault.kind != TGAEB2000Parser::Fault::kNone) {
    if (zero_line > 0 && zero_line <= fault.line)
      throw EGAEBFileDamaged(GAEBIncompleteText(FFileName, zero_line, LangGAEB::sREASON_ZERO_BYTES()));
    throw EGAEBFileDamaged(GAEBIncompleteText(FFileName, fault.line, Da2FaultReason(fault)));
  }
  // No writer of the format writes zero bytes, nor control characters into a bid: a file that holds
  // them was damaged. A tender keeps the odd control characters a program put into its texts.
  if (!header_only && zero_line > 0)
    throw EGAEBFileDamaged(GAEBIncompleteText(FFileName, zero_line, LangGAEB::sREASON_ZERO_BYTES()));
  FGAEBInfoSec = FRoot->FindFolder(Da2Name(Da2::kGAEBInfo));
  FProjInfoSec = FRoot->FindFolder(Da2Name(Da2::kPrjInfo));
  if (FMain != nullptr) {
    FLV = FMain->FindFolder(Da2Name(Da2::kLV));
    if (FLV != nullptr) FLVInfoSec = FLV->FindFolder(Da2Name(Da2::kLVInfo));
  }
  ReadHeaderSections();
  // This check has to follow ReadHeaderSections, since the phase is known only from there on. It
  // applies to a whole read of a bid; other phases keep such characters.
  if (!header_only && DPKind() == gkD84 && FParser->ControlLine() > 0) {
    throw EGAEBFileDamaged(
        GAEBIncompleteText(FFileName, FParser->ControlLine(), LangGAEB::sREASON_CONTROL_CHARACTERS()));
  }
}

void TGAEB2000Device::AddSectionText(TCustomEntry* section, int indent, QString& text) {
  // A missing or empty section adds nothing, not even its heading, so callers pass optional
  // sections directly.
  if (section == nullptr || section->IsEmpty()) return;
  const QString pad(indent, u' ');
  auto add_line = [&text](const QString& line) {
    if (!text.isEmpty()) text += QStringLiteral("\r\n");
    text += line;
  };
  // Writes the section as readable lines: the name in brackets, then "name: value" with the same
  // indent, and nested sections two blanks deeper. A value of several lines starts on the line
  // below its name.
  add_line(pad + u'[' + section->Name() + u']');
  for (TCustomEntry* entry : *section) {
    if (entry->IsComment()) continue;
    if (entry->IsFolder()) {
      // The BQ with its items and the project's additional texts are left out. As the BQ is
      // skipped here, its "LVInfo" section does not appear through the main section, and
      // ReadHeaderSections adds it with a call of its own.
      if (entry->SameName(Da2Name(Da2::kPrjZusText)) || entry->SameName(Da2Name(Da2::kLV)) ||
          entry->SameName(Da2Name(Da2::kLVBereich))) {
        continue;
      }
      AddSectionText(entry, indent + 2, text);
      continue;
    }
    const QStringList lines = SplitLines(entry->GetValue());
    if (lines.size() <= 1) {
      add_line(pad + entry->Name() + QStringLiteral(": ") + entry->GetValue());
    } else {
      add_line(pad + entry->Name() + QStringLiteral(": "));
      for (const QString& line : lines) add_line(pad + line);
    }
  }
}

void TGAEB2000Device::ReadHeaderSections() {
  // Project info and communication.
  AddSectionText(FGAEBInfoSec, 0, FSectionText);
  AddSectionText(FProjInfoSec, 0, FSectionText);
  TProjInfo& proj_info = ProjInfo();
  if (FProjInfoSec != nullptr) {
    proj_info.SetNo(PropVal(FProjInfoSec, Da2Name(Da2::kPrjName)));
    proj_info.SetCap(PropVal(FProjInfoSec, Da2Name(Da2::kPrjBez)));
    proj_info.SetCur(TrimRight(PropVal(FProjInfoSec, Da2Name(Da2::kPrjWae))));
    proj_info.SetCurLbl(TrimRight(PropVal(FProjInfoSec, Da2Name(Da2::kPrjWaeBez))));
    for (TCustomEntry* line : FProjInfoSec->GetPropList(Da2Name(Da2::kBeschreib))) {
      proj_info.Descrip().AddText(line->GetValue());
    }
    // The list is emptied before the file's entries go in. An entry whose first part is blank has
    // no question and is passed over, while one without an answer is kept with an empty text.
    proj_info.Communication().SetCount(0);
    for (TCustomEntry* com : FProjInfoSec->GetPropList(Da2Name(Da2::kKommunikation))) {
      const QStringList parts = com->GetAsStruct();
      const QString question = TrimRight(parts.value(0));
      if (!question.isEmpty()) proj_info.Communication().Add(question, parts.value(1), false);
    }
    if (ReadToProject && Project() != nullptr) {
      TProject& project = *Project();
      project.Edit();
      // Each value goes through AdjustStr of its field before it is stored, as values from a file
      // may be longer than the field takes. Number and caption are written even if empty; the
      // currency is written if the file gives one, so an existing currency survives a file without
      // it.
      project.FNo().SetAsString(project.FNo().AdjustStr(proj_info.No()));
      project.FCap().SetAsString(project.FCap().AdjustStr(proj_info.Cap()));
      if (!proj_info.Cur().isEmpty()) project.FCurrency().SetAsString(project.FCurrency().AdjustStr(proj_info.Cur()));
      project.Post();
    }
  }

  // Version and creation stamp.
  TGAEBInfo info(&Header());
  if (FGAEBInfoSec != nullptr) {
    SetVersionStr(PropVal(FGAEBInfoSec, Da2Name(Da2::kVersion)));
    InitGAEBInfo();
    info.SetVersMonth(PropVal(FGAEBInfoSec, Da2Name(Da2::kVersMon)));
    info.SetVersYear(PropVal(FGAEBInfoSec, Da2Name(Da2::kVersJahr)));
    info.SetProgSystem(PropVal(FGAEBInfoSec, Da2Name(Da2::kProgSystem)));
    info.SetProgName(PropVal(FGAEBInfoSec, Da2Name(Da2::kProgName)));
    info.SetCertificated(Da2Flag(PropVal(FGAEBInfoSec, Da2Name(Da2::kZertifikat))));
    const QString char_set = PropVal(FGAEBInfoSec, Da2Name(Da2::kZeichensatz));
    // A character set the layout knows is stored together with the code page the parser used, for
    // example "X CP 1252" for the set "X" and page 1252. An unknown set is stored as written,
    // without claiming a code page.
    if (Da2CharSet(char_set) != 0) {
      info.SetCharSet(char_set.trimmed() + QStringLiteral(" CP ") + QString::number(FParser->CodePageNo()));
    } else {
      info.SetCharSet(char_set);
    }
    TCustomEntry* date = Prop(FGAEBInfoSec, Da2Name(Da2::kInfoDatum));
    TCustomEntry* time = Prop(FGAEBInfoSec, Da2Name(Da2::kUhrzeit));
    // Date and time are added into one stamp, with 0 for the one that is missing, so a file with
    // just one of the two still gets a stamp. ReadCGAssigns later takes the year of FileDate to
    // choose the edition of a cost-group system.
    if ((date != nullptr && !date->GetIsNull()) || (time != nullptr && !time->GetIsNull())) {
      const TDateTime stamp = (date != nullptr ? date->GetAsDate() : 0) + (time != nullptr ? time->GetAsTime() : 0);
      info.CreateStamp().SetValue(stamp);
      LVInfo().FileDate().SetValue(stamp);
    }
  } else {
    InitGAEBInfo();
  }

  // The phase.
  if (FMain == nullptr) return;
  AddSectionText(FMain, 0, FSectionText);
  const QString dp = PropVal(FMain, Da2Name(Da2::kDP)).trimmed();
  info.SetDA(dp);
  // A phase outside 80 to 89 leaves the kind at gkUnknown. The header values read so far stay, but
  // ReadBQ will not build a BQ from the file.
  SetDPKind(KindOfPhase(Da2PhaseFromText(dp)));

  // Info section: currency, award data and dates.
  TLVInfo& lv_info = LVInfo();
  if (FMainInfo != nullptr) {
    const QString cur = TrimRight(PropVal(FMainInfo, Da2Name(Da2::kWae)));
    // A currency given with the award data replaces the one from the project section, label
    // included. If it is empty both earlier values stay.
    if (!cur.isEmpty()) {
      proj_info.SetCur(cur);
      proj_info.SetCurLbl(TrimRight(PropVal(FMainInfo, Da2Name(Da2::kWaeBez))));
    }
    bool ok = false;
    const int art = PropVal(FMainInfo, Da2Name(Da2::kArt)).trimmed().toInt(&ok);
    // A missing or malformed number leaves the award kind untouched instead of storing 0 as if the
    // file had said so.
    if (ok) lv_info.AwardKind().SetValue(art);
    const int special = Da2RowialAwardKind(PropVal(FMainInfo, Da2Name(Da2::kSonderArt)));
    if (special != 0) lv_info.AwardSpecialKind().SetValue(special);
    auto date_of = [this](Da2 id, TPHDateTime& target) {
      TCustomEntry* entry = Prop(FMainInfo, Da2Name(id));
      if (entry != nullptr && !entry->GetIsNull()) target.SetValue(entry->GetAsDate());
    };
    date_of(Da2::kErDatum, lv_info.Submission());
    if (TCustomEntry* time = Prop(FMainInfo, Da2Name(Da2::kErUhrzeit)); time != nullptr && !time->GetIsNull()) {
      // This comes after the submission date is set, because the time is added to that date.
      // DateOf removes a time part already there, so the sum has the time of this element alone.
      lv_info.Submission().SetValue(DateOf(lv_info.Submission().Value()) + time->GetAsTime());
    }
    const QString location = PropVal(FMainInfo, Da2Name(Da2::kAbgabeOrt));
    if (!location.isEmpty()) lv_info.SubmLocation().SetAsRawString(location);
    date_of(Da2::kZusEnde, lv_info.EvalEnd());
    date_of(Da2::kAusfBeginn, lv_info.LVBegin());
    date_of(Da2::kAusfEnde, lv_info.LVEnd());
    const QString contract = PropVal(FMainInfo, Da2Name(Da2::kAuftrNr));
    if (!contract.isEmpty()) lv_info.ContractNo().SetAsRawString(contract);
    date_of(Da2::kAuftrDatum, lv_info.ContractDate());
    const QString accept = PropVal(FMainInfo, Da2Name(Da2::kAbnahmeArt));
    if (!accept.isEmpty()) lv_info.AcceptType().SetAsRawString(accept);
    date_of(Da2::kAbnahmeDatum, lv_info.AcceptDate());
  }

  // "LVInfo": date, number, caption, addresses, time unit, numbering mask, VAT.
  if (FLVInfoSec == nullptr) return;
  AddSectionText(FLVInfoSec, 0, FSectionText);
  if (TCustomEntry* date = Prop(FLVInfoSec, Da2Name(Da2::kLVDatum)); date != nullptr && !date->GetIsNull()) {
    lv_info.CreateDate().SetValue(date->GetAsDate());
  }
  lv_info.No().SetAsRawString(PropVal(FLVInfoSec, Da2Name(Da2::kLVName)));
  lv_info.Cap().SetAsRawString(PlainOf(PropVal(FLVInfoSec, Da2Name(Da2::kLVBez))));
  ReadAddress(FMain->FindFolder(Da2Name(Da2::kAG)), akAG);
  ReadAddress(FMain->FindFolder(Da2Name(Da2::kAN)), akAN);
  FTimeEh = PropVal(FLVInfoSec, Da2Name(Da2::kBezZeit)).trimmed();
  // An unknown time unit gets the factor 1, so ReadPosition keeps the unit time as the file gives
  // it. The factor must be set before the items are read.
  if (!GetTimeUnitFactor(FTimeEh, FTimeFkt)) FTimeFkt = 1;
  ReadOZMask();
  lv_info.VAT().Clear();
  const QString vat_text = PropVal(FLVInfoSec, Da2Name(Da2::kUSt));
  // An unreadable rate leaves the VAT empty. The text itself is kept next to it, with an empty
  // optional for a missing element, so "not given" and "given but blank" can still be told apart
  // later, which PropVal alone does not allow.
  if (const std::optional<double> vat = ParseNumber(vat_text)) lv_info.VAT().SetValue(*vat);
  const bool vat_given = FLVInfoSec != nullptr && FLVInfoSec->FindEntry(Da2Name(Da2::kUSt)) != nullptr;
  SetFileVATText(vat_given ? std::optional<QString>(vat_text) : std::nullopt);
}

void TGAEB2000Device::ReadAddress(TCustomEntry* section, int address_kind) {
  if (section == nullptr) return;
  TProjAddress& adr = Address(static_cast<TAddressKind>(address_kind));
  // The setter is passed as a member pointer and called only for a value that is not empty.
  // Elements missing from the file therefore leave the address field as it was. take_postal below
  // does the same for the nested postal section.
  auto take = [&](Da2 id, auto setter) {
    const QString value = PropVal(section, Da2Name(id));
    if (!value.isEmpty()) (adr.*setter)(value);
  };
  take(Da2::kVergNr, &TProjAddress::SetVergNr);
  take(Da2::kDVNr, &TProjAddress::SetDVNr);
  take(Da2::kArtStaat, &TProjAddress::SetStaat);
  take(Da2::kNameStaat, &TProjAddress::SetStaatArt);
  // One field holds the debtor number of the client and the creditor number of the contractor;
  // which element is read depends on the address kind.
  take(address_kind == akAG ? Da2::kDebitorNr : Da2::kKreditorNr, &TProjAddress::SetDebKreNr);
  take(Da2::kBieterNr, &TProjAddress::SetBidderNo);
  if (const QString branch = PropVal(section, Da2Name(Da2::kArtBranche)); !branch.isEmpty()) {
    adr.SetBranche(Da2BranchIndex(branch));
  }
  int info = 0;
  for (TCustomEntry* zus : section->GetFolderList(Da2Name(Da2::kAddrZusText))) {
    QString text = PropVal(zus, Da2Name(Da2::kTextRTF));
    if (text.isEmpty()) text = PropVal(zus, Da2Name(Da2::kText));
    adr.Infos().SetText(info++, text);
  }
  TCustomEntry* postal = section->FindFolder(Da2Name(Da2::kAdresse));
  if (postal == nullptr) return;
  take(Da2::kName1, &TProjAddress::SetName1);
  (void)0;
  auto take_postal = [&](Da2 id, auto setter) {
    const QString value = PropVal(postal, Da2Name(id));
    if (!value.isEmpty()) (adr.*setter)(value);
  };
  take_postal(Da2::kName1, &TProjAddress::SetName1);
  take_postal(Da2::kName2, &TProjAddress::SetName2);
  take_postal(Da2::kName3, &TProjAddress::SetName3);
  take_postal(Da2::kName4, &TProjAddress::SetName4);
  take_postal(Da2::kStrasse, &TProjAddress::SetStrasse);
  take_postal(Da2::kPLZ, &TProjAddress::SetPLZ);
  take_postal(Da2::kOrt, &TProjAddress::SetOrt);
  take_postal(Da2::kLandBez, &TProjAddress::SetLand);
  take_postal(Da2::kILN, &TProjAddress::SetILN);
  take_postal(Da2::kAnsprPartner, &TProjAddress::SetKontakt);
  take_postal(Da2::kTelefon, &TProjAddress::SetTelefon);
  take_postal(Da2::kFax, &TProjAddress::SetFax);
  take_postal(Da2::kEmail, &TProjAddress::SetEMail);
  take_postal(Da2::kUStIdent, &TProjAddress::SetUSTID);
  int bank = 0;
  // The index moves on for each bank section, even if some of its values are empty, so the name,
  // bank code and account number of one bank share the same index.
  for (TCustomEntry* b : postal->GetFolderList(Da2Name(Da2::kBank))) {
    adr.Banks().SetName(bank, PropVal(b, Da2Name(Da2::kBankBez)));
    adr.Banks().SetBLZ(bank, PropVal(b, Da2Name(Da2::kBLZ)));
    adr.Banks().SetKonto(bank, PropVal(b, Da2Name(Da2::kKontoNr)));
    ++bank;
  }
  info = 0;
  for (TCustomEntry* zus : postal->GetFolderList(Da2Name(Da2::kAdresseZusText))) {
    QString text = PropVal(zus, Da2Name(Da2::kTextRTF));
    if (text.isEmpty()) text = PropVal(zus, Da2Name(Da2::kText));
    adr.Infos().SetText(info++, text);
  }
}

void TGAEB2000Device::ReadOZMask() {
  // A mask that already has levels is kept, and the file's own description is not looked at.
  if (OZ().Count() > 0) return;
  TOZ mask;
  int level = 0;
  for (TCustomEntry* glied : FLVInfoSec->GetFolderList(Da2Name(Da2::kLVGlied))) {
    bool ok = false;
    int length = PropVal(glied, Da2Name(Da2::kLaenge)).trimmed().toInt(&ok);
    // An unreadable or negative length counts as 0 and a large one is held at 255, because Size
    // has one byte. Without the limit a length of 300 would wrap to 44.
    if (!ok || length < 0) length = 0;
    length = std::min(length, 255);
    TBQOZinfo::TOZrec rec;
    rec.Size = static_cast<uint8_t>(length);
    switch (Da2LevelTypeOf(PropVal(glied, Da2Name(Da2::kTyp)))) {
      case Da2LevelType::kPosition:
        rec.Kind = TBQOZinfo::ozkPosition;
        break;
      case Da2LevelType::kIndex:
        rec.Kind = TBQOZinfo::ozkIndex;
        rec.IsAlpha = true;
        break;
      case Da2LevelType::kLevel:
      case Da2LevelType::kLot: {
        // Lots and ordinary levels are both structure levels and share one running number, counted
        // from 1. A lot gets a fixed caption, and a level takes its name from the file. Positions
        // and indexes do not advance the counter, and unknown types are left out of the mask.
        const bool lot = Da2LevelTypeOf(PropVal(glied, Da2Name(Da2::kTyp))) == Da2LevelType::kLot;
        rec.Kind = TBQOZinfo::ozkStruct;
        rec.Level = static_cast<uint8_t>(std::min(++level, 255));
        rec.Name = lot ? LangGAEB::sCAP_LOT() : PropVal(glied, Da2Name(Da2::kGliedBez)).trimmed();
        break;
      }
      case Da2LevelType::kOther:
        continue;
    }
    mask.OZ.push_back(rec);
  }
  SetOZ(mask);
}

// ---------------------------------------------------------------------------------------------------
// Reading the BQ

TBQItem* TGAEB2000Device::ReadBQ() {
  // The tree goes also when the read ends early or raises.
  struct Drop {
    TGAEB2000Device* dev;
    ~Drop() {
      try {
        dev->DropTree();
      } catch (...) {  // a destructor must not raise; nothing is left to finish here
        LogDroppedException("TGAEB2000Device::ReadBQ");
      }
    }
  } drop{this};
  // The guard above is already in place, so the tree is released even if this read throws. A whole
  // read is needed because the header alone stops before the items.
  ReadDocument(false);
  // The item walk needs all of these sections, a known phase and a project. For a bid the method
  // gives nullptr too, as a bid builds no items here. The header data already read stays available
  // to the caller.
  if (FRoot == nullptr || FGAEBInfoSec == nullptr || FMain == nullptr || FLV == nullptr || FLVInfoSec == nullptr ||
      DPKind() == gkUnknown || DPKind() == gkD84 || Project() == nullptr) {
    return nullptr;
  }
  // Counts the kinds of section that become items, since ReadItem advances the progress once when
  // such an item is finished.
  MaxProgress = FParser->GetAllFolderCount({Da2Name(Da2::kPosition), Da2Name(Da2::kLVBereich), Da2Name(Da2::kHinweis),
                                            Da2Name(Da2::kUnterBeschr), Da2Name(Da2::kAusfBeschr),
                                            Da2Name(Da2::kZuschlPosition)});

  TBQItem* bq = Project()->Content()->BQs()->Add();
  bq->SetKind(ikBQ);
  bq->FNo().SetAsString(bq->FNo().AdjustStr(PropVal(FLVInfoSec, Da2Name(Da2::kLVName))));
  bq->SetCapFull(PlainOf(PropVal(FLVInfoSec, Da2Name(Da2::kLVBez))));
  if (EntryLVInfoInLVText) bq->FText().SetAsAnsiString(PlainTextToRtf(FSectionText));
  bq->Post();
  CheckFileVAT(nullptr);
  ReadDiscount(*bq, FLVInfoSec);
  bool ok = false;
  const int add_no = PropVal(FLVInfoSec, Da2Name(Da2::kLVNachtrNr)).trimmed().toInt(&ok);
  if (ok) bq->FAddNo().SetAsInteger(add_no);

  // Component names.
  int count = PropVal(FLVInfoSec, Da2Name(Da2::kAnzEPAnteile)).trimmed().toInt(&ok);
  // The count comes from the file and drives both the loop and the component index, so it is held
  // between 0 and MaxUPCount.
  if (!ok || count < 0) count = 0;
  count = std::min(count, TBQUPNameList::MaxUPCount);
  QStringList names;
  // The elements are numbered from 1 while the list counts from 0. A missing name is kept as an
  // empty text, so later names hold their places: entry i belongs to the component ukUP1 + i that
  // ReadPosition fills.
  for (int i = 1; i <= count; ++i) names << PropVal(FLVInfoSec, Da2NumberedName(Da2::kBezEPAnteil, i)).trimmed();
  FUPNames.assign(names.begin(), names.end());
  TBQOptBQData* data = bq->BQData();
  if (!names.isEmpty()) data->UPNames()->SetUPNames(names);
  data->OZInfos()->SetOZMask(OZ().ToOZrecs());
  data->Props()->InitQuantityCompatibility();
  data->Props()->Post();
  bq->Post();
  // The BQ is reported before its items are read. Its caption, component names and numbering mask
  // are set by then, so a handler can use them.
  if (OnItemReaded) OnItemReaded(*this, *bq);

  // Pre-remarks of the header sections, then the items, then the closing remarks.
  ReadZusTexts(FProjInfoSec, *bq, ikPreRemark);
  ReadZusTexts(FMain, *bq, ikPreRemark);
  ReadZusTexts(FMainInfo, *bq, ikPreRemark);
  IncProgress();
  FCutSectionItems.clear();
  ReadLVItems(FLV, bq);
  ReadZusTexts(FRoot, *bq, ikSumRemark);
  // The markup lines can be resolved now, because the items they name have been added. It must
  // also happen before DropTree, which empties the list.
  ResolveMarkupLines();
  // Sections the parser passed over (nested too deep) are named with the item they stood in.
  for (const TGAEB2000Parser::Cut& cut : FParser->Cuts()) {
    // The parent of a skipped section need not be an item itself, for example when it is a
    // description. The search climbs until it meets a section that ReadItem registered, and falls
    // back to the BQ when there is none.
    TCustomEntry* section = cut.parent;
    while (section != nullptr && !FCutSectionItems.contains(section)) section = section->Parent();
    Errors().AddError(section != nullptr ? FCutSectionItems.value(section) : bq, LangGAEB::sERROR_DA2_TOO_DEEP_3ddd(),
                      {kMaxEntryLevel, cut.sections, cut.line});
  }
  FCutSectionItems.clear();
  // Values the parser cut that no text reader above reported.
  for (const TGAEB2000Parser::ValueCut& cut : FParser->ValueCuts()) {
    // Cuts in texts were noted by TextVal and are reported with their item. What is left here are
    // cuts in other values, which no item reader has claimed, so they are reported by element name
    // and line.
    if (FReportedCuts.contains(cut.entry)) continue;
    Errors().AddError(LangGAEB::sERROR_DA2_VALUE_TOO_LONG_4sddd(), {foundation::QuotedText(cut.entry->Name()), cut.line,
                                                                    cut.length, int64_t{FParser->MaxValueChars()}});
  }
  // Everything of the tree is in the BQ and the device's fields: the caller builds on without it.
  DropTree();
  DoProgress(paClose);
  if (Errors().FullCount() > 0) DoVerifyError();
  return bq;
}

void TGAEB2000Device::ReadLVItems(TCustomEntry* section, TBQItem* parent) {
  // Covers the adding and posting of this level's children, and Done() at the end closes it. The
  // recursion into a nested section creates its own instance for its own parent.
  gaeb::internal::SortChildrenOnce sort_once(*parent);
  // The item read last on this level. Sub-descriptions do not hang on the parent but are created
  // as relations of this item, and each new one becomes the anchor of the next, which keeps them
  // in file order.
  TBQItem* last = nullptr;
  auto removed = [this](TCustomEntry* s) { return Da2Flag(PropVal(s, Da2Name(Da2::kEntf))) && !ReadRemovedItems; };
  for (TCustomEntry* child : *section) {
    if (!child->IsFolder()) continue;
    // ReadItem and its helpers take their section from FAct, not from a parameter. It must be set
    // before each Read call, also for the sub-descriptions below, because nested reads change it.
    FAct = child;
    TBQItem* item = nullptr;
    if (child->SameName(Da2Name(Da2::kPosition))) {
      // A position marked as removed is skipped together with the sub-descriptions inside it,
      // unless ReadRemovedItems is set. In that case ReadPosition carries the mark over to the
      // item.
      if (removed(child)) continue;
      item = parent->Add(ikPosition);
      Read(*item);
      item->Post();
      last = item;
      // Sub-descriptions stand inside the position's own section.
      for (TCustomEntry* sub : *child) {
        if (!sub->IsFolder() || !sub->SameName(Da2Name(Da2::kUnterBeschr))) continue;
        FAct = sub;
        TBQItem* descr = last->CreateRelationItem(ikSubDescr);
        Read(*descr);
        descr->Post();
        last = descr;
      }
      continue;
    }
    if (child->SameName(Da2Name(Da2::kHinweis))) {
      item = parent->Add(ikRemark);
    } else if (child->SameName(Da2Name(Da2::kLVBereich))) {
      if (removed(child)) continue;
      item = parent->Add(ikStruct);
      // The section's own data is read and posted before its children are added below it. The
      // recursion leaves FAct on some inner section, which does no harm, as the loop sets it anew
      // for the next child.
      Read(*item);
      item->Post();
      ReadLVItems(child, item);
      last = item;
      continue;
    } else if (child->SameName(Da2Name(Da2::kAusfBeschr))) {
      item = parent->Add(ikPerformMain);
    } else if (child->SameName(Da2Name(Da2::kUnterBeschr)) && last != nullptr) {
      item = last->CreateRelationItem(ikSubDescr);
    } else if (child->SameName(Da2Name(Da2::kZuschlPosition))) {
      if (removed(child)) continue;
      item = parent->Add(ikMarkup);
    } else {
      continue;
    }
    Read(*item);
    item->Post();
    last = item;
  }
  sort_once.Done();
}

void TGAEB2000Device::ReadItem(TBQItem& item, bool begin) {
  // Bids are handled by a reader of their own that finds its values differently. The rest of this
  // method serves the tender phases.
  if (DPKind() == gkD84) {
    ReadBidItem(item, begin);
    return;
  }
  if (DPKind() == gkUnknown) throw Exception(LangGAEB::sRAISE_NO_DP());
  // The link from section to item is needed only to place the parser's depth cuts in ReadBQ. A
  // file without such cuts saves the table.
  if (begin && FAct != nullptr && !FParser->Cuts().empty()) FCutSectionItems.insert(FAct, &item);
  // The call with begin false marks the end of an item: it advances the progress and tells the
  // host, but reads nothing more from the section.
  if (!begin) {
    IncProgress();
    if (OnItemReaded) OnItemReaded(*this, item);
    return;
  }
  switch (item.Kind()) {
    case ikStruct:
      ReadStruct(item);
      break;
    case ikPosition:
      ReadPosition(item);
      break;
    case ikRemark: {
      ReadItemText(item, FAct->FindFolder(Da2Name(Da2::kBeschreibung)));
      bool ok = false;
      const int add_no = PropVal(FAct, Da2Name(Da2::kNachtrNr)).trimmed().toInt(&ok);
      if (ok) item.FAddNo().SetAsInteger(add_no);
      break;
    }
    case ikSubDescr:
      ReadSubDescr(item);
      break;
    case ikMarkup:
      ReadMarkupItem(item);
      break;
    case ikPerformMain:
      ReadPerformDescr(item);
      break;
    default:
      break;
  }
}

void TGAEB2000Device::ReadStruct(TBQItem& item) {
  item.FNo().SetAsString(item.FNo().AdjustStr(OZToDottedNo(PropVal(FAct, Da2Name(Da2::kOZ)))));
  QString cap = PropVal(FAct, Da2Name(Da2::kBez));
  // The caption has two possible elements; the second is looked at if the first is missing or
  // empty. Either may hold RTF, which PlainOf reduces to text.
  if (cap.isEmpty()) cap = PropVal(FAct, Da2Name(Da2::kBezTx));
  item.SetCapFull(PlainOf(cap));
  ReadDiscount(item, FAct);
  ReadPriceKinds(item, FAct);
  item.SetIsRemoved(CalcKind(), Da2Flag(PropVal(FAct, Da2Name(Da2::kEntf))));
  bool ok = false;
  const int add_no = PropVal(FAct, Da2Name(Da2::kNachtrNr)).trimmed().toInt(&ok);
  if (ok) item.FAddNo().SetAsInteger(add_no);
}

void TGAEB2000Device::ReadPosition(TBQItem& item) {
  TCustomEntry* sec = FAct;
  const TBQItem::TCalcKind ck = CalcKind();
  item.FNo().SetAsString(item.FNo().AdjustStr(OZToDottedNo(PropVal(sec, Da2Name(Da2::kOZ)))));
  item.SetIsRemoved(ck, Da2Flag(PropVal(sec, Da2Name(Da2::kEntf))));
  item.SetIsFlagSet(TBQItem::ifHourIt, Da2Flag(PropVal(sec, Da2Name(Da2::kStPos))));
  item.SetIsKeyItem(Da2Flag(PropVal(sec, Da2Name(Da2::kSPos))));
  ReadItemText(item, sec->FindFolder(Da2Name(Da2::kBeschreibung)));
  ReadPriceKinds(item, sec);
  bool ok = false;
  const int add_no = PropVal(sec, Da2Name(Da2::kNachtrNr)).trimmed().toInt(&ok);
  // A position without an addendum number gets an explicit 0 here, whereas the other item kinds
  // leave the field alone in that case.
  item.FAddNo().SetAsInteger(ok ? add_no : 0);
  ReadReferences(item);

  TBQCalcData* calc = item.GetCalcData(ck);
  item.SetIsFreeQuantity(Da2Flag(PropVal(sec, Da2Name(Da2::kFrMenge))));
  const QString unit = PropVal(sec, Da2Name(Da2::kME)).trimmed();
  item.FUPUnit().SetAsString(item.FUPUnit().AdjustStr(unit));
  if (const std::optional<double> quantity = ReadNumber(&item, sec, Da2Name(Da2::kMenge))) {
    calc->FQuantity().SetAsFloat(*quantity);
    // The places are checked on the text of the file, because the double no longer shows how many
    // digits were written.
    CheckQuantityDecs(item, PropVal(sec, Da2Name(Da2::kMenge)).trimmed());
  }
  // An amount of the element as the tender's item takes it; one that is no number is named by
  // ReadNumber.
  const auto amount = [&](const QString& element, const QString& name, AmountUse use) -> std::optional<Currency> {
    // ReadNumber serves as the test that also reports malformed text; its double is then
    // discarded. TakeAmount works from the file's text, so the amount does not pass through binary
    // floating point first.
    if (!ReadNumber(&item, sec, element)) return std::nullopt;
    return TakeAmount(item, name, PropVal(sec, element), calc->UPDecs(), use, false);
  };
  const std::optional<Currency> up = amount(Da2Name(Da2::kEP), LangGAEB::sVAL_EP(), AmountUse::kTender);
  if (up) calc->FUPC().SetAsCurrency(*up);
  if (item.IsLumpSumItem()) {
    // For a lump sum the quantity may be missing and counts as 1. The total then equals the unit
    // price, so a missing unit price can be taken from it: a total of 1250,00 without quantity and
    // unit price gives 1 at 1250,00. A unit price from the file is kept, and the total is not
    // consulted.
    if (calc->FQuantity().IsNull()) calc->FQuantity().SetAsFloat(1);
    if (calc->FUPC().IsNull() && item.IsTPAble(ck)) {
      if (const std::optional<Currency> tp = amount(Da2Name(Da2::kGB), LangGAEB::sVAL_GP(), AmountUse::kTender))
        calc->FUPC().SetAsCurrency(*tp);
    }
  }
  if (Da2Flag(PropVal(sec, Da2Name(Da2::kEPAufgl)))) {
    item.SetIsUPSplitt(true);
    bool any_component = false;
    const QStringList names(FUPNames.begin(), FUPNames.end());
    // The loop runs over the names read in ReadBQ, so a component beyond the announced count is
    // not read. FUPNames holds at most MaxUPCount names, which bounds the index added to ukUP1.
    for (size_t i = 0; i < FUPNames.size(); ++i) {
      const QString name = Da2NumberedName(Da2::kEPAnteil, static_cast<int>(i) + 1);
      if (Prop(sec, name) != nullptr) any_component = true;
      if (const std::optional<Currency> value =
              amount(name, UPPartCaption(names, static_cast<int>(i)), AmountUse::kTender))
        calc->SetUPVal(static_cast<TUPKind>(ukUP1 + i), *value);
    }
    // The split is announced but no component is given: the whole unit price goes into one
    // component so the parts still add up. "Sonstige" or "Sonstiges" is preferred, otherwise the
    // first is used. With the components Lohn, Material and Sonstiges and a price of 40, the third
    // gets 40.
    if (!any_component && up && !FUPNames.empty()) {
      size_t target = 0;
      for (size_t i = 0; i < FUPNames.size(); ++i) {
        if (FUPNames[i].compare(u"Sonstige", Qt::CaseInsensitive) == 0 ||
            FUPNames[i].compare(u"Sonstiges", Qt::CaseInsensitive) == 0) {
          target = i;
          break;
        }
      }
      calc->SetUPVal(static_cast<TUPKind>(ukUP1 + target), *up);
    }
  }
  if (const std::optional<Currency> value = amount(Da2Name(Da2::kEPVon), LangGAEB::sVAL_EP(), AmountUse::kTender))
    calc->SetUPVal(ukMin, *value);
  if (const std::optional<Currency> value = amount(Da2Name(Da2::kEPBis), LangGAEB::sVAL_EP(), AmountUse::kTender))
    calc->SetUPVal(ukMax, *value);
  // The average price stands in for a missing unit price. It is not checked against the places as
  // the unit price is: one with more places is taken rounded once from the file's value, and named.
  if (calc->FUPC().IsNull()) {
    // A value that is no number leaves the price empty and is reported. When the unit price is
    // present, the average is still read in the other branch, merely so that a malformed one is
    // named.
    if (const std::optional<Currency> value =
            amount(Da2Name(Da2::kEPMittel), LangGAEB::sVAL_EP(), AmountUse::kTenderAverage))
      calc->FUPC().SetAsCurrency(*value);
  } else {
    (void)ReadNumber(&item, sec, Da2Name(Da2::kEPMittel));
  }
  // Follows all steps that can set the quantity or the price, including the lump-sum and average
  // substitutes, since the check concerns the resulting total.
  CheckTotalInRange(item, nullptr, calc);
  if (const std::optional<double> time = ReadNumber(&item, sec, Da2Name(Da2::kZeit))) {
    // The file's time is scaled by the factor that ReadHeaderSections derived from the time unit
    // of the BQ.
    item.FUnitTime().SetAsFloat(*time * FTimeFkt);
  }
  item.SetIsFlagSet(TBQItem::ifMarkuped, Da2Flag(PropVal(sec, Da2Name(Da2::kBezuschl))));
  ReadCGAssigns(item, sec);
  ReadDiscount(item, sec);
}

void TGAEB2000Device::ReadSubDescr(TBQItem& item) {
  TCustomEntry* sec = FAct;
  const QString no = PropVal(sec, Da2Name(Da2::kUbNr)).trimmed();
  // The number is handed on with three blanks in front, so "2" becomes "   2" before the field
  // adjusts it. A missing number leaves the field as CreateRelationItem made it.
  if (!no.isEmpty()) item.FNo().SetAsString(item.FNo().AdjustStr(QStringLiteral("   ") + no));
  ReadItemText(item, sec->FindFolder(Da2Name(Da2::kBeschreibung)));
  item.SetIsFreeQuantity(Da2Flag(PropVal(sec, Da2Name(Da2::kFrMenge))));
  const QString unit = PropVal(sec, Da2Name(Da2::kME)).trimmed();
  item.FUPUnit().SetAsString(item.FUPUnit().AdjustStr(unit));
  if (const std::optional<double> quantity = ReadNumber(&item, sec, Da2Name(Da2::kMenge))) {
    item.GetCalcData(CalcKind())->FQuantity().SetAsFloat(*quantity);
    CheckQuantityDecs(item, PropVal(sec, Da2Name(Da2::kMenge)).trimmed());
  }
}

void TGAEB2000Device::ReadMarkupItem(TBQItem& item) {
  TCustomEntry* sec = FAct;
  const TBQItem::TCalcKind ck = CalcKind();
  item.FNo().SetAsString(item.FNo().AdjustStr(OZToDottedNo(PropVal(sec, Da2Name(Da2::kOZ)))));
  item.SetIsRemoved(ck, Da2Flag(PropVal(sec, Da2Name(Da2::kEntf))));
  item.SetIsFlagSet(TBQItem::ifHourIt, Da2Flag(PropVal(sec, Da2Name(Da2::kStPos))));
  item.SetIsFlagSet(TBQItem::ifKeyIt, Da2Flag(PropVal(sec, Da2Name(Da2::kSPos))));
  ReadItemText(item, sec->FindFolder(Da2Name(Da2::kBeschreibung)));
  ReadPriceKinds(item, sec);
  bool ok = false;
  const int add_no = PropVal(sec, Da2Name(Da2::kNachtrNr)).trimmed().toInt(&ok);
  if (ok) item.FAddNo().SetAsInteger(add_no);
  ReadReferences(item);
  TBQCalcData* calc = item.GetCalcData(ck);
  if (const std::optional<double> rate = ReadNumber(&item, sec, Da2Name(Da2::kZuschlag))) {
    // A markup item has no quantity of its own; its percentage is kept in the quantity field of
    // the calculation data. Code that sums quantities must look at the item kind first.
    calc->FQuantity().SetAsFloat(*rate);
  }
  ReadDiscount(item, sec);
  if (const std::optional<TBQItem::TMarkupKind> kind = Da2MarkupKind(PropVal(sec, Da2Name(Da2::kZuschlArt)))) {
    item.SetMarkupKind(*kind);
  }
  // Tested after the kind is taken from the file, since just this kind has a list of marked-up
  // items. A line without a usable number is skipped, and one without a second part gets an empty
  // formula.
  if (item.MarkupKind() == TBQItem::mkMarkupListed) {
    for (TCustomEntry* line : sec->GetPropList(Da2Name(Da2::kZuschlTMenge))) {
      const QStringList parts = line->GetAsStruct();
      const QString no = OZToDottedNo(parts.value(0));
      if (no.isEmpty()) continue;
      const QString formula = parts.size() > 1 ? TDA2Entry::ValConvNumber(parts.value(1)) : QString();
      // The line is stored with the markup item instead of being resolved, because the position it
      // names may not have been read yet. The stored pointer is used by ResolveMarkupLines at the
      // end of ReadBQ.
      FMarkupLines.push_back({&item, no, formula});
    }
  }
  ReadCGAssigns(item, sec);
}

// The lines name the marked-up item, which may stand after the markup item: resolved once the whole
// BQ is read.
void TGAEB2000Device::ResolveMarkupLines() {
  for (const PendingMarkupLine& line : FMarkupLines) {
    // Two searches run with different second arguments, and the second is made if the first finds
    // nothing. Other item kinds with the same number do not match, as the set allows positions
    // alone.
    TBQItem* target = line.markup->FindNeighbourNr(line.no, true, TItemKinds{ikPosition}, false, false);
    if (target == nullptr) {
      target = line.markup->FindNeighbourNr(line.no, false, TItemKinds{ikPosition}, false, false);
    }
    if (target == nullptr) {
      Errors().AddError(line.markup, LangGAEB::sERROR_PosNo_Addition_Not_Found_1s(), {foundation::QuotedText(line.no)});
      continue;
    }
    TBQCalcData* calc = line.markup->GetCalcData(CalcKind());
    // The line refers to the position by its record ID, not by its number, so a later change of
    // the number does not break the link.
    calc->QuantityLines()->AddMarkupLine(QString::number(target->FID().AsLargeInt()), line.formula, TDouble());
  }
  FMarkupLines.clear();
}

void TGAEB2000Device::ReadPerformDescr(TBQItem& item) {
  item.FNo().SetAsString(item.FNo().AdjustStr(PropVal(FAct, Da2Name(Da2::kAusfNr)).trimmed()));
  item.SetCapFull(PropVal(FAct, Da2Name(Da2::kAusfBez)));
  item.Post();
  // Each description section becomes a text item of its own below this one, in the order of the
  // file. The heading item itself carries just the number and the caption.
  for (TCustomEntry* text : FAct->GetFolderList(Da2Name(Da2::kBeschreibung))) {
    TBQItem* child = item.Add(ikPerformText);
    ReadItemText(*child, text);
    child->Post();
  }
}

void TGAEB2000Device::ReadPriceKinds(TBQItem& item, TCustomEntry* section) {
  const TBQItem::TCalcKind ck = CalcKind();
  // Two sets are prepared: one for the calculation being read and one for the contract. The order
  // marks go into the contract set, which is written back only if something changed, so a file
  // without order marks leaves the contract's kinds alone.
  TItemPriceKinds kinds = item.GetPriceKinds(ck);
  TItemPriceKinds contract = item.GetPriceKinds(TBQItem::ckContract);
  bool contract_changed = false;
  const int phase = PhaseOf(DPKind());
  const bool award_phase = phase >= 86 && phase <= 89;
  if (item.IsPriceKind1Able()) {
    const bool is_section = item.Kind() == ikStruct;
    const std::optional<double> group =
        ParseNumber(PropVal(section, Da2Name(is_section ? Da2::kZZVGruppeNr : Da2::kZZGruppeNr)));
    // The number must round to something above 0 and below 2e9, which keeps the cast within a
    // 32-bit integer. Without a valid group the element says nothing about base or alternative,
    // and the running number is not read.
    if (group && std::round(*group) > 0 && std::round(*group) < 2e9) {
      item.FBaseNo().SetAsInteger(static_cast<int32_t>(std::round(*group)));
      const std::optional<double> running =
          ParseNumber(PropVal(section, Da2Name(is_section ? Da2::kZZVLfdNr : Da2::kZZLfdNr)));
      // A missing running number counts as 0. Group 2 with running number 0 is the base of group
      // 2, and group 2 with running number 1 is its first alternative.
      const double run = running ? std::round(*running) : 0;
      const QString ordered = PropVal(section, Da2Name(Da2::kBeauftragt)).trimmed().toUpper();
      if (run <= 0) {
        kinds.Include(ipkBase);
        // In phases 86 to 89 the order mark can reverse the roles: "Z" on a base or "B" on an
        // alternative includes the toggle in the contract's kinds. The other combinations confirm
        // the role the item already has.
        if (award_phase && ordered == u"Z") {
          contract.Include(ipkToggleBaseAlter);
          contract_changed = true;
        }
      } else if (run < 2e9) {
        item.FAlterNo().SetAsInteger(static_cast<int32_t>(run));
        kinds.Include(ipkAlternate);
        if (award_phase && ordered == u"B") {
          contract.Include(ipkToggleBaseAlter);
          contract_changed = true;
        }
      }
    }
  }
  if (item.IsPriceKind2Able()) {
    const char provis = Da2ProvisKind(PropVal(section, Da2Name(Da2::kBedarf)));
    // 'M' and 'E' are the two provisional kinds, with and without a share in the total. The order
    // flag is looked at for the second kind alone, and in the award phases alone.
    if (provis == 'M') kinds.Include(ipkProvisTP);
    if (provis == 'E') {
      kinds.Include(ipkProvisNoTP);
      if (award_phase && Da2Flag(PropVal(section, Da2Name(Da2::kBedarfAuftr)))) {
        contract.Include(ipkToggleProvis);
        contract_changed = true;
      }
    }
  }
  item.SetPriceKinds(ck, kinds);
  if (contract_changed) item.SetPriceKinds(TBQItem::ckContract, contract);
}

void TGAEB2000Device::ReadReferences(TBQItem& item) {
  const QString kind = PropVal(FAct, Da2Name(Da2::kBezugBeschr)).trimmed().toUpper();
  // The item describes itself and refers to nothing, so any number given next to it is ignored.
  if (kind == u"B") return;
  const QString ref_oz = PropVal(FAct, Da2Name(Da2::kBezugOZ));
  // A reference number counts even if the kind element is missing. Just without one is the
  // reference to a performance description tried, further down.
  if (kind == u"W" || !ref_oz.trimmed().isEmpty()) {
    const QString no = OZToDottedNo(TrimRight(ref_oz));
    if (no.isEmpty()) return;
    // Unlike the markup lines this is resolved at once, so the search sees the items added up to
    // this point. A number that is not found is reported with the item, which stays without a
    // reference.
    TBQItem* target = item.FindNeighbourNr(no, true, TItemKinds{ikPosition, ikMarkup}, false, false);
    if (target == nullptr) target = item.FindNeighbourNr(no, false, TItemKinds{ikPosition, ikMarkup}, false, false);
    if (target != nullptr) {
      item.SetRefPosition(target);
    } else {
      Errors().AddError(&item, LangGAEB::sERROR_REF_POS_DONT_EXISTS_1s(), {foundation::QuotedText(no)});
    }
    return;
  }
  const QString perform = PropVal(FAct, Da2Name(Da2::kBezugAusfN)).trimmed();
  if (perform.isEmpty()) return;
  TBQItem* target = item.FindNeighbourNr(perform, true, TItemKinds{ikPerformMain}, false, false);
  if (target == nullptr) target = item.FindNeighbourNr(perform, false, TItemKinds{ikPerformMain}, false, false);
  if (target != nullptr) {
    item.SetRefPerformDescr(target);
  } else {
    Errors().AddError(&item, LangGAEB::sERROR_PERFORMDESCR_DONT_EXISTS_1s(), {foundation::QuotedText(perform)});
  }
}

bool TGAEB2000Device::ReadDiscount(TBQItem& item, TCustomEntry* section) {
  // Each format names a discount that is no number alike.
  const QString caption = LangGAEB::sVAL_DISCOUNT();
  // The name is kept in step with the value, because the check below needs the text of the element
  // that supplied it. The order is percentage, absolute amount, lump sum, and the first number
  // ends the search: a percentage of 0 is a value too, so the others are not looked at. The last
  // two apply to the BQ and its sections.
  Da2 name = Da2::kNachlassProz;
  std::optional<double> value = ReadNumber(&item, section, Da2Name(name), caption);
  TDiscountKind kind = dkPercent;
  if (!value && item.IsBQorStruct()) {
    name = Da2::kNachlassAbs;
    value = ReadNumber(&item, section, Da2Name(name), caption);
    kind = dkAbsolute;
    if (!value) {
      name = Da2::kSummePsch;
      value = ReadNumber(&item, section, Da2Name(name), caption);
      kind = dkLumpSum;
    }
  }
  if (!value) return false;
  // A value no bid can mean is named there; the entry is read all the same.
  if (!IsFileDiscountTaken(item, kind, *value, PropVal(section, Da2Name(name)))) return true;
  // During a bid read the discount belongs to the bidder's data of the item, otherwise to the
  // calculation data of the phase.
  if (IsWriteBidderData()) {
    TBQBiddData* bid = item.GetBiddData(BidderID().Value());
    bid->FDiscount().SetAsFloat(*value);
    bid->SetDiscountKind(kind);
  } else if (TBQCalcData* calc = item.GetCalcData(CalcKind())) {
    calc->FDiscount().SetAsFloat(*value);
    calc->SetDiscountKind(kind);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Texts and external files

TBeschrRec TGAEB2000Device::ReadDescription(TCustomEntry* section, bool ext_files) {
  TBeschrRec rec;
  // Both are borrowed pointers to the object that rec.Params owns, kept so the text steps below
  // can use its concrete type. Moving the unique_ptr into the record does not move the object, so
  // they stay valid as long as rec.Params is not replaced. At most one of them is set, and the StL
  // number takes precedence.
  TStLParams* stl = nullptr;
  TDBDParams* dbd = nullptr;
  if (const QString stl_no = TrimRight(PropVal(section, Da2Name(Da2::kStLNr))); !stl_no.isEmpty()) {
    auto params = std::make_unique<TStLParams>();
    params->SetAsGAEBNo(stl_no);
    stl = params.get();
    rec.Params = std::move(params);
  } else if (TCustomEntry* stlb = section != nullptr ? section->FindFolder(Da2Name(Da2::kSTLBBau)) : nullptr) {
    TCustomEntry* kat = Prop(stlb, Da2Name(Da2::kSTLBBauKat));
    const QStringList parts = kat != nullptr ? kat->GetAsStruct() : QStringList();
    // The catalogue line has to supply five parts: catalogue, month, year, trade number and the
    // number of the last one. With fewer the block is ignored and the text is treated as one
    // without parameters. The identifiers need three values each, and shorter ones are skipped.
    if (parts.size() > 4) {
      auto params = std::make_unique<TDBDParams>();
      params->SetKatalog(parts[0].trimmed());
      params->SetMonth(parts[1].trimmed().toInt());
      params->SetYear(parts[2].trimmed().toInt());
      params->SetLBNr(parts[3].trimmed());
      params->SetTLG(parts[4].trimmed().toInt());
      for (TCustomEntry* ident : stlb->GetPropList(Da2Name(Da2::kSTLBBauIdent))) {
        const QStringList values = ident->GetAsStruct();
        if (values.size() <= 2) continue;
        TDBDIdentifier id;
        id.PropID = static_cast<int16_t>(values[0].trimmed().toInt());
        id.PropIdx = static_cast<int16_t>(values[1].trimmed().toInt());
        id.PropValue = static_cast<int16_t>(values[2].trimmed().toInt());
        params->AddId(id);
      }
      dbd = params.get();
      rec.Params = std::move(params);
    }
  }

  int64_t long_whole = 0;
  const QString long_text = TextVal(section, Da2Name(Da2::kLangtext), long_whole);
  if (!long_text.isEmpty()) {
    QString text = long_text;
    const bool is_rtf = TRTFContainer::IsRTF(text);
    if (is_rtf) {
      rec.LongCut = CutRTF(text, kMaxPlainTextChars, rec.LongKept);
    } else {
      rec.LongCut = CutText(text, kMaxPlainTextChars);
    }
    // The length the parser recorded is that of the file, while the cut above could see just the
    // kept part. If the kept part was within the limit, LongKept is its size, so the message can
    // tell how much was taken.
    if (long_whole > 0) {  // the parser kept only the start: the message gives the length in the file
      if (rec.LongCut == 0) rec.LongKept = text.size();
      rec.LongCut = long_whole;
    }
    const bool marked =
        Da2Flag(PropVal(section, Da2Name(Da2::kLangtextTA))) || Da2Flag(PropVal(section, Da2Name(Da2::kLangtextTB)));
    if (dbd != nullptr) {
      // The complements are fitted while the gap marks are still in the text, since they show the
      // places. The marks are removed afterwards.
      dbd->AdjustToRTF(text, !is_rtf && marked);
      // The complements' places count in the text without its marks.
      if (!is_rtf && marked) (void)TTextParams::GAEB2000TextVarInfos(text, false);
    } else if (stl != nullptr) {
      stl->SetKNrs(ExtractGaps(text, marked));
    } else if (std::unique_ptr<TStdTextParams> additions = TextAdditionsOf(ExtractGaps(text, marked))) {
      rec.Params = std::move(additions);
    }
    if (!TRTFContainer::IsRTF(text)) {
      // Trailing empty lines go; continuous indents of every line go as the options say. The places
      // of DBD complements are lines and columns of the text as it stands: it stays untouched.
      QStringList lines = SplitLines(text);
      if (dbd == nullptr) {
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
      }
      if (RemLeftIdent && dbd == nullptr) {
        // Finds the smallest indent among the lines that are not blank. Indents of 4, 2 and 6 give
        // 2, so the lines keep 2, 0 and 4, and their relative layout survives. Blank lines do not
        // count for the minimum, and as they may be shorter than it, the cut is limited to their
        // own length.
        qsizetype common = -1;
        for (const QString& line : lines) {
          if (line.trimmed().isEmpty()) continue;
          qsizetype n = 0;
          while (n < line.size() && line[n] == u' ') ++n;
          common = common < 0 ? n : std::min(common, n);
        }
        if (common > 0) {
          for (QString& line : lines) line = line.mid(std::min(common, line.size()));
        }
      }
      if (RemRightIdent && dbd == nullptr) {
        for (QString& line : lines) line = TrimRight(line);
      }
      text = lines.join(QStringLiteral("\r\n"));
    }
    // The long text leaves here as RTF whatever form it had. If the file has no long text,
    // rec.Long stays empty and ReadItemText does not touch the item's text.
    rec.Long = PlainTextToRtf(text);
  }
  int64_t short_whole = 0;
  QString short_text = TextVal(section, Da2Name(Da2::kKurztext), short_whole);
  if (!TRTFContainer::IsRTF(short_text)) {
    rec.ShortCut = CutText(short_text, kMaxShortTextChars);
  } else if (short_whole > 0) {
    qsizetype kept = 0;
    (void)CutRTF(short_text, kMaxShortTextChars, kept);  // whole RTF again after the parser's cut
  }
  // The file's length replaces the length measured on the shortened value, so the message names
  // the true size.
  if (short_whole > 0) rec.ShortCut = short_whole;
  if (!short_text.isEmpty()) {
    if (stl != nullptr) {
      // For catalogue texts the gap numbers of the short text are kept apart from those of the
      // long one. In other RTF short texts the bookmarks are dropped, as the caption that follows
      // is plain text.
      stl->SetKNrShorts(ExtractGaps(short_text, Da2Flag(PropVal(section, Da2Name(Da2::kKurztextTA)))));
    } else if (TRTFContainer::IsRTF(short_text)) {
      RemoveRTFBookmarks(short_text);
    }
    rec.Short = TrimRight(PlainOf(short_text));
  }
  if (ext_files) rec.ExtFiles = ReadExtFiles(section);
  rec.Notiz = PropVal(section, Da2Name(Da2::kNotiz));
  rec.TLKnr = PropVal(section, Da2Name(Da2::kTLKNr));
  return rec;
}

void TGAEB2000Device::ReadItemText(TBQItem& item, TCustomEntry* beschreibung) {
  if (beschreibung == nullptr) return;
  TBeschrRec rec = ReadDescription(beschreibung);
  if (rec.LongCut > 0) Errors().AddError(&item, TextTooLongText(true, rec.LongCut, rec.LongKept));
  if (rec.ShortCut > 0) Errors().AddError(&item, TextTooLongText(false, rec.ShortCut));
  // The record still owns the parameters while the item writes them, and they are released
  // directly afterwards.
  if (rec.Params) item.WriteTextParams(rec.Params.get());
  rec.Params.reset();
  if (!rec.Long.isEmpty()) item.FText().SetAsAnsiString(rec.Long);
  SetCaption(item, rec.Short);
  if (!rec.TLKnr.isEmpty()) item.SetTLKNo(rec.TLKnr);
  ReportExtFiles(&item, rec.ExtFiles);
  // The files follow the item's text, because pictures may be appended to it and the test for an
  // existing text decides where an RTF file goes: into an item without a text, or into a remark of
  // its own related to the item.
  for (TExtFile& file : rec.ExtFiles) {
    if (file.Kind == TFileKind::fkGraphic) {
      AppendGraphic(item, file.Stream);
    } else if (file.Kind == TFileKind::fkRTF) {
      if (item.FText().IsNull()) {
        item.FText().SetAsAnsiString(file.Stream);
      } else {
        item.Post();
        TBQItem* remark = item.CreateRelationItem(ikRemark);
        remark->SetCapFull(file.Beschr);
        remark->FText().SetAsAnsiString(file.Stream);
        remark->Post();
      }
    }
  }
}

std::vector<TExtFile> TGAEB2000Device::ReadExtFiles(TCustomEntry* section) {
  std::vector<TExtFile> files;
  if (section == nullptr) return files;
  // Relative names are looked up beside the GAEB file. A read without a file name has no such
  // folder, so its files count as missing unless the host supplies them.
  const QString folder = FFileName.isEmpty() ? QString() : QFileInfo(FFileName).absolutePath();
  for (TCustomEntry* entry : section->GetPropList(Da2Name(Da2::kExtDat))) {
    const QStringList parts = entry->GetAsStruct();
    TExtFile file;
    file.Name = parts.value(0).trimmed();
    // Separators are unified, so "pics/a.bmp" is carried on as "pics\a.bmp" for the lookup, the
    // host and the messages alike.
    file.Name.replace(u'/', u'\\');
    file.Beschr = PlainOf(parts.value(1));
    if (file.Name.isEmpty()) {
      // An entry with a description but no name is kept as not found, so that ReportExtFiles
      // mentions it. An entry with neither passes silently.
      file.Kind = file.Beschr.isEmpty() ? TFileKind::fkNothing : TFileKind::fkNotFound;
      files.push_back(std::move(file));
      continue;
    }
    file.Kind = TFileKind::fkNotFound;
    QString path;
    bool found = false;
    if (OnNeedExtFile) {
      // The host decides where the file is; it gets the name as written.
      found = DoNeedExtFile(file.Name, path);
    } else {
      const ContentFileCheck check =
          folder.isEmpty() ? ContentFileCheck::kMissing : LocateContentFile(folder, file.Name, path);
      file.Refused = check == ContentFileCheck::kRefused;
      found = check == ContentFileCheck::kFound;
    }
    if (found) {
      file.Expanded = path;
      // A host's path is its own choice; it is still opened as a regular file within the cap only.
      const std::optional<QByteArray> bytes = ReadLocatedFile(path);
      if (!bytes) {
        file.Kind = TFileKind::fkUnknown;
      } else if (!RtfGraphic::FromBytes(*bytes).Empty()) {
        // The kind is decided by the content, not by the extension: first a picture, then RTF by
        // its opening characters within the first 100 bytes, with blanks before them allowed.
        // Other content, or a file that could not be read, becomes fkUnknown and is reported with
        // its path.
        file.Kind = TFileKind::fkGraphic;
        file.Stream = *bytes;
      } else if (bytes->left(100).trimmed().startsWith("{\\rtf")) {
        file.Kind = TFileKind::fkRTF;
        file.Stream = *bytes;
      } else {
        file.Kind = TFileKind::fkUnknown;
      }
    }
    files.push_back(std::move(file));
  }
  return files;
}

void TGAEB2000Device::ReportExtFiles(TBQItem* item, const std::vector<TExtFile>& files) {
  for (const TExtFile& file : files) {
    // The name and the description as the file writes them; a path found on disk as it stands.
    const QString name = foundation::QuotedText(file.Name);
    const QString descr = foundation::QuotedText(file.Beschr);
    QString message;
    // Tested first, because a refused file also has the kind fkNotFound and would otherwise get
    // the less precise message. Pictures, RTF files and empty entries produce no message.
    if (file.Refused) {
      message = LangGAEB::sERROR_EXT_FILE_OUTSIDE_2ss({name, descr});
    } else if (file.Kind == TFileKind::fkUnknown) {
      message = LangGAEB::sERROR_EXT_FILE_UNKNOWN_2ss({FormatArg(file.Expanded), descr});
    } else if (file.Kind == TFileKind::fkNotFound) {
      message = LangGAEB::sERROR_EXT_FILE_NOT_FOUND_2ss({name, descr});
    } else {
      continue;
    }
    if (!file.Error.isEmpty()) message += QStringLiteral("\r\n") + file.Error;
    Errors().AddError(item, message);
  }
}

void TGAEB2000Device::AppendGraphic(TBQItem& item, const QByteArray& picture) {
  // The setting decides where the picture goes: nowhere, into the item's image field, into the
  // device's own data for the item, or into the long text. The image field holds one picture, so a
  // further one replaces it, while the device data collects them in order.
  switch (GraphicInText) {
    case gitNone:
      return;
    case gitUseImageField:
      item.FImage().SetAsBytes(picture);
      return;
    case gitAppendData: {
      auto* data = static_cast<TBQDevItemData*>(item.FindOptData(TBQDevItemData::ClassType(), true, false));
      data->Graphics().push_back(std::make_unique<MemoryStream>(picture));
      return;
    }
    default:
      break;
  }
  // Appended at the end of the long text as a picture paragraph.
  QByteArray rtf = item.FText().AsAnsiString();
  // An item without a text gets an empty RTF document first, so the editor has something to append
  // to.
  if (rtf.isEmpty()) rtf = PlainTextToRtf(QString());
  std::unique_ptr<TRTFContainer> editor = TRTFContainer::CreateEditor(rtf);
  editor->Editor().AppendGraphic(RtfGraphic::FromBytes(picture), -1, -1, QString());
  item.FText().SetAsAnsiString(editor->Editor().RTF());
}

void TGAEB2000Device::ReadZusTexts(TCustomEntry* section, TBQItem& bq, TItemKind kind) {
  if (section == nullptr) return;
  for (TCustomEntry* zus : section->GetFolderList(Da2Name(Da2::kRootZusText))) {
    int64_t whole = 0;
    QString text = TextVal(zus, Da2Name(Da2::kTextRTF), whole);
    // The second call sets `whole` anew, so the length belongs to the text that is actually used,
    // be it the RTF or the plain one.
    if (text.isEmpty()) text = TextVal(zus, Da2Name(Da2::kText), whole);
    // Beyond what the parser kept the text is bound like a long text.
    qsizetype kept = -1;
    if (whole > 0 && TRTFContainer::IsRTF(text)) {
      (void)CutRTF(text, kMaxPlainTextChars, kept);
    } else if (whole > 0) {
      (void)CutText(text, kMaxPlainTextChars);
      kept = text.size();
    }
    std::vector<TExtFile> files = ReadExtFiles(zus);
    TBQItem* item = nullptr;
    bool has_file = false;
    // An item is created if there is a text or a file that can be shown. Without either, item
    // stays null and the problems with the files are reported without an item.
    for (const TExtFile& f : files) has_file = has_file || f.Kind == TFileKind::fkGraphic || f.Kind == TFileKind::fkRTF;
    if (!TrimRight(text).isEmpty() || has_file) {
      item = bq.Add(kind);
      if (!TrimRight(text).isEmpty()) item->FText().SetAsAnsiString(PlainTextToRtf(text));
      item->Post();
      if (whole > 0) Errors().AddError(item, TextTooLongText(true, whole, kept));
    }
    ReportExtFiles(item, files);
    for (TExtFile& file : files) {
      if (file.Kind == TFileKind::fkGraphic && item != nullptr) {
        AppendGraphic(*item, file.Stream);
        item->Post();
      } else if (file.Kind == TFileKind::fkRTF && item != nullptr) {
        // An RTF file fills the item if it has no text yet; otherwise a further item of the same
        // kind is added. From then on `item` is that new one, so a picture listed later is
        // appended there.
        if (!item->FText().IsNull()) {
          item = bq.Add(kind);
        }
        if (!file.Beschr.isEmpty()) item->SetCapFull(file.Beschr);
        item->FText().SetAsAnsiString(file.Stream);
        item->Post();
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Cost-group assignments

void TGAEB2000Device::ReadCGAssigns(TBQItem& item, TCustomEntry* section) {
  if (!item.IsCGAble() || section == nullptr || ProjCGs() == nullptr) return;
  struct Assign {
    QString kind, label, key;
  };
  // One assignment from a "KatZuord" entry in either form.
  auto assignment_of = [this](TCustomEntry* entry) {
    Assign a;
    if (entry->IsFolder()) {
      const QStringList ext = Prop(entry, Da2Name(Da2::kKatExtDat)) != nullptr
                                  ? Prop(entry, Da2Name(Da2::kKatExtDat))->GetAsStruct()
                                  : QStringList();
      a.kind = ext.value(0).trimmed();
      a.label = ext.value(1).trimmed();
      a.key = PropVal(entry, Da2Name(Da2::kKatSchl)).trimmed();
    } else {
      const QStringList parts = entry->GetAsStruct();
      a.kind = parts.value(0).trimmed();
      a.label = parts.value(1).trimmed();
      a.key = parts.value(2).trimmed();
    }
    return a;
  };
  struct Group {
    std::vector<Assign> assigns;
    QString name;
    // The defaults stand for the whole quantity, 100 percent. They apply to assignments directly
    // below the item and to a split that gives neither a percentage nor a quantity.
    TCGSplittType kind = cgtPercent;
    double value = 100;
  };
  std::vector<Group> groups;
  Group whole;
  for (TCustomEntry* entry : section->GetEntryList(Da2Name(Da2::kKatZuord)))
    whole.assigns.push_back(assignment_of(entry));
  if (!whole.assigns.empty()) groups.push_back(std::move(whole));
  for (TCustomEntry* split : section->GetFolderList(Da2Name(Da2::kMengensplit))) {
    Group g;
    // Each split gets a fresh identifier as its name. Its assignments share it and so stay
    // together, while those for the whole quantity have no name.
    g.name = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    if (const std::optional<double> percent = ParseNumber(PropVal(split, Da2Name(Da2::kMengeProz)))) {
      g.value = *percent;
    } else if (const std::optional<double> quantity = ParseNumber(PropVal(split, Da2Name(Da2::kSplitMenge)))) {
      g.kind = cgtQuantity;
      g.value = *quantity;
    }
    for (TCustomEntry* entry : split->GetEntryList(Da2Name(Da2::kSplitKatZuord))) {
      g.assigns.push_back(assignment_of(entry));
    }
    groups.push_back(std::move(g));
  }
  for (const Group& g : groups) {
    for (const Assign& a : g.assigns) {
      // An assignment needs a key and something that identifies the system; otherwise there is
      // nothing to link and it is skipped without a message.
      if (a.key.isEmpty() || (a.kind.isEmpty() && a.label.isEmpty())) continue;
      int cat = Da2CatalogueKind(a.kind);
      TCGFullRec rec;
      if (cat <= 0) {
        TCGNormRec norm;
        norm.Parse(a.label.isEmpty() ? a.kind : a.label);
        if (cat == 0) {
          norm.CGType = cgtDIN276;
          if (norm.Part == 0) norm.Part = 1;
        }
        if (norm.CGType == cgtDIN276) {
          rec.CGType = cgtDIN276;
          rec.CGSubType = norm.Part;
          if (norm.Year.IsNull()) {
            // The edition in force when the file was made; without a point in the key the newest
            // edition not after the file's year, else the first edition.
            static constexpr TKnownDIN2761Kind kEditions[] = {dk1981, dk1993, dk2006, dk2008, dk2018};
            TKnownDIN2761Kind chosen = kEditions[0];
            if (!a.key.contains(u'.')) {
              // Years are compared in rising order and the last one that fits stays, so the list
              // must remain sorted. For a key without a point, a file from 2007 gets the 2006
              // edition. A file without a date counts as year 0 and keeps the first edition.
              const int year = LVInfo().FileDate().IsNull() ? 0 : YearOfDate(LVInfo().FileDate().Value());
              for (TKnownDIN2761Kind k : kEditions) {
                if (DIN2761Edition(k).Year <= year) chosen = k;
              }
            }
            rec.CGYear = TInteger(DIN2761Edition(chosen).Year);
            rec.CGMonth = TInteger(DIN2761Edition(chosen).Month);
          } else {
            rec.CGYear = norm.Year;
            rec.CGMonth = norm.Month;
          }
        } else {
          // A free catalogue: matched by its label, which is the caption a system made here gets.
          rec.CGType = cgtMisc;
          rec.CGCaption = a.label;
        }
      } else {
        rec.CGType = static_cast<TCGType>(cat + 1);  // cgtLocality, cgtWorkCategory, cgtCostUnit
        rec.CGCaption = a.label;
      }
      // An existing system of the project is preferred, so several items with the same catalogue
      // share one. A new one is made if CompleteCGs is set; without it the assignment is dropped.
      TCG* cg = ProjCGs()->FindEqual(rec, nullptr);
      if (cg == nullptr && CompleteCGs) {
        // The label is filled in after the search, so it does not take part in matching a system
        // that is identified by its type and edition.
        if (rec.CGCaption.isEmpty()) rec.CGCaption = a.label;
        cg = ProjCGs()->Add();
        cg->SetFullRec(rec);
        cg->Post();
      }
      if (cg == nullptr) continue;
      // A system made or completed here gets the groups named, so the tender can be written again.
      if (CompleteCGs) FCGGroups.Complete(*cg, a.key, Project());
      TBQCGRefList* refs = item.GetCGs(TBQItem::ckEstimate);
      const QString* group = g.name.isEmpty() ? nullptr : &g.name;
      // The reference carries both the key and the record ID of its system. It is entered for the
      // estimate whatever phase is being read, and a null group marks an assignment of the whole
      // quantity.
      refs->AddEntry(a.key, g.kind, TInt64(), TBQItem::ckEstimate, group, TDouble(g.value), cg->FID().AsLargeInt());
    }
  }
}
