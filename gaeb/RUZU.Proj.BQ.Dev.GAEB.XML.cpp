/*
 * Reads the header and body of a GAEB DA XML document into the project's item tree, and holds the
 * device's options and several of its element writers. LoadHeader parses the source or takes up a
 * kept tree, fixes the version and phase, and fills the header records; ReadBQ builds on that,
 * walking the body in document order and creating one item per body element. The readers share
 * FAct, the element in hand, and FLastItem, the item made last, while FIDs maps file IDs to items.
 * References to items further on are queued and settled once the walk has ended. Nodes belong to
 * the tree in FParser, so ClearDocument ends their use, and KeepDocument lets a header read hand
 * its tree to a following full read.
 */
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include <QFileInfo>
#include <QRegularExpression>

#include "foundation/FileText.h"
#include "foundation/FormatSettings.h"
#include "foundation/Stream.h"
#include "foundation/Utils.StrFct.h"
#include "gaeb/LangDevTexts.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.hlp.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.text.h"
#include "gaeb/internal/ItemParamsAhead.h"
#include "gaeb/internal/SortOnce.h"
#include "gaeb/internal/XmlDocumentIDs.h"
#include "gaeb/internal/XmlDocumentReuse.h"
#include "gaeb/internal/XmlElements.h"
#include "gaeb/internal/XmlReadExtras.h"
#include "gaeb/internal/XmlSTLBBau.h"
#include "gaeb/internal/XmlTextBound.h"
#include "gaeb/internal/XmlTextsAhead.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.QuantityLine.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.CG.h"
#include "model/RUZU.DB.Project.h"
#include "text/RUZU.Lib.TextParams.DBD.h"
#include "text/RUZU.Lib.TextParams.StL.h"
#include "text/RUZU.Lib.TextParams.Std.h"
#include "text/Utils.RTF.Hlp.h"
#include "text/Utils.Text.Access.h"

using namespace Qt::StringLiterals;

// --- Names ------------------------------------------------------------------------------------------------

namespace {

using gaeb::internal::BracedGUID;

// Leading blanks stay, because captions may be indented on purpose in the file; line breaks and
// tabs at the end count as blanks too. A text of blanks alone becomes empty.
QString TrimRight(const QString& text) {
  qsizetype n = text.size();
  while (n > 0 && text[n - 1].isSpace()) --n;
  return text.left(n);
}

}  // namespace

// --- Class functions -----------------------------------------------------------------------------------------

namespace {

// The position in this list is the option's identity: the cases in GetPropVal, the pointers in
// SetPropVal and the byte-or-bool choice in PropKind all go by it. A new name belongs at the end,
// together with an entry in each of those places.
constexpr std::array<const char16_t*, 8> kOptionNames = {
    u"WriteOffset", u"WriteLossLessGraphics", u"RemRightIdent", u"RemLeftIdent", u"WriteCGtoQuSplitt",
    u"UseP_Tags",   u"WriteTableTabs",        u"UseGUID"};

// Letter case does not count, so "useguid" gives 7. The result -1 is what sends a property on to
// the base class in the three property methods.
int OptionIndex(const QString& name) {
  for (size_t i = 0; i < kOptionNames.size(); ++i)
    if (name.compare(QStringView(kOptionNames[i]), Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  return -1;
}

// The descriptor carries the class name "TGAEBXMLDevice" and hangs itself below the general GAEB
// device class, so both must exist before it; asking the base's ClassType() here takes care of
// that order.
class TGAEBXMLDeviceDescriptor final : public TGAEBXMLDeviceClass {
 public:
  TGAEBXMLDeviceDescriptor() : TGAEBXMLDeviceClass(QStringLiteral("TGAEBXMLDevice"), &TCustomGAEBdevice::ClassType()) {}
};

}  // namespace

std::unique_ptr<TProjectDevice> TGAEBXMLDeviceClass::Create(TProject* owner) const {
  return std::make_unique<TGAEBXMLDevice>(owner, *this);
}

bool TGAEBXMLDeviceClass::Supports(TProjDevKind kind) const { return kind == pdkReadLV || kind == pdkWriteCascade; }

// The test relies on the phases standing in ascending order in the enumeration from gkD80 to
// gkD89; a member put between them would count as supported.
bool TGAEBXMLDeviceClass::SupportsGAEB(TGAEBKind kind) const { return kind >= gkD80 && kind <= gkD89; }

// The letter "X" goes before the phase's text, so a phase with the text "83" has the extension
// "X83". An unsupported phase gives an empty text, which Filter avoids by testing first.
QString TGAEBXMLDeviceClass::Extension(TGAEBKind kind) const {
  return SupportsGAEB(kind) ? u"X"_s + GAEBKindText(kind) : QString();
}

QString TGAEBXMLDeviceClass::Filter(TGAEBKind kind) const {
  if (!SupportsGAEB(kind)) return {};
  return GAEBFilterCaption(kind) + u"|*."_s + Extension(kind);
}

// gkD84 is left out of the masks: a bid is no tender to be opened, and ReadBQ returns nothing for
// that phase.
QString TGAEBXMLDeviceClass::LVReadFilter() const {
  QStringList masks;
  for (TGAEBKind kind : {gkD80, gkD81, gkD82, gkD83, gkD85, gkD86, gkD87, gkD88, gkD89})
    masks << u"*."_s + Extension(kind);
  return LangGAEB::sCAP_GAEB_Filter_AllGAEBFiles() + u'|' + masks.join(u';');
}

QString TGAEBXMLDeviceClass::VersionEnum() const { return GAEBXMLVersionEnum(); }

QString TGAEBXMLDeviceClass::VersionDefault() const { return GAEBXMLVersionDisplay(gxv33a); }

// The option at index 0, WriteOffset, is a number from 0 to 255; the others are switches.
// SetPropVal makes the same distinction and has to change along with this.
TPropertyKind TGAEBXMLDeviceClass::PropKind(const QString& name) const {
  const int index = OptionIndex(name);
  if (index == 0) return pkByte;
  if (index > 0) return pkBool;
  return TCustomGAEBdeviceClass::PropKind(name);
}

// --- Device ---------------------------------------------------------------------------------------------------

const TGAEBXMLDeviceClass& TGAEBXMLDevice::ClassType() {
  // Made at the first call and then shared, so the address of the class object stays the same for
  // the whole run and can serve to compare classes.
  static const TGAEBXMLDeviceDescriptor cls;
  return cls;
}

TGAEBXMLDevice::TGAEBXMLDevice(TProject* owner, const TGAEBXMLDeviceClass& cls) : TCustomGAEBdevice(owner, cls) {}

TGAEBXMLDevice::~TGAEBXMLDevice() { ClearDocument(); }

// The kept text matters for gxvAbove alone, where no fixed display text exists; for a known
// version it is empty and the table text is shown.
QString TGAEBXMLDevice::GetVersionStr() { return GAEBXMLVersionDisplay(FVersion, FVersionStr); }

// One call sets both fields, so the version and its kept text cannot drift apart. "3.3" without a
// date selects 3.3a, and a number above 3.3 gives gxvAbove with the text kept for display.
void TGAEBXMLDevice::SetVersionStr(const QString& value) { FVersion = GAEBXMLVersionFromText(value, FVersionStr); }

QVariant TGAEBXMLDevice::GetPropVal(const QString& name) {
  switch (OptionIndex(name)) {
    case 0:
      return QVariant(static_cast<int>(WriteOffset));
    case 1:
      return QVariant(WriteLossLessGraphics);
    case 2:
      return QVariant(RemRightIdent);
    case 3:
      return QVariant(RemLeftIdent);
    case 4:
      return QVariant(WriteCGtoQuSplitt);
    case 5:
      return QVariant(UseP_Tags);
    case 6:
      return QVariant(WriteTableTabs);
    case 7:
      return QVariant(UseGUID);
    default:
      return TCustomGAEBdevice::GetPropVal(name);
  }
}

// Names outside the option list go to the base class. The value of a switch is taken with the
// conversion rules of QVariant.
void TGAEBXMLDevice::SetPropVal(const QString& name, const QVariant& value) {
  const int index = OptionIndex(name);
  if (index < 0) {
    TCustomGAEBdevice::SetPropVal(name, value);
    return;
  }
  if (index == 0) {
    // Clamped before the cast to one byte, which would otherwise wrap: 300 becomes 255 and not 44,
    // and -1 becomes 0.
    WriteOffset = static_cast<uint8_t>(std::clamp(value.toInt(), 0, 255));
    return;
  }
  const bool flag = value.toBool();
  // Entry 0 is null because WriteOffset is no switch; index 0 has already returned above, so the
  // null pointer is not reached. The order must be that of kOptionNames.
  std::array<bool*, 8> targets = {nullptr,    &WriteLossLessGraphics, &RemRightIdent, &RemLeftIdent, &WriteCGtoQuSplitt,
                                  &UseP_Tags, &WriteTableTabs,        &UseGUID};
  *targets[static_cast<size_t>(index)] = flag;
}

// A kept tree belongs to the source it was parsed from, so another name drops it. Setting the same
// name again leaves it, which is what lets a ReadBQ after ReadHeader do without a second parse.
void TGAEBXMLDevice::SetFileName(const QString& value) {
  if (value != FFileName) FKept.Forget();
  FFileName = value;
}

// Compared before the base class takes the new value; afterwards both sides would be equal and a
// tree of the old stream would stay.
void TGAEBXMLDevice::SetStream(Stream* value) {
  if (value != GetStream()) FKept.Forget();
  TCustomGAEBdevice::SetStream(value);
}

// Empties what one document left behind, the ID map and the open requests included, since these
// hold pointers to items. LoadHeader calls it too and therefore sets the kept tree aside first.
void TGAEBXMLDevice::Clear() {
  FinishBidIndex();  // while its elements are still alive
  TCustomGAEBdevice::Clear();
  ClearDocument();
  FKept.Forget();
  FIDs.clear();
  FMarkupRequests.clear();
  FReadLater.clear();
  FCOInfos.clear();
  FCGGroups.Clear();
}

// The text converter goes first because it may hold the root as the place for picture references,
// then the node handles, then the tree they point into. FIDs and the request lists are left alone:
// they refer to items, not nodes, and Clear empties them.
void TGAEBXMLDevice::ClearDocument() {
  FGAEBtext.reset();
  FAct = FRoot = FGAEBInfoNode = FProjInfo = FMain = FMainInfo = FLV = FLVInfo = XmlNode();
  FParser.reset();
  FParsed = {};
  FFileIDs.reset();
  FDocIDs.reset();
  FLastItem = nullptr;
}

// Without KeepWrongCompatible sizes are in points for every version. With it, 3.1, 3.1a, 3.2 and
// versions above 3.3 use rounded points, and the rest, among them 3.0, 3.3 and 3.3a, use pixels.
TGAEBImageUnit TGAEBXMLDevice::PictureUnit() const {
  if (!KeepWrongCompatible) return giuPoints;
  const bool rounded = FVersion == gxv31 || FVersion == gxv31a || FVersion == gxv32 || FVersion == gxvAbove;
  return rounded ? giuRoundedPoints : giuPixel;
}

// Created at the first use and configured once from the version, the phase and the options as they
// stand then. An option changed later has no effect on it until ClearDocument drops the converter,
// and the version has to be detected before any text is read.
TGAEBXMLText& TGAEBXMLDevice::GAEBText() {
  if (!FGAEBtext) {
    FGAEBtext = std::make_unique<TGAEBXMLText>(&GetED());
    FGAEBtext->DefFontName = FontLangText.Name;
    FGAEBtext->DefFontSize = FontLangText.Size;
    // The three versions that sort lowest, the unknown one included, are handled with the
    // converter's mixed mode.
    FGAEBtext->Mixed = FVersion == gxvUnknown || FVersion == gxv20 || FVersion == gxv21;
    switch (GraphicInText) {
      case gitSimple:
        FGAEBtext->ImageInText = iitSimple;
        break;
      case gitFull:
        FGAEBtext->ImageInText = iitFull;
        break;
      default:
        FGAEBtext->ImageInText = iitNone;
        break;
    }
    FGAEBtext->NameSpace = GetNameSpace(FVersion, DPKind());
    // In 2.0 pictures are not inside the text but referred to, so the converter needs the root
    // element as their parent and a prefix for their names. FRoot must therefore be set before the
    // first text of such a file.
    if (FVersion == gxv20) {
      FGAEBtext->SetGraphicRefParent(FRoot);
      FGAEBtext->PrefixImage = u"IM_"_s;
    }
    FGAEBtext->RemLeftIdent = RemLeftIdent;
    FGAEBtext->RemRightIdent = RemRightIdent;
    FGAEBtext->WriteLossLessGraphics = WriteLossLessGraphics;
    FGAEBtext->UseP_Tags = UseP_Tags;
    FGAEBtext->UseTableHeader = FVersion >= gxv31 && FVersion != gxvUnknown;
    FGAEBtext->ImageUnit = PictureUnit();
    // The folder of the file is given so that relative picture references can be found; a document
    // read from a stream without a file name has none.
    if (!FFileName.isEmpty()) FGAEBtext->FileFolder = QFileInfo(FFileName).absolutePath();
  }
  return *FGAEBtext;
}

// --- Element helpers ----------------------------------------------------------------------------------------

void TGAEBXMLDevice::ReadItemNo(TBQItem& item, XmlNode element) {
  // The full number is the number of the nearest section above, the element's RNoPart and, where
  // the item can have one, its RNoIndex. With section "01.02", part "0030" and index "A" the text
  // grows from "01.02." to "01.02.0030." to "01.02.0030.A"; without an index the dot at the end
  // stays. The section's own number must be set already, which holds because ReadBoQBody reads a
  // section before its content.
  QString no;
  for (auto* parent = dynamic_cast<TBQItem*>(item.Parent()); parent != nullptr;
       parent = dynamic_cast<TBQItem*>(parent->Parent())) {
    // Ancestors of other kinds are passed over. The root is of kind ikBQ, so its number, which is
    // the name of the BQ, does not get in front of the item numbers.
    if (parent->Kind() == ikStruct) {
      no = parent->FNo().AsString();
      break;
    }
  }
  if (!no.isEmpty() && !no.endsWith(u'.')) no += u'.';
  no += GAEBAttr(element, u"RNoPart").trimmed();
  if (!no.isEmpty() && !no.endsWith(u'.')) no += u'.';
  if (item.IsNoIndexAble()) no += GAEBAttr(element, u"RNoIndex").trimmed();
  item.FNo().SetAsString(no);
}

// NoParts holds one part per level and, behind the item's own, its index. A position on level 3
// with the parts "01", "02", "0030", "A" takes parts[2] as RNoPart and parts[3] as RNoIndex.
// RNoPart is written even when empty, RNoIndex just when that part exists.
void TGAEBXMLDevice::WriteItemNo(TBQItem& item, XmlNode element) {
  const QStringList parts = item.NoParts();
  const int level = item.Level();
  const QString ns = GetNameSpace(FVersion, DPKind());
  const QString part = level >= 1 && level - 1 < parts.size() ? parts[level - 1] : QString();
  AddAttribute(element, u"RNoPart", ns).SetText(part);
  if (level >= 0 && level < parts.size()) AddAttribute(element, u"RNoIndex", ns).SetText(parts[level]);
}

// The ID must match exactly, letter case included; callers trim it first. Null means that no item
// of that ID has been read so far, which may still change as the walk goes on.
TBQItem* TGAEBXMLDevice::FindItemByID(const QString& id) const { return FIDs.value(id, nullptr); }

// The first item of a doubled ID keeps it. FileElementOfID follows the same rule for elements, so
// both lookups agree on which of two a reference means.
void TGAEBXMLDevice::AddItemID(const QString& id, TBQItem* item) {
  if (id.isEmpty() || item == nullptr || FIDs.contains(id)) return;
  FIDs.insert(id, item);
}

// Remembers that a markup item lists a position not read yet. The pointer must stay valid until
// ResolveMarkupRequests or ResolveReadLater removes the entry.
void TGAEBXMLDevice::AddMarkupRequest(const QString& id, TBQItem* markup) {
  if (id.isEmpty() || markup == nullptr) return;
  FMarkupRequests.push_back({id, markup});
}

// Called for each item just read that has an ID. A position answers the waiting markup items that
// listed it: their line, which carried the file's ID as a placeholder, gets the position's own ID
// and number. The position must be posted with its number set before this, or the line would show
// an empty caption.
void TGAEBXMLDevice::ResolveMarkupRequests(TBQItem& item, const QString& id) {
  if (item.Kind() != ikPosition || id.isEmpty() || FMarkupRequests.empty()) return;
  // No step in the loop header, because erasing already yields the next entry; stepping as well
  // would skip one.
  for (auto it = FMarkupRequests.begin(); it != FMarkupRequests.end();) {
    if (it->ID != id) {
      ++it;
      continue;
    }
    if (TBQCalcData* data = it->Markup->GetCalcData(CalcKind())) {
      TBQQuantityLineList* lines = data->QuantityLines();
      for (int i = 0; i < lines->Count(); ++i) {
        TBQQuantityLine* line = lines->Items(i);
        if (line->FVarName().AsString().compare(id, Qt::CaseInsensitive) == 0) {
          // The line names the position by its ID from now on, as lines of positions read
          // before the markup item do; the caption shows its number.
          line->Edit();
          line->FVarName().SetAsString(QString::number(item.FID().AsLargeInt()));
          line->FCap().SetAsString(item.FNo().AsString());
          line->Post();
          // One request stands for one line. If a markup item lists the same ID twice there are
          // two requests, and the second finds the second line because the first no longer carries
          // that name.
          break;
        }
      }
    }
    // The request goes even if no line was found, so that ResolveReadLater does not treat it as a
    // position missing from the file.
    it = FMarkupRequests.erase(it);
  }
}

// A bid carries no catalogue number. For the rest, the number is left out, cut or written whole
// depending on the version.
void TGAEBXMLDevice::WriteWICNo(TBQItem& item, XmlNode element) {
  if (DPKind() == gkD84) return;
  const QString no = item.TLKNo();
  if (no.isEmpty()) return;
  // Up to 3.0 a text taken from the standard book, with a type from stSTLB to stSTLBZ, goes
  // without this number unless ForceTLKnrWrite asks for it. The parameters are created for this
  // one question and freed at the end of the block.
  if (FVersion <= gxv30 && !ForceTLKnrWrite) {
    const std::unique_ptr<TTextParams> params = item.CreateTextParams();
    const auto* stl = dynamic_cast<const TStLParams*>(params.get());
    if (stl != nullptr && stl->STLNo().FTyp >= stSTLB && stl->STLNo().FTyp <= stSTLBZ) return;
  }
  const QString ns = GetNameSpace(FVersion, DPKind());
  // Up to 3.1 the element holds 40 characters. A number of 45 is cut to 40, and the error names
  // the uncut number with its length 45, so the user sees what was lost; from 3.1a on it is
  // written whole.
  if (FVersion <= gxv31 && no.size() > GAEBCut::kWICNo) {
    AddTextElement(element, u"WICNo", GAEBCutText(no, GAEBCut::kWICNo), ns);
    Errors().AddEntry(iekItemError, &item, LangGAEB::sERROR_TLK_NR_TO_LONG_2sd(),
                      {foundation::QuotedText(no), static_cast<int>(no.size())});
    Errors().AddComment(&item, LangGAEB::sERROR_COM_IS_CUTTED());
    return;
  }
  AddTextElement(element, u"WICNo", no, ns);
}

// Looks for a percentage first and, for the BQ or a section, then for an absolute amount and a
// fixed total. Returns false when there is no readable discount, the item cannot have one or the
// record to store it in is missing; true also when IsFileDiscountTaken has refused the value,
// since an entry was there.
bool TGAEBXMLDevice::ReadDiscount(TBQItem& item, XmlNode element, bool post) {
  if (element.IsNull()) return false;
  double value = 0;
  TDiscountKind kind = dkPercent;
  if (DPKind() == gkD84 && item.IsDiscountAble()) {
    // A discount of a bid that is no number is a value the bid carries that the program cannot take.
    const QStringList names = item.IsBQorStruct() ? QStringList{u"DiscountPcnt"_s, u"DiscountAmt"_s, u"TotalLSUM"_s}
                                                  : QStringList{u"DiscountPcnt"_s};
    // This pass reports and stores nothing: each unreadable element gets its own message, even if
    // another one supplies the discount. Whatever it leaves in `value` is replaced by the reading
    // below.
    for (const QString& name : names) {
      const XmlNode node = GAEBChild(element, name);
      if (node && !ValGetNumber(node.Text(), value)) NameValueNotTaken(&item, node.Text(), LangGAEB::sVAL_DISCOUNT());
    }
  }
  QString text = GAEBChildText(element, u"DiscountPcnt");
  bool found = ValGetNumber(text, value);
  // The order decides when a file has several: DiscountPcnt "3,5" beside DiscountAmt "100" gives
  // 3.5 percent, and the amount is not looked at. Positions know the percentage alone.
  if (!found && item.IsBQorStruct()) {
    if (text = GAEBChildText(element, u"DiscountAmt"); ValGetNumber(text, value)) {
      kind = dkAbsolute;
      found = true;
    } else if (text = GAEBChildText(element, u"TotalLSUM"); ValGetNumber(text, value)) {
      kind = dkLumpSum;
      found = true;
    }
  }
  if (!found || !item.IsDiscountAble()) return false;
  // A value no bid can mean is named there; the entry is read all the same.
  if (!IsFileDiscountTaken(item, kind, value, text)) return true;
  // With bidder data switched on, the discount belongs to the bid of the current bidder and the
  // item's own calculation stays as it is.
  if (IsWriteBidderData()) {
    TBQBiddData* bid = item.GetBiddData(BidderID().Value());
    if (bid == nullptr) return false;
    bid->FDiscountKind_().SetAsInteger(kind);
    bid->FDiscount().SetAsFloat(value);
    // `post` false leaves posting to the caller, who has more fields to set on the same record.
    if (post) bid->Post();
    return true;
  }
  TBQCalcData* data = item.GetCalcData(CalcKind());
  if (data == nullptr) return false;
  data->SetDiscountKind(kind);
  data->FDiscount().SetAsFloat(value);
  if (post) item.Post();
  return true;
}

// Several comments become one notice, separated by line breaks and converted to RTF. Without any
// usable comment an existing notice is left alone.
void TGAEBXMLDevice::ReadBidComm(TBQItem& item, XmlNode element) {
  QStringList notes;
  for (XmlNode comm : GAEBChildren(element, u"BidComm")) {
    const QString text = NodePlain(comm);
    // A text of fewer than two characters is no comment worth keeping and is dropped.
    if (text.size() >= 2) notes << text;
  }
  if (notes.isEmpty()) return;
  const QString rtf = PlainToRTF(notes.join(u"\r\n"_s), true);
  // The notice goes to the bid's record when bidder data is written, and the item's own notice is
  // then not touched, even if the bidder has no record here.
  if (IsWriteBidderData()) {
    if (TBQBiddData* bid = item.GetBiddData(BidderID().Value())) bid->FNotice().SetAsString(rtf);
    return;
  }
  item.FNotice().SetAsAnsiString(rtf.toLatin1());
}

// Fills one party's address from its element. Elements that are missing or blank leave the stored
// value as it was, and a party element without child elements changes nothing at all.
void TGAEBXMLDevice::ReadAddressData(XmlNode element, TAddressKind kind) {
  if (element.IsNull() || !XMLHasElementChild(element)) return;
  TProjAddress& address = Address(kind);
  // Blanks decide just whether a value counts as present; what is stored is the text as it stands
  // in the file.
  const auto take = [](XmlNode parent, QStringView name, auto&& set) {
    const QString value = GAEBChildText(parent, name);
    if (!value.trimmed().isEmpty()) set(value);
  };
  take(element, u"AwardNo", [&](const QString& v) { address.SetVergNr(v); });
  take(element, u"DPNo", [&](const QString& v) { address.SetDVNr(v); });
  take(element, u"CntryType", [&](const QString& v) { address.SetStaat(v); });
  take(element, u"CntryName", [&](const QString& v) { address.SetStaatArt(v); });
  // The two parties name their account number differently, AcctRecNo for akAG and AcctsPayNo for
  // akAN, but both go into the same field of the address.
  if (kind == akAG) take(element, u"AcctRecNo", [&](const QString& v) { address.SetDebKreNr(v); });
  if (kind == akAN) {
    take(element, u"AcctsPayNo", [&](const QString& v) { address.SetDebKreNr(v); });
    // "Crafts" 1 ... "Other" 5; another text is no sector (the store keeps no negative sector).
    take(element, u"SectorType", [&](const QString& v) { address.SetBranche(SectorTypeFromText(v)); });
    take(element, u"BidderNo", [&](const QString& v) { address.SetBidderNo(v); });
  }
  const auto read_infos = [&](XmlNode parent) {
    // Counts stored texts, not elements, so an empty AddText leaves no gap. Each call starts at 0
    // again.
    int index = 0;
    for (XmlNode add : GAEBChildren(parent, u"AddText")) {
      const QString text = NodePlain(add);
      if (text.isEmpty()) continue;
      address.Infos().SetText(index++, text);
    }
  };
  read_infos(element);
  XmlNode adr = GAEBChild(element, u"Address");
  if (adr.IsNull()) return;
  take(adr, u"Name1", [&](const QString& v) { address.SetName1(v); });
  take(adr, u"Name2", [&](const QString& v) { address.SetName2(v); });
  take(adr, u"Name3", [&](const QString& v) { address.SetName3(v); });
  take(adr, u"Name4", [&](const QString& v) { address.SetName4(v); });
  take(adr, u"Street", [&](const QString& v) { address.SetStrasse(v); });
  take(adr, u"PCode", [&](const QString& v) { address.SetPLZ(v); });
  take(adr, u"City", [&](const QString& v) { address.SetOrt(v); });
  take(adr, u"Country", [&](const QString& v) { address.SetLand(v); });
  take(adr, u"ILN", [&](const QString& v) { address.SetILN(v); });
  take(adr, u"Contact", [&](const QString& v) { address.SetKontakt(v); });
  take(adr, u"Phone", [&](const QString& v) { address.SetTelefon(v); });
  take(adr, u"Fax", [&](const QString& v) { address.SetFax(v); });
  take(adr, u"Email", [&](const QString& v) { address.SetEMail(v); });
  take(adr, u"VATID", [&](const QString& v) { address.SetUSTID(v); });
  int bank_index = 0;
  for (XmlNode bank : GAEBChildren(adr, u"Bank")) {
    // The index moves on with every Bank element, even one that stores nothing, so name, bank code
    // and account of one bank stay in the same row.
    const int i = bank_index++;
    take(bank, u"Lbl", [&](const QString& v) { address.Banks().SetName(i, v); });
    take(bank, u"BRNo", [&](const QString& v) { address.Banks().SetBLZ(i, v); });
    take(bank, u"AcctNo", [&](const QString& v) { address.Banks().SetKonto(i, v); });
  }
  if (!GAEBChildren(adr, u"AddText").empty()) read_infos(adr);
}

// Writes the Address element of a party. `required` forces the element with Name1 and PCode even
// when they are empty; WriteFullAddress adds the optional fields and the banks. The order of the
// calls is the order of the elements in the file.
void TGAEBXMLDevice::WriteAddress(XmlNode element, TProjAddress& address, bool required) {
  const QString ns = GetNameSpace(FVersion, DPKind());
  XmlNode adr;
  // Address is created when the first value needs it, so an optional address without values leaves
  // no empty element behind.
  const auto ensure = [&]() {
    if (adr.IsNull()) adr = AddElement(element, u"Address", ns);
    return adr;
  };
  if (required) ensure();
  const bool full = WriteFullAddress;
  // Street and city are required from 3.2 on, and in every bid.
  const bool postal = (FVersion >= gxv32 && FVersion != gxvUnknown) || DPKind() == gkD84;
  // A value longer than its element allows is cut and reported (not critical).
  const auto put = [&](XmlNode parent, QStringView name, const QString& value, int max, bool written, bool forced) {
    if (!written || (value.isEmpty() && !forced)) return;
    AddTextElement(parent, name, LineCutReported(value, max, name), ns);
  };
  // The test of `put` is repeated here on purpose: ensure() would otherwise create the Address
  // element for a value that is then not written.
  const auto put_adr = [&](QStringView name, const QString& value, int max, bool written, bool forced) {
    if (!written || (value.isEmpty() && !forced)) return;
    put(ensure(), name, value, max, written, forced);
  };
  put_adr(u"Name1", address.Name1(), GAEBCut::kName, true, required);
  put_adr(u"Name2", address.Name2(), GAEBCut::kName, full, false);
  put_adr(u"Name3", address.Name3(), GAEBCut::kName, full, false);
  put_adr(u"Name4", address.Name4(), GAEBCut::kName, full, false);
  // With `postal` set, Street is written even when empty, and this also brings the Address element
  // into being for an address that is not required.
  put_adr(u"Street", address.Strasse(), GAEBCut::kStreet, full || postal, postal);
  put_adr(u"PCode", address.PLZ(), GAEBCut::kPCode, true, required);
  put_adr(u"City", address.Ort(), GAEBCut::kCity, full || postal, postal);
  put_adr(u"Country", address.Land(), GAEBCut::kCountry, full, false);
  put_adr(u"ILN", address.ILN(), GAEBCut::kILN, full, false);
  put_adr(u"Contact", address.Kontakt(), GAEBCut::kContact, full, false);
  put_adr(u"Phone", address.Telefon(), GAEBCut::kPhone, full, false);
  put_adr(u"Fax", address.Fax(), GAEBCut::kFax, full, false);
  put_adr(u"Email", address.EMail(), GAEBCut::kEmail, full, false);
  put_adr(u"VATID", address.USTID(), GAEBCut::kVATID, full, false);
  if (!full) return;
  // From 3.3 on a bank names itself "LblBank" and has all three values.
  const bool v33 = FVersion >= gxv33 && FVersion != gxvUnknown;
  // Each stored bank gets its element, with or without values; below 3.3 empty values are left
  // out, from 3.3 on they are written as empty elements.
  for (int i = 0; i < address.Banks().Count(); ++i) {
    XmlNode bank = AddElement(ensure(), u"Bank", ns);
    put(bank, v33 ? u"LblBank" : u"Lbl", address.Banks().Name(i), GAEBCut::kBankLbl, true, v33);
    put(bank, u"BRNo", address.Banks().BLZ(i), GAEBCut::kBankBRNo, true, v33);
    put(bank, u"AcctNo", address.Banks().Konto(i), GAEBCut::kBankAcctNo, true, v33);
  }
}

// Declares the cost-group systems in use, which is possible from 3.0 on and not in a bid. It has
// to run before the assignments of the items are written, since these refer to the keys made here.
void TGAEBXMLDevice::WriteCtlgs(XmlNode lv_info) {
  if (FVersion < gxv30 || FVersion == gxvUnknown || DPKind() == gkD84) return;
  TCGList* cgs = ProjCGs();
  if (cgs == nullptr) return;
  const QString ns = GetNameSpace(FVersion, DPKind());
  for (int i = 0; i < cgs->Count(); ++i) {
    TCG* cg = cgs->Items(i);
    const int64_t id = cg->FID().AsLargeInt();
    // Systems that ShouldWriteCG turns down are left out, so the file declares no catalogue that
    // the output has no use for.
    if (!ShouldWriteCG(id)) continue;
    XmlNode ctlg = AddElement(lv_info, u"Ctlg", ns);
    // The key comes from the system's ID, so it is unique in the file: ID 17 gives "idCG17".
    // AddCGMap records it for looking the system up by key later.
    const QString key = u"idCG"_s + QString::number(id);
    AddTextElement(ctlg, u"CtlgID", key, ns);
    AddCGMap(key, cg);
    // The type depends on the version, because older ones do not know the newer DIN 276 editions;
    // what a version cannot name is written as "miscellaneous".
    const GAEBCtlgType type = CtlgTypeForWriting(FVersion, cg->Typ(), cg->GetDIN276Kind(), cg->FYear().AsInteger());
    AddTextElement(ctlg, u"CtlgType", CtlgTypeText(type), ns);
    AddTextElement(ctlg, u"CtlgName", cg->FDisplayTitle().AsString(), ns);
  }
}

// --- Reading the header -----------------------------------------------------------------------------------

namespace {

// Works on the UTF-8 name without building a string, as it is asked for a great many elements; a
// namespace prefix is skipped. The list has to match the branches of ReadBoQBody that create
// items, or the item bound and the progress maximum would be wrong.
bool IsBodyElement(XmlNode element) {
  const char* name = element.NameUtf8();
  if (const char* colon = std::strchr(name, ':')) name = colon + 1;
  for (QStringView body : {u"BoQCtgy", u"Remark", u"PerfDescr", u"Item", u"SubDescr", u"MarkupItem"})
    if (gaeb::internal::NameEquals(name, body)) return true;
  return false;
}

// Elements the body walk reads one item from (the progress maximum), counted up to `bound`: the
// first element beyond it ends the count. Texts ("Description") hold none and are most of a tender's
// elements: they are not entered.
struct BodyCount {
  int64_t count = 0;
  XmlNode beyond;  // null while the count keeps to the bound
};

// Counts in document order and stops at the first element beyond the bound, which `beyond` then
// names for the message. With a bound of 3 the fourth element ends the count at 4.
void CountBodyElements(XmlNode node, int depth, int64_t bound, BodyCount& counted) {
  // Bounds the recursion, so a deeply nested file cannot exhaust the call stack; elements further
  // down are not counted.
  if (depth > TGAEBXMLDevice::kMaxDepth) return;
  for (XmlNode c = node.FirstChild(); c; c = c.NextSibling()) {
    if (c.Type() != XmlNodeType::kElement) continue;
    if (IsBodyElement(c) && ++counted.count > bound) {
      counted.beyond = c;
      return;
    }
    // An element just counted is entered as well, because an Item may hold SubDescr elements that
    // become items of their own.
    if (!GAEBNameIs(c, u"Description")) {
      CountBodyElements(c, depth + 1, bound, counted);
      if (counted.beyond) return;
    }
  }
}

// The count for the progress display, for a tree that has not been counted while it was loaded;
// the bound is set so high that it does not end the count in practice.
int CountBodyElements(XmlNode root) {
  BodyCount counted;
  CountBodyElements(root, 0, std::numeric_limits<int>::max(), counted);
  return static_cast<int>(counted.count);
}

// The phase the text of "DP" names (blanks around removed); gkUnknown for any other text.
TGAEBKind PhaseOfDP(const QString& dp) { return dp.size() == 2 ? GAEBKindFromText(dp) : gkUnknown; }

// Why a document with more nodes than its size allows was refused: its nesting where that is deeper
// than the reader walks, else the many elements.
QString TooManyNodesReason(const XmlParseResult& result) {
  const QString element = foundation::QuotedText(result.element);
  if (result.depth > TGAEBXMLDevice::kMaxDepth) return LangGAEB::sREASON_NESTED_TOO_DEEP_2ds({result.depth, element});
  return LangGAEB::sREASON_TOO_MANY_ELEMENTS_1s({element});
}

// Whether the start of a file that did not parse shows it is meant as GAEB DA XML: it begins with a
// tag (after a byte-order mark and blanks) and names the root element "GAEB" (with or without a
// prefix) or the DA XML namespace, or the file carries a DA XML extension (".X83"). Files of the
// other formats begin with "#begin" or a record number and are never taken for it.
bool LooksLikeDamagedGAEBXml(QByteArray head, const QString& file_name) {
  if (head.startsWith("\xEF\xBB\xBF")) head.remove(0, 3);
  if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) head.remove(0, 2);
  // In UTF-16 every ASCII character has a zero byte beside it; without these the tag reads like
  // ASCII, whichever byte comes first.
  head.replace('\0', QByteArray());  // UTF-16 read byte by byte
  const QByteArray text = head.trimmed();
  if (!text.startsWith('<')) return false;
  // After "GAEB" a blank, ">" or "/" must follow, so "<GAEB>" and "<g:GAEB xmlns" match while
  // "<GAEBInfo>" does not.
  static const QRegularExpression root(u"<([A-Za-z_][\\w.-]*:)?GAEB[\\s>/]"_s);
  const QString start = QString::fromLatin1(text);
  if (root.match(start).hasMatch() || start.contains(u"GAEB_DA_XML"_s, Qt::CaseInsensitive)) return true;
  // The extension counts as well, because the damage may have hit the root tag itself. It is asked
  // last, and a file not starting with "<" has already been turned down.
  static const QRegularExpression extension(u"\\.X8[0-9]$"_s, QRegularExpression::CaseInsensitiveOption);
  return extension.match(file_name).hasMatch();
}

// The refusal of a DA XML file of `size` bytes, larger than the reader reads, in whole MB.
QString XmlTooLargeText(const QString& file_name, int64_t size) {
  const int64_t size_mb = WholeMB(size);
  const int64_t limit_mb = WholeMB(TGAEBXMLDevice::kMaxFileBytes);
  // A document from a stream may have no file name; the message then goes without it instead of
  // showing an empty one.
  if (file_name.isEmpty()) return LangGAEB::sERROR_XML_TOO_LARGE_2dd({size_mb, limit_mb});
  return LangGAEB::sERROR_XML_TOO_LARGE_3sdd({file_name, size_mb, limit_mb});
}

// Line and column (1-based, the column in characters of UTF-8) of the byte `offset` of the bytes
// from `start` on, read in pieces (the file may be hundreds of MB); the stream is left at its end.
std::pair<int64_t, int64_t> XmlFaultPosition(Stream& source, int64_t start, int64_t offset) {
  constexpr qsizetype kPiece = qsizetype{1} << 20;
  source.SetPosition(start);
  // The offset is limited to the bytes there are, so a fault reported behind the end gives the
  // position of the end.
  const int64_t end = std::clamp<int64_t>(offset, 0, source.Size() - start);
  int64_t read = 0;
  int64_t line = 1;
  int64_t line_start = 0;  // of the last line, counted from `start`
  QByteArray piece(kPiece, Qt::Uninitialized);
  while (read < end) {
    const auto got = static_cast<qsizetype>(source.Read(piece.data(), std::min<int64_t>(end - read, kPiece)));
    if (got <= 0) break;
    const QByteArrayView view(piece.constData(), got);
    line += view.count('\n');
    // Where the last line starts is carried across pieces, because a line may begin in one piece
    // and the fault lie in a later one. For "<a>", a line feed, "<b>" and offset 6 the line is 2,
    // it starts at byte 4, and the two bytes before the fault give column 3.
    if (const qsizetype last = view.lastIndexOf('\n'); last >= 0) line_start = read + last + 1;
    read += got;
  }
  // The column counts the characters of the last line up to the byte.
  source.SetPosition(start + line_start);
  // Just the last line up to the fault is read again and decoded, so that a letter of two bytes in
  // UTF-8 counts as one column.
  QByteArray last(static_cast<qsizetype>(read - line_start), Qt::Uninitialized);
  last.resize(static_cast<qsizetype>(source.Read(last.data(), last.size())));
  source.SetPosition(source.Size());
  return {line, QString::fromUtf8(last).size() + 1};
}

// The award kind of "Cat": 1 to 7 for the codes, 0 for an empty text, 8 ("Unbekannt") for any other.
int AwardKindOf(const QString& text, bool special) {
  const int value = special ? AwardSpecialTypeFromText(text.trimmed()) : AwardCatFromText(text.trimmed());
  if (value >= 0) return value;
  // Each list has its own number for an unknown code, the next after its last code: 8 behind the
  // seven of Cat, 4 behind the three of SpecialType.
  return special ? 4 : 8;
}

}  // namespace

void TGAEBXMLDevice::DetectVersion(XmlNode gaeb_info) {
  // The number alone is tried first; for 3.1 to 3.3a the date then separates editions that share a
  // number. "3.3" by itself would give 3.3a, while together with the date of the earlier edition
  // it gives 3.3.
  FVersion = gxvUnknown;
  FVersionStr.clear();
  if (gaeb_info.IsNull()) return;
  QString number = GAEBChildText(gaeb_info, u"Version").trimmed();
  const qsizetype blank = number.indexOf(u' ');
  // Some files carry the date in the Version element too; "3.3 2021-05" is cut to "3.3" so that
  // the date is added once below.
  if (blank >= 0) number.truncate(blank);
  SetVersionStr(number);
  // gxvAbove is outside the range, so the text kept for it stays the plain number without a date.
  if (FVersion >= gxv31 && FVersion <= gxv33a) {
    SetVersionStr(number + u' ' + GAEBChildText(gaeb_info, u"VersDate").trimmed());
    if (FVersion == gxvUnknown) SetVersionStr(number);
  }
}

void TGAEBXMLDevice::ReadTOZ(XmlNode lv_info) {
  // Builds the mask of the item numbers from the BoQBkdn elements, whose order gives the levels.
  // Lot, BoQLevel, Item and Index in this order give section levels 1 and 2, the position part and
  // the index. Entries of another type are passed over.
  TOZ oz;
  int level = 0;
  for (XmlNode bkdn : GAEBChildren(lv_info, u"BoQBkdn")) {
    const QString type = GAEBChildText(bkdn, u"Type").trimmed();
    TBQOZinfo::TOZKind kind;
    if (type.compare(u"BoQLevel", Qt::CaseInsensitive) == 0 || type.compare(u"Lot", Qt::CaseInsensitive) == 0)
      kind = TBQOZinfo::ozkStruct;
    else if (type.compare(u"Item", Qt::CaseInsensitive) == 0)
      kind = TBQOZinfo::ozkPosition;
    else if (type.compare(u"Index", Qt::CaseInsensitive) == 0)
      kind = TBQOZinfo::ozkIndex;
    else
      continue;
    // A part without a positive length is skipped before the level counter moves, so it takes no
    // level and the next section part moves up.
    const int64_t size = ValGetTrunc(GAEBChildText(bkdn, u"Length"));
    if (size <= 0) continue;
    QString name;
    int part_level = 0;
    if (kind == TBQOZinfo::ozkStruct) {
      part_level = ++level;
      // A lot gets the program's own caption for lots; another level takes its label from
      // LblBoQBkdn or, when that is empty, from Lbl.
      if (type.compare(u"Lot", Qt::CaseInsensitive) == 0) {
        name = LangGAEB::sCAP_LOT();
      } else {
        name = GAEBChildText(bkdn, u"LblBoQBkdn").trimmed();
        if (name.isEmpty()) name = GAEBChildText(bkdn, u"Lbl").trimmed();
      }
    }
    // An index counts as letters whatever the file says; another part is numeric unless Num says
    // "No". Alignment is read for non-numeric parts alone.
    const bool alpha =
        kind == TBQOZinfo::ozkIndex || GAEBChildText(bkdn, u"Num").trimmed().compare(u"No", Qt::CaseInsensitive) == 0;
    TBQOZinfo::TOZAlign align = TBQOZinfo::oaNone;
    if (alpha) {
      const QString a = GAEBChildText(bkdn, u"Alignment").trimmed();
      if (a.compare(u"left", Qt::CaseInsensitive) == 0)
        align = TBQOZinfo::oaLeft;
      else if (a.compare(u"right", Qt::CaseInsensitive) == 0)
        align = TBQOZinfo::oaRight;
    }
    TBQOZinfo::TOZrec& rec = oz.OZ[static_cast<size_t>(oz.Ensure(kind, part_level))];
    // The size field has one byte, so a longer length is stored as 255 instead of wrapping round.
    rec.Size = static_cast<uint8_t>(std::min<int64_t>(size, 255));
    rec.IsAlpha = alpha;
    rec.Name = name;
    rec.Align = align;
  }
  SetOZ(oz);
}

// Provides the parsed tree in FParser for the bytes from the stream's current position on. A file
// meant as DA XML that is too large, damaged or too dense ends in an EGAEBFileDamaged with its own
// message; anything else that does not parse comes back as a failed result, which LoadHeader
// reports.
XmlParseResult TGAEBXMLDevice::LoadDocument(Stream& source) {
  const int64_t start = source.Position();
  const int64_t size = source.Size() - start;
  // When the kept tree fits this source there is no parsing. The result is then put together from
  // what was remembered, so that messages about the encoding appear again on the second read.
  FParser = FKept.Take(source, FParsed);
  if (FParser) {
    XmlParseResult reused;
    reused.ok = true;
    reused.decoding = FParsed.decoding;
    return reused;
  }
  FParser = std::make_unique<XmlDocument>();
  FParsed = {};
  if (size > kMaxFileBytes) {
    // Larger than any file this reader reads: a file that begins like DA XML is refused as too large
    // (and no other format is tried), anything else as no document.
    QByteArray head(kDamagedHeadBytes, Qt::Uninitialized);
    head.resize(static_cast<qsizetype>(source.Read(head.data(), head.size())));
    source.SetPosition(start);
    // The name or the start of the file decides who refuses it: one that looks like DA XML gets
    // the message about its size, any other goes to the parser with the size limit and comes back
    // as its result.
    if (LooksLikeDamagedGAEBXml(std::move(head), FFileName)) throw EGAEBFileDamaged(XmlTooLargeText(FFileName, size));
    return FParser->LoadFromStream(source, kMaxFileBytes);
  }
  if (size > kXmlStartBytes) {
    // The parser passes over text before the first tag, so only a start without any "<" (the same
    // byte in every encoding it reads) shows that no document follows; what it makes of that start
    // is the answer, and the rest of the file is never read.
    QByteArray head(kXmlStartBytes, Qt::Uninitialized);
    source.ReadBuffer(head.data(), head.size());
    // The start was read just to look at it; the full read below has to begin at the same place
    // again.
    source.SetPosition(start);
    if (!head.contains('<')) return FParser->LoadFromBytes(head);
  }
  gaeb::internal::SourceMark mark;
  QByteArray bytes = gaeb::internal::ReadForParsing(source, size, mark);
  // Taken before the buffer is handed over to the parser. If parsing fails, these bytes decide
  // between a damaged GAEB file and some other format.
  QByteArray head = bytes.left(kDamagedHeadBytes);
  XmlParseResult result = FParser->LoadFromOwnBytes(std::move(bytes));
  if (result.ok) {
    FParsed.source = mark;
    FParsed.decoding = result.decoding;
    // The items the body asks for are counted before any is built: a file of nothing but empty ones
    // would take hundreds of times its size. A bid builds none, only the index of its entries.
    if (const XmlNode root = FParser->DocumentElement(); GAEBNameIs(root, u"GAEB")) {
      // The phase is read straight from the tree, since LoadHeader sets DPKind later. It chooses
      // the bound: bids are measured by their index entries, tenders by the items to be built.
      const bool bid = PhaseOfDP(GAEBChildText(GAEBChild(root, u"Award"), u"DP").trimmed()) == gkD84;
      const int64_t bound = bid ? MaxBidEntries(size, kFileBytesPerBidEntry, kMaxFileBytes) : MaxBQItems(size);
      BodyCount counted;
      CountBodyElements(root, 0, bound, counted);
      if (counted.beyond) {
        // The line number needs the node's offset and the reason its name, so both are worked out
        // while the tree is alive; it is released just before the exception.
        const int64_t line = XmlFaultPosition(source, start, FParser->SourceOffset(counted.beyond)).first;
        const QString reason =
            LangGAEB::sREASON_TOO_MANY_ITEMS_2ds({bound, foundation::QuotedText(counted.beyond.Name())});
        FParser.reset();
        throw EGAEBFileDamaged(GAEBTooDenseText(FFileName, line, reason));
      }
      // Remembered with the tree. LoadHeader uses it as progress maximum and ReadBQ to size the ID
      // map, also when the tree is taken up again.
      FParsed.body_count = static_cast<int>(counted.count);
    }
  } else if (LooksLikeDamagedGAEBXml(std::move(head), FFileName)) {
    // The parser gave up on the number of nodes, not on a fault in the text, so the message speaks
    // of depth or density instead of damage.
    if (result.too_many_nodes) {
      throw EGAEBFileDamaged(GAEBTooDenseText(FFileName, XmlFaultPosition(source, start, result.offset).first,
                                              TooManyNodesReason(result)));
    }
    // Cut short or broken: say where instead of calling it no GAEB file.
    const auto [line, column] = XmlFaultPosition(source, start, result.offset);
    // A file that ends too early is reported as incomplete with its last line, which points to a
    // broken transfer; other faults get line and column.
    if (result.ends_early) throw EGAEBFileDamaged(GAEBIncompleteText(FFileName, line, result.reason));
    throw EGAEBFileDamaged(FFileName.isEmpty()
                               ? LangGAEB::sERROR_XML_DAMAGED_3dds({line, column, result.reason})
                               : LangGAEB::sERROR_XML_DAMAGED_4sdds({FFileName, line, column, result.reason}));
  }
  return result;
}

// Reads all parts of the document except the body. False means that the source did not parse or
// the root is not "GAEB"; a document without a BQ still gives true, so callers that need one have
// to check FLV and FLVInfo. The version comes first because element names and flag texts depend on
// it.
bool TGAEBXMLDevice::LoadHeader() {
  // Clear() below forgets the kept document; LoadDocument may still take it up.
  gaeb::internal::KeptXmlDocument kept = std::move(FKept);
  // The phase of an earlier document is dropped at once, so ReadHeader returns gkUnknown when this
  // load fails.
  SetDPKind(gkUnknown);
  Clear();
  FKept = std::move(kept);
  Header().Clear();
  ClearErrors();
  SetEDFont(FontLangText);
  DoMessage(LangGAEB::sMSG_READING_FILE());
  Progress = 0;
  MaxProgress = 100;
  DoProgress(paOpen);

  XmlParseResult result;
  // A stream that is set wins over the file name. The file is open during loading alone.
  if (Stream* stream = GetStream()) {
    result = LoadDocument(*stream);
  } else {
    FileStream file(FFileName, FileMode::kOpenRead);
    result = LoadDocument(file);
  }
  if (!result.ok) {
    Errors().AddCriticalError(LangGAEB::sERROR_XML_NOT_READABLE_1s(), {result.reason});
    DoMessage(QString());
    return false;
  }
  DoMessage(QString());
  // Read all the same, but the user learns that characters may be wrong or replaced.
  if (!result.decoding.unknown_encoding.isEmpty()) {
    // Just one of the two messages appears: with an unknown encoding, the count of replaced
    // characters would add nothing.
    Errors().AddError(LangGAEB::sERROR_XML_UNKNOWN_ENCODING_1s(),
                      {foundation::QuotedText(result.decoding.unknown_encoding)});
  } else if (result.decoding.replaced > 0) {
    Errors().AddError(LangGAEB::sERROR_XML_CHARS_REPLACED_3dsd(),
                      {result.decoding.replaced, result.decoding.encoding, result.decoding.first_line});
  }

  XmlNode root = FParser->DocumentElement();
  if (!GAEBNameIs(root, u"GAEB")) return false;
  FRoot = root;
  // A value below zero means not counted yet.
  if (FParsed.body_count < 0) FParsed.body_count = CountBodyElements(root);
  MaxProgress = FParsed.body_count;
  Progress = 0;
  DoProgress(paOpen);

  FGAEBInfoNode = GAEBChild(FRoot, u"GAEBInfo");
  DetectVersion(FGAEBInfoNode);
  InitGAEBInfo();
  if (FGAEBInfoNode) {
    TDateTime vers;
    // "2021-05" is stored as month "05" and year "2021"; a date that does not read leaves both at
    // what InitGAEBInfo set.
    if (TryGAEBStrToDate(GAEBChildText(FGAEBInfoNode, u"VersDate").trimmed(), gdkYearMonth, vers)) {
      const DateParts d = DecodeDate(vers);
      GAEBInfo().SetVersMonth(QStringLiteral("%1").arg(d.month, 2, 10, QChar(u'0')));
      GAEBInfo().SetVersYear(QString::number(d.year));
    }
    GAEBInfo().SetCertificated(
        GAEBChildText(FGAEBInfoNode, u"Certific").trimmed().compare(u"Available", Qt::CaseInsensitive) == 0);
    GAEBInfo().SetProgSystem(GAEBChildText(FGAEBInfoNode, u"ProgSystem"));
    GAEBInfo().SetProgName(GAEBChildText(FGAEBInfoNode, u"ProgName"));
    TDateTime stamp = 0;
    if (TryGAEBStrToDate(GAEBChildText(FGAEBInfoNode, u"Date").trimmed(), gdkDate, stamp)) {
      // Days are the whole part of a date value and the time of day its fraction, so the two
      // elements are joined by adding: 14:05:00 adds 845 of 1440 minutes, about 0.587. Without a
      // readable Time the stamp is midnight of that day.
      TDateTime time = 0;
      if (TryGAEBStrToDate(GAEBChildText(FGAEBInfoNode, u"Time").trimmed(), gdkTime, time))
        stamp = std::floor(stamp) + (time - std::floor(time));
      GAEBInfo().CreateStamp().SetValue(stamp);
      // ReadCostGroupRef later chooses a DIN 276 edition by this date when a file of 2.0 or 2.1
      // names none.
      LVInfo().FileDate().SetValue(stamp);
    }
    QString encoding = XMLGetEncoding(FParser.get());
    // XML without an encoding declaration counts as UTF-8.
    GAEBInfo().SetCharSet(encoding.isEmpty() ? u"UTF-8"_s : encoding);
  }

  FProjInfo = GAEBChild(FRoot, u"PrjInfo");
  if (FProjInfo) {
    const bool v20 = FVersion == gxv20;
    // Version 2.0 calls these elements Name and Lbl, as it does for the BQ; later versions have
    // names of their own for the project.
    ProjInfo().SetNo(GAEBChildText(FProjInfo, v20 ? u"Name" : u"NamePrj"));
    ProjInfo().SetCap(GAEBChildText(FProjInfo, v20 ? u"Lbl" : u"LblPrj"));
    ProjInfo().SetCur(TrimRight(GAEBChildText(FProjInfo, u"Cur")));
    ProjInfo().SetCurLbl(TrimRight(GAEBChildText(FProjInfo, u"CurLbl")));
    ProjInfo().SetBidCommPerm(ReadFlag(FProjInfo, GAEBFlags::BidCommPerm, false, FVersion));
    for (XmlNode descrip : GAEBChildren(FProjInfo, u"Descrip"))
      ProjInfo().Descrip().AddText(QString::fromLatin1(GAEBText().GetRTFText(descrip)));
    // Emptied first, since Add appends and the questions of an earlier document would stay in
    // front.
    ProjInfo().Communication().SetCount(0);
    for (XmlNode com : GAEBChildren(FProjInfo, u"Communication"))
      ProjInfo().Communication().Add(GAEBChildText(com, u"Question"), GAEBChildText(com, u"Response"), false);
  }
  // Unit-price decimals the tender prescribes (2 or 3; files before 3.1 know none). A bidder's
  // program then works with 2 up to them.
  int up_decimals = 0;
  if (FProjInfo && VersionAtLeast(gxv31)) {
    bool ok = false;
    const int digits = GAEBChildText(FProjInfo, u"UPFracDig").trimmed().toInt(&ok);
    // Other digits are ignored as if the element were missing. "2" gives the bidder a range of 2
    // to 2 places, "5" or nothing the range 2 to 3.
    if (ok && (digits == 2 || digits == 3)) {
      ProjInfo().DictatedUPDecs().SetValue(digits);
      up_decimals = digits;
    }
  }
  if (IsBidderPrg() && Project() != nullptr)
    Project()->SetLoadedDecs(TProject::dkUP, TDecs(2, static_cast<uint8_t>(up_decimals > 0 ? up_decimals : 3)));

  // The chain from here on hands over nodes that may be null, so GAEBChild has to accept a null
  // element and return null for it.
  FMain = GAEBChild(FRoot, u"Award");
  FMainInfo = GAEBChild(FMain, u"AwardInfo");
  if (FMain) {
    const QString dp = GAEBChildText(FMain, u"DP").trimmed();
    GAEBInfo().SetDA(dp);
    SetDPKind(PhaseOfDP(dp));
  }
  if (FMainInfo) {
    const QString cur = GAEBChildText(FMainInfo, u"Cur");
    // The currency of the award replaces that of the project, and its label goes with it even when
    // empty, so that name and label do not come from two places.
    if (!cur.trimmed().isEmpty()) {
      ProjInfo().SetCur(TrimRight(cur));
      ProjInfo().SetCurLbl(TrimRight(GAEBChildText(FMainInfo, u"CurLbl")));
    }
    // Set just when the element is there: an empty Cat gives 0, a missing one leaves the value
    // unset.
    if (XmlNode cat = GAEBChild(FMainInfo, u"Cat")) LVInfo().AwardKind().SetValue(AwardKindOf(cat.Text(), false));
    if (XmlNode sp = GAEBChild(FMainInfo, u"SpecialType"))
      LVInfo().AwardSpecialKind().SetValue(AwardKindOf(sp.Text(), true));
    LVInfo().SubmLocation().SetValue(GAEBChildText(FMainInfo, u"SubmLoc"));
    LVInfo().ContractNo().SetValue(GAEBChildText(FMainInfo, u"ContrNo"));
  }
  // Change orders are parsed and kept with the device; the project takes none of them.
  ReadCOInfos(FCOInfos);

  ReadAddressData(GAEBChild(FMain, u"OWN"), akAG);
  ReadAddressData(GAEBChild(FMain, u"CTR"), akAN);

  FLV = GAEBChild(FMain, u"BoQ");
  FLVInfo = GAEBChild(FLV, u"BoQInfo");
  // No BQ is no failure here; the phase and the addresses read so far are of use to a caller who
  // wants the header alone.
  if (FLV.IsNull() || FLVInfo.IsNull()) return true;
  TDateTime date;
  if (TryGAEBStrToDate(GAEBChildText(FLVInfo, u"Date").trimmed(), gdkDate, date)) LVInfo().CreateDate().SetValue(date);
  LVInfo().No().SetValue(GAEBChildText(FLVInfo, u"Name"));
  LVInfo().Cap().SetValue(GAEBChildText(FLVInfo, FVersion == gxv20 ? u"Lbl" : u"LblBoQ"));
  // Cleared because the value is set below just when the file has a readable rate; otherwise an
  // old one would remain.
  LVInfo().VAT().Clear();
  const XmlNode vat_node = GAEBChild(GAEBChild(FLVInfo, u"Totals"), u"VAT");
  const QString vat = vat_node ? vat_node.Text().trimmed() : QString();
  double vat_value = 0;
  if (!vat.isEmpty() && ValGetNumber(vat, vat_value)) LVInfo().VAT().SetValue(vat_value);
  // Keeps apart a file without VAT element (nothing) and one whose element is empty or unreadable
  // (its text), for the later check by CheckFileVAT.
  SetFileVATText(vat_node ? std::optional<QString>(vat) : std::nullopt);

  FTimeEh = GAEBChildText(FLVInfo, u"LblTime").trimmed();
  // The factor turns the times of the positions into the program's unit. It stays 1 for a unit
  // GetTimeUnitFactor does not know, and ReadPosition then takes TimeQu unchanged.
  FTimeFkt = 1;
  double factor = 1;
  if (GetTimeUnitFactor(FTimeEh, factor)) FTimeFkt = factor;
  ReadTOZ(FLVInfo);
  // Has to be done before the body: the assignments of the items look up their system in the map
  // filled here.
  ReadCatalogues();
  return true;
}

// Reads no body. The parsed tree is put aside afterwards, so a ReadBQ of the same file can go on
// without parsing it again. The result of LoadHeader is not needed, as an unreadable file shows as
// gkUnknown.
TGAEBKind TGAEBXMLDevice::ReadHeader(const QString& file_name) {
  SetFileName(file_name);
  // LoadHeader prefers a stream, so one left from an earlier call would be read instead of the
  // file.
  SetStream(nullptr);
  LoadHeader();
  KeepDocument();
  return DPKind();
}

TGAEBKind TGAEBXMLDevice::ReadHeader(Stream& stream) {
  SetStream(&stream);
  LoadHeader();
  KeepDocument();
  return DPKind();
}

void TGAEBXMLDevice::KeepDocument() {
  // Tree and source mark are taken out before ClearDocument, which would destroy the one and reset
  // the other.
  std::unique_ptr<XmlDocument> parsed = std::move(FParser);
  const gaeb::internal::ParsedXmlSource source = FParsed;
  ClearDocument();
  FKept.Keep(std::move(parsed), source);
}

// --- Reading the tender ------------------------------------------------------------------------------------

TBQItem* TGAEBXMLDevice::ReadBQ() {
  // LoadHeader stands first because the other tests look at what it has just set. A bid is not
  // read this way, and without a project there is nowhere to put the items. Nothing has been added
  // to the project when this returns null.
  if (!LoadHeader() || FGAEBInfoNode.IsNull() || FMain.IsNull() || FLV.IsNull() || FLVInfo.IsNull() ||
      DPKind() == gkUnknown || DPKind() == gkD84 || Project() == nullptr) {
    ClearDocument();
    return nullptr;
  }
  TBQItem* root = Project()->Content()->BQs()->Add();
  root->SetKind(ikBQ);
  // The readers of single items take their element from FAct, so it has to be the BQ element from
  // here on.
  FAct = FLV;
  // Room for the IDs is made once, which saves growing the map again and again during a large
  // tender.
  if (FParsed.body_count > 0) FIDs.reserve(FIDs.size() + FParsed.body_count + 1);  // one ID per body element at most
  ReadItemIDs(*root, FLV);
  root->FNo().SetAsString(GAEBChildText(FLVInfo, u"Name"));
  CheckFileVAT(nullptr);
  ReadDiscount(*root, GAEBChild(FLVInfo, u"Totals"), false);
  ReadCONo(*root, FLVInfo);
  root->SetCapFull(GAEBChildText(FLVInfo, FVersion == gxv20 ? u"Lbl" : u"LblBoQ"));

  // At most six price parts exist in the model: "9" counts as 6, and a missing or unreadable
  // number as 0. The names have to be set before the body, because ReadPosition goes by them.
  const int64_t up_count = std::clamp<int64_t>(ValGetTrunc(GAEBChildText(FLVInfo, u"NoUPComps").trimmed()), 0, 6);
  if (up_count > 0) {
    QStringList names;
    for (int64_t i = 1; i <= up_count; ++i)
      names << GAEBChildText(FLVInfo, QString(u"LblUPComp"_s + QString::number(i)));
    root->BQData()->UPNames()->SetUPNames(names);
  }
  // Set before the first item, whose number is to be laid out by this mask.
  root->BQData()->OZInfos()->SetOZMask(OZ().ToOZrecs());
  root->BQData()->Props()->InitQuantityCompatibility();
  if (EntryLVInfoInLVText) {
    // The header as an indented outline becomes the BQ's text.
    QStringList outline;
    for (XmlNode header : {FGAEBInfoNode, FProjInfo, FMain, FLVInfo})
      gaeb::internal::AppendHeaderOutline(header, 0, outline);
    if (!outline.isEmpty()) root->FText().SetAsAnsiString(PlainToRTFA(outline.join(u"\r\n"_s).toLatin1(), true));
  }
  root->Post();
  if (OnItemReaded) OnItemReaded(*this, *root);

  // Additional texts of the header become remarks in front of the body; those directly under the
  // root element follow after it as closing remarks.
  for (XmlNode holder : {FProjInfo, FMain, FMainInfo}) ReadAddTexts(*root, holder, ikPreRemark);
  IncProgress();

  // A sub-description that comes before any other item attaches to the root.
  FLastItem = root;
  FTooDeep = false;
  {
    const XmlNode body = GAEBChild(FLV, u"BoQBody");
    // Lives just for this block, so converting texts ahead has ended before ClearDocument removes
    // the nodes it works on. ReadItemTexts collects its results during the walk.
    const gaeb::internal::TextsAheadDuringWalk texts_ahead(FTextsAhead, body, GAEBText());
    // Put around the adding of all children at this level, with Done after the last of them;
    // ReadBoQBody does the same for each section.
    gaeb::internal::SortChildrenOnce sort_once(*root);
    ReadBoQBody(body, root, 0);
    sort_once.Done();
  }
  // Needs the complete ID map, so it comes after the walk, and it needs the tree, so it comes
  // before ClearDocument.
  ResolveReadLater();
  ReadAddTexts(*root, FRoot, ikSumRemark);

  if (Errors().FullCount() > 0) DoVerifyError();
  ClearDocument();
  return root;
}

// Turns each AddText into a remark of the given kind, with the outline as caption and the detail
// as long text. An AddText without either child is itself the long text.
void TGAEBXMLDevice::ReadAddTexts(TBQItem& root, XmlNode element, TItemKind kind) {
  if (element.IsNull()) return;
  for (XmlNode add : GAEBChildren(element, u"AddText")) {
    FAct = add;
    XmlNode outline = GAEBChild(add, u"OutlineAddText");
    XmlNode detail = GAEBChild(add, u"DetailAddText");
    if (outline.IsNull() && detail.IsNull()) detail = add;
    // The pictures of both texts, in their order, go to the end of the long text.
    QStringList pictures;
    std::vector<TKNrPart> complements;
    QString caption;
    if (outline) GAEBText().GetText(outline, pictures, caption, false, true, false, complements);
    caption = TrimRight(caption);
    QString text;
    std::unique_ptr<XmlDocument> cut;  // holds the text cut to the bound when it is longer
    int64_t length = 0;
    if (detail) {
      // A text beyond the bound is replaced by a shortened copy owned by `cut`, so `cut` has to
      // live until the conversion is done. `length` above 0 tells that this happened and is
      // reported at the item later.
      const XmlNode source = gaeb::internal::BoundXmlText(detail, kMaxPlainTextChars, cut, length);
      GAEBText().GetText(source, pictures, text, false, false, true, complements);
    }
    // A remark with neither words nor pictures is not created at all.
    if (caption.isEmpty() && GetTextLength(text) == 0 && pictures.isEmpty()) continue;
    TBQItem* item = root.CreateRelationItem(kind);
    item->SetCapFull(caption);
    if (!text.isEmpty()) item->FText().SetAsAnsiString(PlainToRTFA(text.toLatin1(), true));
    ReadPictureRefs(pictures, *item);
    item->Post();
    if (length > 0) Errors().AddError(item, TextTooLongText(true, length));
    if (OnItemReaded) OnItemReaded(*this, *item);
  }
}

void TGAEBXMLDevice::ReadCOInfos(std::vector<TCOInfo>& infos) {
  // Emptied before the test, so a document without AwardInfo leaves no entries of an earlier one.
  infos.clear();
  if (FMainInfo.IsNull()) return;
  for (XmlNode co : GAEBChildren(FMainInfo, u"COInfo")) {
    TCOInfo info;
    info.SetCONoStr(GAEBChildText(co, u"CONo"));
    info.COPhase = COPhaseFromText(GAEBChildText(co, u"COPhase"));
    info.COState = COStatusFromText(GAEBChildText(co, u"COStatus"));
    info.COInit = COInitFromText(GAEBChildText(co, u"COInit"));
    for (XmlNode reason : GAEBChildren(co, u"COReas")) info.COReas << NodePlain(reason);
    // The schema names the referenced BQ "RefBoQCOInfo"; "RefBoQ" carries it as text or as IDRef.
    info.RefBoQCOInfo = GAEBChildText(co, u"RefBoQCOInfo").trimmed();
    // Three places are tried in turn: RefBoQCOInfo, the text of RefBoQ, its IDRef attribute. The
    // first that is not empty counts.
    if (info.RefBoQCOInfo.isEmpty()) {
      const XmlNode ref = GAEBChild(co, u"RefBoQ");
      info.RefBoQCOInfo = ref.Text().trimmed();
      if (info.RefBoQCOInfo.isEmpty()) info.RefBoQCOInfo = GAEBAttr(ref, u"IDRef").trimmed();
    }
    TDateTime date = 0;
    // An unreadable date is not stored; the entry itself is kept without it.
    if (TryGAEBStrToDate(GAEBChildText(co, u"CODate").trimmed(), gdkDate, date)) info.CODate = TDateVal(date);
    infos.push_back(std::move(info));
  }
}

// Two independent properties are read: whether the item is the base or an alternate of a group,
// and whether it is provisional. Each leaves the price kinds alone when the file says nothing
// usable about it.
void TGAEBXMLDevice::ReadPriceKinds(TBQItem& item, XmlNode element) {
  // From phase 86 to 89 the decision on alternates and provisional items may be in the file, so
  // acceptance is looked at there alone.
  const bool late_phase = DPKind() >= gkD86 && DPKind() <= gkD89;
  if (item.IsPriceKind1Able()) {
    const bool section = item.IsBQorStruct();
    const int64_t group = ValGetTrunc(GAEBChildText(element, section ? u"ALNBGroupNo" : u"ALNGroupNo"));
    // Group numbers start at 1; 0, also the result of a missing or unreadable text, means that the
    // item belongs to no group. Numbers beyond 32 bits are ignored too.
    if (group > 0 && group <= INT32_MAX) {
      const int64_t serial = ValGetTrunc(GAEBChildText(element, section ? u"ALNBSerNo" : u"ALNSerNo"));
      TItemPriceKinds kinds = item.GetPriceKinds(TBQItem::ckContract);
      // The three kinds exclude each other or depend on each other, so the old ones go before one
      // is set.
      kinds.Exclude(ipkBase);
      kinds.Exclude(ipkAlternate);
      kinds.Exclude(ipkToggleBaseAlter);
      const QString accepted = GAEBChildText(element, u"Accepted");
      // The serial number decides the role: group 2 with serial 0 is the base of group 2, group 2
      // with serial 1 its first alternate. A missing serial counts as 0 and so gives the base.
      if (serial <= 0) {
        kinds.Include(ipkBase);
        // The toggle stands for a decision against the normal case: a base counts as chosen unless
        // rejected, an alternate as not chosen unless accepted.
        if (late_phase && GAEBEnumIs(accepted, GAEBEnumTexts::BaseRejected)) kinds.Include(ipkToggleBaseAlter);
      } else {
        item.FAlterNo().SetAsInteger(static_cast<int32_t>(std::min<int64_t>(serial, INT32_MAX)));
        kinds.Include(ipkAlternate);
        if (late_phase && GAEBEnumIs(accepted, GAEBEnumTexts::AlternateAccepted)) kinds.Include(ipkToggleBaseAlter);
      }
      item.FBaseNo().SetAsInteger(static_cast<int32_t>(group));
      item.SetPriceKinds(TBQItem::ckContract, kinds);
    }
  }
  if (item.IsPriceKind2Able()) {
    const QString provis = GAEBChildText(element, u"Provis");
    const bool with_total = GAEBEnumIs(provis, GAEBEnumTexts::ProvisWithTotal);
    const bool without_total = GAEBEnumIs(provis, GAEBEnumTexts::ProvisWithoutTotal);
    if (with_total || without_total) {
      TItemPriceKinds kinds = item.GetPriceKinds(TBQItem::ckContract);
      // All four are removed first, so with-total and without-total cannot be set side by side.
      for (TItemPriceKind k : {ipkProvisTP, ipkProvisNoTP, ipkPriceRequest, ipkToggleProvis}) kinds.Exclude(k);
      if (with_total) {
        kinds.Include(ipkProvisTP);
        // Here the defaults differ on purpose. An item with total counts as accepted, so the
        // toggle is set when ProvisAccpt denies it; one without total counts as not accepted, so
        // the toggle is set when the flag is there.
        if (late_phase && !ReadFlag(element, GAEBFlags::ProvisAccpt, true, FVersion)) kinds.Include(ipkToggleProvis);
      } else {
        kinds.Include(ipkProvisNoTP);
        if (late_phase && ReadFlag(element, GAEBFlags::ProvisAccpt, false, FVersion)) kinds.Include(ipkToggleProvis);
      }
      item.SetPriceKinds(TBQItem::ckContract, kinds);
    }
  }
}

namespace {

// The cost-group system a catalogue entry describes; an empty record for a type not in the table.
TCGFullRec CtlgRecord(XmlNode ctlg) {
  TCGFullRec rec;
  const QString type_text = GAEBChildText(ctlg, u"CtlgType");
  const QString name = GAEBChildText(ctlg, u"CtlgName");
  const GAEBCtlgType type = CtlgTypeFromText(type_text);
  if (type == kCtlgNone) return rec;
  if (CtlgTypeCGType(type) == cgtDIN276) {
    rec.Init(CtlgTypeDIN276Kind(type), 0);
    return rec;
  }
  // A "miscellaneous" catalogue may still be one the program knows, so its type text and then its
  // name are tried; when neither is recognised it stays cgtMisc.
  if (type == kCtlgMisc) {
    rec.SetFromStr(type_text);
    if (rec.CGType == cgtUnknown) rec.SetFromStr(name);
    if (rec.CGType == cgtUnknown) rec.CGType = cgtMisc;
  } else {
    rec.CGType = CtlgTypeCGType(type);
  }
  // Tested again because the text of a miscellaneous catalogue may have turned out to be DIN 276,
  // which goes without a caption of its own.
  if (rec.CGType != cgtDIN276) rec.CGCaption = name;
  return rec;
}

}  // namespace

// Connects the catalogues of the file with the project's cost-group systems in two rounds. Equal
// systems are settled for all catalogues first; just those left over may take a compatible one, so
// a loose match is not made before an exact one has been found.
void TGAEBXMLDevice::ReadCatalogues() {
  ClearCGMaps();
  FCGGroups.Clear();
  if (Project() == nullptr) return;
  std::vector<XmlNode> waiting;
  for (XmlNode ctlg : GAEBChildren(FLVInfo, u"Ctlg")) {
    const QString id = GAEBChildText(ctlg, u"CtlgID").trimmed();
    const TCGFullRec rec = CtlgRecord(ctlg);
    // Without an ID no assignment could refer to the catalogue, and an unknown type cannot be
    // matched, so both are passed over.
    if (id.isEmpty() || rec.CGType == cgtUnknown) continue;
    if (FindOrAddEqualCG(id, rec) == nullptr) waiting.push_back(ctlg);
  }
  for (XmlNode ctlg : waiting) {
    const QString id = GAEBChildText(ctlg, u"CtlgID").trimmed();
    const TCGFullRec rec = CtlgRecord(ctlg);
    // With CompleteCGs off, a catalogue without a match gets no system, and assignments to it are
    // stored without one.
    if (FindCompatibleCG(id, rec) == nullptr && CompleteCGs) AddNewCG(id, rec);
  }
}

// Adds one cost-group assignment to the item and returns whether its system is known. The entry is
// stored either way, with 0 as system when there is none; just an assignment without a code is
// dropped.
bool TGAEBXMLDevice::ReadCostGroupRef(XmlNode assign, TBQItem& item, TCGSplittType kind, const QString& group,
                                      double share) {
  QString code = GAEBChildText(assign, u"CtlgCode").trimmed();
  if (code.isEmpty()) return false;
  TCG* cg = nullptr;
  // Files of 2.0 and 2.1 name the system at each assignment, later ones refer to a declared
  // catalogue by its ID.
  if (FVersion == gxv20 || FVersion == gxv21) {
    QString name = GAEBChildText(assign, u"CtlgNam").trimmed();
    if (name.isEmpty()) name = GAEBChildText(assign, u"CtlgLbl").trimmed();
    cg = FindCGMap(name);
    if (cg == nullptr && CompleteCGs && !name.isEmpty()) {
      TCGFullRec rec;
      rec.SetFromStr(name);
      if (rec.CGType == cgtUnknown) {
        if (name.compare(u"KatKgr", Qt::CaseInsensitive) == 0) {
          // The newest edition of DIN 276 that the file's date knows; 1981 without a date.
          TDIN2761Kind kind276 = dk1981;
          const TDateTime date = LVInfo().FileDate().Value();
          if (date > 0) {
            // The editions are tried in ascending order and the last one not newer than the file
            // stays: a file of 2010 ends at dk2008, one of 1990 keeps dk1981.
            const int year = DecodeDate(date).year;
            for (TDIN2761Kind k : {dk1993, dk2006, dk2008, dk2018})
              if (DIN2761Edition(k).Year <= year) kind276 = k;
          }
          rec.Init(kind276, 0);
        } else {
          rec.CGType = cgtMisc;
        }
      }
      // The name becomes the caption of a system that is not DIN 276, and it is also the key under
      // which the next assignment finds the system again.
      if (rec.CGType != cgtDIN276) rec.CGCaption = name;
      cg = FindOrAddEqualCG(name, rec);
      if (cg == nullptr) cg = FindCompatibleCG(name, rec);
      // Completing means a system is there afterwards, as for the declared catalogues of 3.x.
      if (cg == nullptr) cg = AddNewCG(name, rec);
    }
  } else {
    cg = FindCGMap(GAEBChildText(assign, u"CtlgID").trimmed());
  }
  if (cg != nullptr && cg->Typ() == cgtDIN276 && cg->GetDIN276Kind() == 1 && cg->FYear().AsInteger() == 1981 &&
      !code.contains(u'.')) {
    // The 1981 edition numbers its groups with dots between the digits, while files may give bare
    // digits: "311" is filled up to "31100" and becomes "3.1.1.0.0". A code that already has dots
    // stays as it is.
    code = code.leftJustified(5, u'0');
    QStringList chars;
    for (QChar ch : code) chars << QString(ch);
    code = chars.join(u'.');
  }
  // A system made or completed here gets the groups named, so the tender can be written again.
  if (cg != nullptr && CompleteCGs) FCGGroups.Complete(*cg, code, Project());
  // The item is posted before an entry is attached to it.
  item.Post();
  item.CGs()->AddEntry(code, kind, TInt64(), TBQItem::ckEstimate, group.isEmpty() ? nullptr : &group, TDouble(share),
                       cg != nullptr ? cg->FID().AsLargeInt() : 0);
  return cg != nullptr;
}

// Assignments come in two forms: directly at the item, each with its own share, or below a
// QtySplit, whose share and group hold for all assignments in it.
void TGAEBXMLDevice::ReadCostGroupRefs(XmlNode element, TBQItem& item) {
  if (!item.IsCGAble()) return;
  for (XmlNode assign : GAEBChildren(element, u"CtlgAssign")) {
    // An assignment without Quantity covers the whole item, 100 percent.
    double share = 100;
    TCGSplittType kind = cgtPercent;
    if (XmlNode quantity = GAEBChild(assign, u"Quantity")) {
      double value = 0;
      if (ValGetNumber(quantity.Text(), value)) share = value;
      if (GAEBAttr(quantity, u"Type").trimmed().compare(u"Absolut", Qt::CaseInsensitive) == 0) kind = cgtQuantity;
    }
    ReadCostGroupRef(assign, item, kind, QString(), share);
  }
  for (XmlNode split : GAEBChildren(element, u"QtySplit")) {
    double share = 100;
    TCGSplittType kind = cgtPercent;
    double value = 0;
    // A quantity wins over a percentage. With Qty "12.5" the share is 12.5 units; with just
    // QtyPcnt "40" it is 40 percent; with neither it is the whole.
    if (XmlNode qty = GAEBChild(split, u"Qty"); qty && ValGetNumber(qty.Text(), value)) {
      share = value;
      kind = cgtQuantity;
    } else if (ValGetNumber(GAEBChildText(split, u"QtyPcnt"), value)) {
      share = value;
    }
    QString group;
    const QString guid = GAEBAttr(split, u"GUID").trimmed();
    // The group marks entries that belong to one split. A text that is no GUID is ignored, and the
    // entries are then stored without a group.
    if (!guid.isEmpty() && GAEBStrToGuid(guid)) group = guid;
    for (XmlNode assign : GAEBChildren(split, u"CtlgAssign")) ReadCostGroupRef(assign, item, kind, group, share);
  }
}

// Markup items have no price of their own: the rate stands in the quantity field, and the items it
// applies to follow from the markup kind or, for a listed markup, from quantity lines.
void TGAEBXMLDevice::ReadMarkupItem(TBQItem& item) {
  XmlNode e = FAct;
  ReadItemNo(item, e);
  ReadItemTexts(item, GAEBChild(e, u"Description"));
  ReadPriceKinds(item, e);
  ReadItemFlags(item, e);
  ReadCONo(item, e);
  ReadReference(item, e);
  TBQCalcData* data = item.GetCalcData(CalcKind());
  const QString rate = GAEBChildText(e, u"Markup").trimmed();
  double value = 0;
  // "5,5" is stored as 5.5; an empty or unreadable rate leaves the field as it was.
  if (data != nullptr && !rate.isEmpty() && ValGetNumber(rate, value)) data->FQuantity().SetAsFloat(value);
  const QString type = GAEBChildText(e, u"MarkupType");
  // The kind for every text that is neither of the other two, the code "IdentAsMark" and a missing
  // element included.
  TBQItem::TMarkupKind kind = TBQItem::mkMarkupMarked;
  if (GAEBEnumIs(type, GAEBEnumTexts::MarkupAll))
    kind = TBQItem::mkMarkupAll;
  else if (GAEBEnumIs(type, GAEBEnumTexts::MarkupListed))
    kind = TBQItem::mkMarkupListed;
  item.SetMarkupKind(kind);
  if (kind == TBQItem::mkMarkupListed && data != nullptr) {
    item.Post();
    for (XmlNode sub : GAEBChildren(e, u"MarkupSubQty")) {
      const QString id = GAEBAttr(GAEBChild(sub, u"RefItem"), u"IDRef").trimmed();
      if (id.isEmpty()) continue;
      TBQItem* target = FindItemByID(id);
      // A target already read that is no position is left out of the list, as a markup on it has
      // no meaning.
      if (target != nullptr && target->Kind() != ikPosition) continue;
      // The sub-quantity as the user writes numbers; a text that is no number counts 0.
      const QString qty = GAEBChildText(sub, u"SubQty").trimmed();
      const QString formula = qty.isEmpty() ? QString() : FloatToStr(Extended(ValGetFloatDef(qty)));
      QString line_id;
      if (target != nullptr) {
        line_id = QString::number(target->FID().AsLargeInt());
      } else {
        // The position comes later in the file. The line carries the file's ID until
        // ResolveMarkupRequests puts in the real one, or until ResolveReadLater deletes the line
        // because no such position was read.
        line_id = id;
        AddMarkupRequest(id, &item);
      }
      data->QuantityLines()->AddMarkupLine(line_id, formula, TDouble());
    }
  }
  ReadCostGroupRefs(e, item);
  ReadBidComm(item, e);
}

// For places where plain words are wanted: pictures and complements found on the way are given up
// with the local lists.
QString TGAEBXMLDevice::NodePlain(XmlNode element) {
  if (element.IsNull()) return {};
  QStringList pictures;
  QString text;
  std::vector<TKNrPart> complements;
  GAEBText().GetText(element, pictures, text, false, true, false, complements);
  return text;
}

bool TGAEBXMLDevice::IsItemApplicable(XmlNode element) const {
  // With this option removed items are read like others; the readers then mark them as removed.
  if (ReadRemovedItems) return true;
  if (GAEBNameIs(element, u"BoQCtgy")) {
    // In 2.0 a section uses the same element NotAppl as a position, just with another label. Later
    // versions have NotApplBoQ for sections, which the next line asks for.
    if (FVersion == gxv20 || FVersion == gxvUnknown) return !ReadFlag(element, GAEBFlags::NotApplBoQ, false, FVersion);
    return GAEBChildText(element, u"NotApplBoQ").trimmed().compare(u"Yes", Qt::CaseInsensitive) != 0;
  }
  return !ReadFlag(element, GAEBFlags::NotAppl, false, FVersion);
}

// Walks one level in document order, creates an item for each body element and descends into the
// elements that can hold more. `section` is the parent of the new items and changes at a BoQCtgy
// alone.
void TGAEBXMLDevice::ReadBoQBody(XmlNode element, TBQItem* section, int depth) {
  if (element.IsNull() || FTooDeep) return;
  if (depth > kMaxDepth) {
    // The flag ends the loops on all levels above as well, so the message appears once and the
    // tender keeps what was read up to here.
    FTooDeep = true;
    Errors().AddCriticalError(LangGAEB::sERROR_XML_TOO_DEEP_1d(), {kMaxDepth});
    return;
  }
  for (XmlNode c = element.FirstChild(); c && !FTooDeep; c = c.NextSibling()) {
    if (c.Type() != XmlNodeType::kElement) continue;
    FAct = c;
    if (GAEBNameIs(c, u"Item")) {
      // The skip comes before the descent, so sub-descriptions of a position that does not apply
      // are left out with it.
      if (!IsItemApplicable(c)) continue;
      TBQItem* item = section->Add(ikPosition);
      ReadCreated(*item, c);
      // The content of an Item is walked for its sub-descriptions, still with the section as
      // parent; they find their position through FLastItem.
      ReadBoQBody(c, section, depth + 1);
    } else if (GAEBNameIs(c, u"Remark")) {
      ReadCreated(*section->Add(ikRemark), c);
    } else if (GAEBNameIs(c, u"BoQCtgy")) {
      if (!IsItemApplicable(c)) continue;
      TBQItem* sub = section->Add(ikStruct);
      ReadCreated(*sub, c);
      gaeb::internal::SortChildrenOnce sort_once(*sub);
      ReadBoQBody(c, sub, depth + 1);
      sort_once.Done();
    } else if (GAEBNameIs(c, u"PerfDescr")) {
      ReadCreated(*section->Add(ikPerformMain), c);
    } else if (GAEBNameIs(c, u"SubDescr")) {
      // Attached to the item made last, not to the section. After a first sub-description that is
      // the sub-description itself, because ReadCreated moves FLastItem on.
      TBQItem* base = FLastItem != nullptr ? FLastItem : section;
      ReadCreated(*base->CreateRelationItem(ikSubDescr), c);
    } else if (GAEBNameIs(c, u"MarkupItem")) {
      if (!IsItemApplicable(c)) continue;
      ReadCreated(*section->Add(ikMarkup), c);
    } else if (GAEBNameIs(c, u"Itemlist") || GAEBNameIs(c, u"BoQBody")) {
      // These two are mere containers: their children belong to the same section.
      ReadBoQBody(c, section, depth + 1);
    }
  }
}

// The steps build on each other. The ID is registered before the content is read, the item is
// posted before markup items take over its number and ID, and a second post stores whatever
// changed in between.
void TGAEBXMLDevice::ReadCreated(TBQItem& item, XmlNode element) {
  FLastItem = &item;
  FAct = element;
  ReadItemIDs(item, element);
  Read(item);
  item.Post();
  const QString id = GAEBAttr(element, u"ID").trimmed();
  if (!id.isEmpty()) {
    ResolveMarkupRequests(item, id);
    item.Post();
  }
}

void TGAEBXMLDevice::ReadItemIDs(TBQItem& item, XmlNode element) {
  const QString id = GAEBAttr(element, u"ID").trimmed();
  if (!id.isEmpty()) {
    // The file's ID stays with the item as optional data beyond the read; FIDs, which finds items
    // by it, does not outlast Clear.
    auto* odid = static_cast<TBQODID*>(item.FindOptData(TBQODID::ClassType(), true, false));
    odid->ID = id;
    AddItemID(id, &item);
  }
  const QString guid = GAEBAttr(element, u"GUID").trimmed();
  if (!guid.isEmpty()) {
    // Stored in one form, upper case without braces, whatever the file uses. An invalid GUID is
    // passed over, and the item keeps the one it has.
    if (const std::optional<QUuid> uuid = GAEBStrToGuid(guid))
      item.FUUID().SetAsAnsiString(uuid->toString(QUuid::WithoutBraces).toUpper().toLatin1());
  }
}

// Called twice per item: with `begin` its data is read, without it the progress moves on and
// listeners are told. A bid takes its own path, and a document without a known phase cannot be
// read.
void TGAEBXMLDevice::ReadItem(TBQItem& item, bool begin) {
  if (DPKind() == gkUnknown) throw Exception(LangGAEB::sRAISE_NO_DP());
  if (DPKind() == gkD84)
    ReadBidItem(item, begin);
  else if (begin)
    ReadItemData(item);
  else
    IncProgress();
  // Told at the end call, when the item's data is complete.
  if (!begin && OnItemReaded) OnItemReaded(*this, item);
}

// Chooses the reader by the kind of the item. Each reads from FAct, so FAct must be the element
// the item was made for.
void TGAEBXMLDevice::ReadItemData(TBQItem& item) {
  switch (item.Kind()) {
    case ikBQ:
      ClearErrors();
      ReadBoQCtgy(item);
      break;
    case ikStruct:
      ReadBoQCtgy(item);
      break;
    case ikPosition:
      ReadPosition(item);
      break;
    case ikRemark:
      ReadRemark(item);
      break;
    case ikSubDescr:
      ReadSubDescr(item);
      break;
    case ikPerformMain:
      ReadPerfDescr(item);
      break;
    case ikMarkup:
      ReadMarkupItem(item);
      break;
    default:
      break;
  }
}

// --- Item readers ---------------------------------------------------------------------------------------------

void TGAEBXMLDevice::ReadCONo(TBQItem& item, XmlNode element) {
  // Change-order numbers start at 1. A missing, unreadable, zero or negative text and one beyond
  // 32 bits leave the item without a number.
  const int64_t no = ValGetTrunc(GAEBChildText(element, u"CONo"));
  if (no > 0 && no <= INT32_MAX) item.FAddNo().SetAsInteger(static_cast<int32_t>(no));
}

// Sets a section's own data; its content is read by ReadBoQBody afterwards and needs the number
// set here.
void TGAEBXMLDevice::ReadBoQCtgy(TBQItem& item) {
  ReadItemNo(item, FAct);
  XmlNode label = GAEBChild(FAct, u"LblTx");
  ReadPriceKinds(item, FAct);
  if (label) item.SetCapFull(TrimRight(NodePlain(label)));
  ReadDiscount(item, GAEBChild(FAct, u"Totals"), false);
  // The same distinction by version as in IsItemApplicable, and to be changed together with it.
  // During the walk a removed section gets this far just with ReadRemovedItems on.
  bool removed;
  if (FVersion == gxv20 || FVersion == gxvUnknown)
    removed = ReadFlag(FAct, GAEBFlags::NotApplBoQ, false, FVersion);
  else
    removed = GAEBChildText(FAct, u"NotApplBoQ").trimmed().compare(u"Yes", Qt::CaseInsensitive) == 0;
  if (removed && item.IsRemoveAble()) item.SetIsRemoved(CalcKind(), true);
  ReadCONo(item, FAct);
}

// Shared by positions and markup items. The flags are set here and not taken back, so the item has
// to be a new one.
void TGAEBXMLDevice::ReadItemFlags(TBQItem& item, XmlNode element) {
  if (ReadFlag(element, GAEBFlags::NotAppl, false, FVersion)) item.SetIsRemoved(CalcKind(), true);
  if (ReadFlag(element, GAEBFlags::HourIt, false, FVersion)) item.SetIsFlagSet(TBQItem::ifHourIt, true);
  if (ReadFlag(element, GAEBFlags::KeyIt, false, FVersion) && item.IsKeyItemAble()) item.SetIsKeyItem(true);
}

// "Ref" marks the item that others repeat, so it has no reference of its own. "Rep" or a filled
// RefRNo makes it a repetition of a position; just when neither applies does RefPerfNo link it to
// a performance description.
void TGAEBXMLDevice::ReadReference(TBQItem& item, XmlNode element) {
  const QString descr = GAEBChildText(element, u"RefDescr").trimmed();
  if (descr.compare(u"Ref", Qt::CaseInsensitive) == 0) return;
  const QString ref = GAEBAttr(GAEBChild(element, u"RefRNo"), u"IDRef").trimmed();
  if (descr.compare(u"Rep", Qt::CaseInsensitive) == 0 || !ref.isEmpty()) {
    SetReference(item, element, ref, false);
    return;
  }
  const QString perf = GAEBAttr(GAEBChild(element, u"RefPerfNo"), u"IDRef").trimmed();
  if (!perf.isEmpty()) SetReference(item, element, perf, true);
}

// There are three outcomes. A target already read is linked now; one that stands further on is put
// on the list for ResolveReadLater; an ID that no element of the file carries is a critical error
// and no link is made.
void TGAEBXMLDevice::SetReference(TBQItem& item, XmlNode element, const QString& id, bool perform_descr) {
  TBQItem* target = FindItemByID(id);
  if (target == nullptr && !id.isEmpty()) {
    const XmlNode named = FileElementOfID(id);
    if (named.IsNull()) {
      Errors().AddCriticalError(&item,
                                perform_descr ? LangGAEB::sERROR_PERFORMDESCR_ID_NOT_IN_FILE_1s()
                                              : LangGAEB::sERROR_REF_POS_ID_NOT_IN_FILE_1s(),
                                {foundation::QuotedText(id)});
      return;
    }
    // The target stands further on: the reference is set once the body is read, so that either
    // order gives the same item.
    if (gaeb::internal::FollowsInDocument(named, element)) {
      // The last value notes whether the later link will be accepted. ReadItemTexts needs the
      // answer now, through ExpectsRefPosition, because the item's text is read before the link
      // exists.
      FReadLater.push_back({&item, id, perform_descr, !perform_descr && WillBeRefPosition(named, element)});
      return;
    }
  }
  // Also reached with a null target, for a repetition without an ID or a target before this item
  // that was not read; CheckRefFound then has the ID to name.
  LinkReference(item, target, id, perform_descr);
}

// The check comes after the link is set and gets the target's number, which the user knows, or the
// file's ID when there is no target.
void TGAEBXMLDevice::LinkReference(TBQItem& item, TBQItem* target, const QString& id, bool perform_descr) {
  if (perform_descr)
    item.SetRefPerformDescr(target);
  else
    item.SetRefPosition(target);
  CheckRefFound(item, target != nullptr ? target->FNo().AsString() : id, perform_descr);
}

bool TGAEBXMLDevice::WillBeRefPosition(XmlNode target, XmlNode element) const {
  // The model takes a position of the same section that repeats no other position itself.
  const auto section = [](XmlNode node) {
    // The nearest section above; a position directly under the BQ has none, and two of those count
    // as the same section.
    for (XmlNode p = node.Parent(); p; p = p.Parent())
      if (GAEBNameIs(p, u"BoQCtgy")) return p;
    return XmlNode();
  };
  if (!GAEBNameIs(target, u"Item") || !IsItemApplicable(target) || !(section(target) == section(element))) return false;
  // The same condition as in ReadReference for an item that repeats another, asked of the element
  // because its item does not exist yet.
  const bool repeats = GAEBChildText(target, u"RefDescr").trimmed().compare(u"Rep", Qt::CaseInsensitive) == 0 ||
                       !GAEBAttr(GAEBChild(target, u"RefRNo"), u"IDRef").trimmed().isEmpty();
  return !repeats;
}

bool TGAEBXMLDevice::ExpectsRefPosition(TBQItem& item) const {
  // Looking at the last entry is enough: ReadPosition reads the reference just before the texts,
  // so an entry of this item can be nowhere else.
  return !FReadLater.empty() && FReadLater.back().Item == &item && FReadLater.back().ExpectsPosition;
}

// Finds the element that carries an ID anywhere in the document; null when there is none. The
// index holds nodes and is therefore dropped with the tree.
XmlNode TGAEBXMLDevice::FileElementOfID(const QString& id) {
  if (!FFileIDs) {
    // Made when a reference first misses its target: a file in the usual order never needs it.
    FFileIDs.emplace();
    // An explicit list instead of recursion, so the nesting of the file does not use up the call
    // stack.
    std::vector<XmlNode> open{FRoot};
    while (!open.empty()) {
      const XmlNode node = open.back();
      open.pop_back();
      const QString own = GAEBAttr(node, u"ID").trimmed();
      if (!own.isEmpty() && !FFileIDs->contains(own)) FFileIDs->insert(own, node);
      // Children pushed last to first, so the first of a doubled ID is met first.
      for (XmlNode c = node.LastChild(); c; c = c.PreviousSibling())
        if (c.Type() == XmlNodeType::kElement) open.push_back(c);
    }
  }
  return FFileIDs->value(id);
}

void TGAEBXMLDevice::ResolveReadLater() {
  for (const ReadLater& later : FReadLater) {
    // The target may still be missing, for instance a position left out because it does not apply.
    // LinkReference then works with null and the file's ID.
    LinkReference(*later.Item, FindItemByID(later.ID), later.ID, later.PerformDescr);
    later.Item->Post();
  }
  FReadLater.clear();
  // Listed positions whose ID no position of the file carries: the line naming the ID goes, as for
  // an ID of an item that is no position; an ID nothing in the file carries is an error.
  for (const MarkupRequest& request : FMarkupRequests) {
    // The message is for IDs that stand nowhere in the file. Where the ID exists but belongs to
    // something that gave no position, the line is removed without one.
    if (FileElementOfID(request.ID).IsNull()) {
      Errors().AddCriticalError(request.Markup, LangGAEB::sERROR_MARKUP_POS_ID_NOT_IN_FILE_1s(),
                                {foundation::QuotedText(request.ID)});
    }
    TBQCalcData* data = request.Markup->GetCalcData(CalcKind());
    if (data == nullptr) continue;
    TBQQuantityLineList* lines = data->QuantityLines();
    for (int i = 0; i < lines->Count(); ++i) {
      TBQQuantityLine* line = lines->Items(i);
      if (line->FVarName().AsString().compare(request.ID, Qt::CaseInsensitive) == 0) {
        // One line per request, as in ResolveMarkupRequests, so an ID listed twice loses both its
        // lines through its two requests.
        line->Delete();
        break;
      }
    }
  }
  FMarkupRequests.clear();
}

// Used for positions and sub-descriptions. A missing quantity leaves the field null, which
// ReadPosition relies on for lump-sum items, while a text that is no number is stored as 0.
void TGAEBXMLDevice::ReadQuantity(TBQItem& item, XmlNode element) {
  const bool free = ReadFlag(element, GAEBFlags::QtyTBD, false, FVersion);
  if (free) item.SetIsFreeQuantity(true);
  QString qty = GAEBChildText(element, u"Qty").trimmed();
  // A free quantity often comes with the tender's predefined quantity only: the item counts with it
  // until the bidder enters his own, as the tender's and the bid's totals do.
  if (free && qty.isEmpty()) qty = GAEBChildText(element, u"PredQty").trimmed();
  if (!qty.isEmpty()) {
    if (TBQCalcData* data = item.GetCalcData(CalcKind())) data->FQuantity().SetAsFloat(ValGetFloatDef(qty));
    CheckQuantityDecs(item, qty);
  }
  item.FUPUnit().SetAsString(GAEBChildText(element, u"QU").trimmed());
}

// The order matters: the reference comes before the texts, whose reading depends on it, and the
// quantity before the prices, since the check of the total needs both.
void TGAEBXMLDevice::ReadPosition(TBQItem& item) {
  XmlNode e = FAct;
  ReadItemNo(item, e);
  ReadReference(item, e);
  ReadPriceKinds(item, e);
  ReadItemFlags(item, e);
  const bool up_split = ReadFlag(e, GAEBFlags::UPBkdn, false, FVersion);
  if (up_split) item.SetIsUPSplitt(true);
  ReadItemTexts(item, GAEBChild(e, u"Description"));
  ReadCONo(item, e);
  ReadQuantity(item, e);
  TBQCalcData* data = item.GetCalcData(CalcKind());
  if (data == nullptr) return;

  // An amount of the tender as the item takes it: exactly, and one too large is named.
  const auto amount = [&](const QString& text, const QString& name) {
    return TakeAmount(item, name, text, data->UPDecs(), AmountUse::kTender, false);
  };
  std::optional<Currency> up_value = amount(GAEBChildText(e, u"UP"), LangGAEB::sVAL_EP());
  if (up_value) data->FUP().SetAsCurrency(*up_value);
  if (item.IsLumpSumItem()) {
    // A lump sum counts once when the file gives no quantity, so that its total equals its unit
    // price.
    if (data->FQuantity().IsNull()) data->FQuantity().SetAsFloat(1);
    const QString it = GAEBChildText(e, u"IT").trimmed();
    // Many lump sums carry a total and no unit price. With IT "1500.00" and no UP the unit price
    // becomes 1500.00, and `up_value` is set so that the steps below treat it as a given price.
    if (!up_value && !it.isEmpty() && item.IsTPAble(CalcKind())) {
      if (std::optional<Currency> total = amount(it, LangGAEB::sVAL_GP())) {
        data->FUP().SetAsCurrency(*total);
        up_value = total;
      }
    }
  }

  // Price parts count when the file announces them with UPBkdn, or without that when
  // AcceptInvalidUPSplitt is on. Parts without a name in the header are not looked at.
  if (up_split || AcceptInvalidUPSplitt) {
    const QStringList names = item.BQ() != nullptr ? item.BQ()->BQData()->UPNames()->UPNames() : QStringList();
    int present = 0;
    for (int i = 1; i <= names.size() && i <= 6; ++i) {
      XmlNode comp = GAEBChild(e, QString(u"UPComp"_s + QString::number(i)));
      if (comp.IsNull()) continue;
      ++present;
      // UPComp1 goes to ukUP1, UPComp2 to the next kind and so on, which needs the kinds to follow
      // each other without a gap.
      if (std::optional<Currency> value = amount(comp.Text(), UPPartCaption(names, i - 1)))
        data->SetUPVal(static_cast<TUPKind>(ukUP1 + i - 1), *value);
    }
    // The parts were found without being announced; the item is marked now, or the stored parts
    // would belong to an item without a breakdown.
    if (AcceptInvalidUPSplitt && present > 0 && !up_split) item.SetIsUPSplitt(true);
    // A breakdown is announced but no part is given: the whole unit price goes into one part, so
    // that the parts still add up to it. With the names "Lohn", "Material", "Sonstiges" that is
    // the third; without a part for miscellaneous costs it is the first.
    if (up_split && present == 0 && up_value && !names.isEmpty()) {
      int target = 0;
      for (int i = 0; i < names.size(); ++i) {
        const QString n = names[i].trimmed();
        if (n.compare(u"Sonstige", Qt::CaseInsensitive) == 0 || n.compare(u"Sonstiges", Qt::CaseInsensitive) == 0) {
          target = i;
          break;
        }
      }
      data->SetUPVal(static_cast<TUPKind>(ukUP1 + target), *up_value);
    }
  }
  for (auto [name, kind] : {std::pair{u"UPFrom", ukMin}, std::pair{u"UPTo", ukMax}}) {
    if (std::optional<Currency> value = amount(GAEBChildText(e, name), LangGAEB::sVAL_EP()))
      data->SetUPVal(kind, *value);
  }
  // The average price is a substitute and is used just when neither UP nor a lump-sum total has
  // given a price.
  if (!up_value) {
    if (std::optional<Currency> value = amount(GAEBChildText(e, u"UPAvg"), LangGAEB::sVAL_EP()))
      data->FUP().SetAsCurrency(*value);
  }
  // After all prices and the quantity, as the total depends on the final values of both.
  CheckTotalInRange(item, nullptr, data);
  const QString time = GAEBChildText(e, u"TimeQu").trimmed();
  double minutes = 0;
  // The time is in the unit named in the header; FTimeFkt from LoadHeader converts it. An
  // unreadable time leaves the field unset.
  if (!time.isEmpty() && ValGetNumber(time, minutes)) item.FUnitTime().SetAsFloat(minutes * FTimeFkt);
  if (ReadFlag(e, GAEBFlags::MarkupIt, false, FVersion)) item.SetIsFlagSet(TBQItem::ifMarkuped, true);
  ReadCostGroupRefs(e, item);
  ReadDiscount(item, e, false);
  ReadBidComm(item, e);
}

void TGAEBXMLDevice::ReadRemark(TBQItem& item) {
  ReadItemTexts(item, GAEBChild(FAct, u"Description"));
  ReadCONo(item, FAct);
}

void TGAEBXMLDevice::ReadSubDescr(TBQItem& item) {
  QString no = GAEBChildText(FAct, u"SubDNo").trimmed();
  // The second spelling is looked at just when the first gives nothing.
  if (no.isEmpty()) no = GAEBChildText(FAct, u"SubDNr").trimmed();
  if (!no.isEmpty()) item.FNo().SetAsString(u"   "_s + no);
  ReadItemTexts(item, GAEBChild(FAct, u"Description"));
  ReadQuantity(item, FAct);
}

// One item for the description and below it one text item for each Description element.
void TGAEBXMLDevice::ReadPerfDescr(TBQItem& item) {
  XmlNode e = FAct;
  item.FNo().SetAsString(GAEBChildText(e, u"PerfNo").trimmed());
  item.SetCapFull(GAEBChildText(e, u"PerfLbl"));
  ReadCONo(item, e);
  // Posted before the text items are added below it.
  item.Post();
  for (XmlNode description : GAEBChildren(e, u"Description")) {
    TBQItem* text = item.Add(ikPerformText);
    ReadItemTexts(*text, description);
    text->Post();
  }
}

namespace {

// A complement's K-number: its number in two digits at least (a K-number's number is its first two
// characters), then "B" for the bidder's gap, "A" for the tendering party's.
QString ComplementNoStr(const TKNrPart& part) {
  // Number 3 of the bidder gives "03B", number 12 of the tendering party "12A".
  return QStringLiteral("%1").arg(part.KNr, 2, 10, QChar(u'0')) + (part.Bidder ? u'B' : u'A');
}

}  // namespace

// Appends the pictures to the end of the item's long text, in the order of the references. One
// that cannot be loaded or decoded is passed over and does not stop the others. The text must be
// stored before this call.
void TGAEBXMLDevice::ReadPictureRefs(const QStringList& refs, TBQItem& item) {
  const QString folder = FFileName.isEmpty() ? QString() : QFileInfo(FFileName).absolutePath();
  for (const QString& ref : refs) {
    const std::optional<QByteArray> bytes =
        gaeb::internal::PictureRefBytes(ref, FRoot, folder, TGAEBXMLText::kDefaultMaxPictureBytes);
    if (!bytes) continue;
    const RtfGraphic picture = RtfGraphic::FromBytes(*bytes);  // broken data gives an empty one
    if (picture.Empty()) continue;
    SetEDFont(FontLangText);
    TTextAccessor& ed = GetED();
    // Read anew for each picture, because the round before has stored a longer text.
    const QByteArray text = item.FText().AsAnsiString();
    // The stored text may be RTF or plain. Loading plain text as RTF would not show it as written,
    // so the header decides.
    if (HasRTFHeaderA(text))
      ed.SetNativeText(text);
    else
      ed.SetText(QString::fromLatin1(text));
    if (ed.AppendGraphic(picture, -1, -1, QString())) item.FText().SetAsAnsiString(ed.NativeText());
    // GetED is the same editor the text converter was given, so it is left empty for the next
    // user.
    ed.Clear();
  }
}

// Reads long text, caption and complements of a Description and stores them with the item. The
// source of the text, a book number, building data or free text, decides what its complements
// become.
void TGAEBXMLDevice::ReadItemTexts(TBQItem& item, XmlNode description) {
  if (description.IsNull()) return;
  XmlNode complete = GAEBChild(description, u"CompleteText");
  XmlNode long_node = GAEBChild(complete, u"DetailTxt");
  // The short text stands below CompleteText when there is one, otherwise directly under the
  // description.
  XmlNode short_node = GAEBChild(GAEBChild(complete ? complete : description, u"OutlineText"), u"OutlTxt");
  // A text of the STLB-Bau book names it by its number; its gaps are the K-numbers of that number.
  std::unique_ptr<TStLParams> stl;
  if (const QString stl_no = TrimRight(GAEBChildText(description, u"StLNo")); !stl_no.isEmpty()) {
    stl = std::make_unique<TStLParams>();
    stl->SetAsGAEBNo(stl_no);
  }
  // A building-data text names its catalogue and identifiers; its complements are placed on them.
  std::unique_ptr<TDBDParams> dbd = stl ? nullptr : gaeb::internal::ReadSTLBBau(description);
  // At most one of the three parameter sets is filled: `dbd` is read without a book number alone,
  // and additions are collected when neither of the other two exists.
  std::optional<TStdTextParams> additions;
  QByteArray long_rtf;
  int64_t long_length = 0;                             // of a long text cut to the bound
  std::optional<gaeb::internal::ConvertedText> ahead;  // with the caption when a worker made it
  QStringList graphics;                                // picture references the conversion did not embed
  if (long_node) {
    QStringList pictures;
    std::vector<TKNrPart> complements;
    // A position that repeats another usually has no text of its own, so empty content is to be
    // ignored. The link may still be waiting for a target further on, therefore the second
    // question.
    const bool ignore_empty = item.Kind() == ikPosition && (item.RefPosition() != nullptr || ExpectsRefPosition(item));
    // Texts converted ahead are in standard-text form, which a building-data text is not.
    if (FTextsAhead != nullptr && !ignore_empty && !dbd) ahead = FTextsAhead->Take(long_node);
    // A text beyond the bound is converted again here, where it is cut first and its length is
    // known for the message.
    if (ahead && ahead->too_long) ahead.reset();
    if (ahead) {
      long_rtf = std::move(ahead->rtf);
      complements = std::move(ahead->complements);
      pictures = std::move(ahead->pictures);
    } else {
      QString long_text;
      std::unique_ptr<XmlDocument> cut;  // holds the text cut to the bound when it is longer
      const XmlNode source = gaeb::internal::BoundXmlText(long_node, kMaxPlainTextChars, cut, long_length);
      GAEBText().GetText(source, pictures, long_text, ignore_empty, !dbd, true, complements);
      long_rtf = long_text.toLatin1();
    }
    // Kept aside, because pictures are appended to the long text and that is not stored before the
    // end of the method.
    graphics << pictures;
    if (dbd) {
      gaeb::internal::PlaceDBDComplements(*dbd, complements, VersionAtLeast(gxv31), DPKind() == gkD84);
    } else if (stl) {
      for (const TKNrPart& part : complements) {
        const int index = stl->AddKNr(ComplementNoStr(part));
        // AddKNr gives a negative index when it has no place for the number; the GUID is then
        // dropped as well.
        if (index >= 0 && !part.GUID.isEmpty()) stl->SetGUIDs(index, BracedGUID(part.GUID));
      }
    } else if (!complements.empty()) {
      // Text additions: one entry per complement number, the first one of a number counts.
      additions.emplace();
      for (const TKNrPart& part : complements) {
        const QString no = QString::number(part.KNr);
        bool known = false;
        for (int i = 0; i < additions->EntryCount() && !known; ++i) known = additions->TrueEntry(i).No == no;
        if (known) continue;
        const int index = additions->AddVarNr(no, part.Bidder);
        if (!part.GUID.isEmpty()) additions->SetGUIDs(index, BracedGUID(part.GUID));
      }
      if (additions->EntryCount() == 0) additions.reset();
    }
  }
  QString caption;
  if (short_node && stl) {
    QStringList pictures;
    std::vector<TKNrPart> complements;
    GAEBText().GetText(short_node, pictures, caption, false, true, false, complements);
    for (const TKNrPart& part : complements) {
      // The gaps of the caption have a list of their own in the book's parameters, beside those of
      // the long text.
      const int index = stl->AddKNrShort(ComplementNoStr(part));
      if (index >= 0 && !part.GUID.isEmpty()) stl->SetGUIDsShort(index, BracedGUID(part.GUID));
    }
  } else if (short_node) {
    // The worker's caption is used when it made one; otherwise the caption is converted here.
    caption = ahead && ahead->caption ? std::move(*ahead->caption) : NodePlain(short_node);
  }

  if (stl) item.WriteTextParams(stl.get());
  if (dbd) item.WriteTextParams(dbd.get());
  if (additions) item.WriteTextParams(&*additions);
  if (long_node) item.FText().SetAsAnsiString(PlainToRTFA(long_rtf, true));
  // After the long text has been stored: in the other order the assignment above would wipe out
  // the pictures.
  ReadPictureRefs(graphics, item);
  if (short_node) item.SetCapFull(TrimRight(caption));
  if (long_length > 0) Errors().AddError(&item, TextTooLongText(true, long_length));
  // After SetCapFull, since the caption is measured and cut on the item itself.
  ReportTextLimits(item, long_node, short_node, ahead ? &*ahead : nullptr);
  const QString wic = GAEBChildText(description, u"WICNo").trimmed();
  if (!wic.isEmpty()) item.SetTLKNo(wic);
}

// Names what was lost: text nested deeper than kMaxTextDepth, counted separately for long and
// short text, and a caption over the limit, which is cut here. Figures the worker has already
// taken are used instead of walking the text again.
void TGAEBXMLDevice::ReportTextLimits(TBQItem& item, XmlNode long_node, XmlNode short_node,
                                      const gaeb::internal::ConvertedText* ahead) {
  const std::array<XmlNode, 2> texts{long_node, short_node};
  for (size_t i = 0; i < texts.size(); ++i) {
    // Measured by the worker that converted the text, else here.
    const int64_t dropped =
        ahead != nullptr ? ahead->too_deep[i] : gaeb::internal::XmlTextCharsBelowDepth(texts[i], kMaxTextDepth);
    if (dropped > 0) {
      Errors().AddError(&item, LangGAEB::sERROR_XML_TEXT_TOO_DEEP_2dd({int64_t{kMaxTextDepth}, dropped}));
    }
  }
  QString caption = item.CapFull();
  // CutText shortens `caption` in place and returns more than 0 when it had to; just then is the
  // caption stored again.
  if (const qsizetype length = CutText(caption, kMaxShortTextChars); length > 0) {
    item.SetCapFull(caption);
    Errors().AddError(&item, TextTooLongText(false, length));
  }
}
