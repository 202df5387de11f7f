// The write run of the DA XML device: verification, the document head (GAEBInfo, PrjInfo, Award with
// AwardInfo, the owner and the contractor, BoQ with BoQInfo), the hand-over to the body writer, and
// saving. The body is written by RUZU.Proj.BQ.Dev.GAEB.XML.body.cpp, the texts by
// RUZU.Proj.BQ.Dev.GAEB.XML.textwrite.cpp.
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.h"

#include <QFileInfo>

#include "foundation/Exceptions.h"
#include "foundation/FileText.h"
#include "foundation/Stream.h"
#include "foundation/Utils.StrFct.h"
#include "foundation/Utils.WStrFct.h"
#include "foundation/ZVBConst.h"
#include "gaeb/LangDevTexts.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.text.h"
#include "gaeb/internal/ItemParamsAhead.h"
#include "model/RUZU.DB.Project.BQ.h"

using namespace Qt::StringLiterals;

namespace {

// Program names are texts of at most 60 characters in the file.
constexpr int kProgNameLength = 60;

// Only the end is trimmed: "  Why? " becomes "  Why?". A text made of white space alone comes back
// empty, which WriteHead relies on to drop blank questions and answers.
QString TrimRightText(const QString& text) {
  qsizetype n = text.size();
  while (n > 0 && text[n - 1].isSpace()) --n;
  return text.left(n);
}

}  // namespace

// --- Class function ---------------------------------------------------------------------------------------

bool TGAEBXMLDeviceClass::SupportsStream(Stream& stream) const {
  // The test looks at no more than the first 512 bytes and puts the stream back to where it stood,
  // so that a following test or read starts at the same place.
  try {
    const int64_t start = stream.Position();
    QByteArray bytes(512, '\0');
    const int64_t read = stream.Read(bytes.data(), bytes.size());
    stream.SetPosition(start);
    if (read <= 0) return false;
    // The buffer was filled with zeros to its full size; without the cut a short file would be
    // tested with zero characters behind its text.
    bytes.truncate(static_cast<qsizetype>(read));
    // The bytes as 16-bit characters first (a UTF-16 file with its mark), then as 8-bit text.
    QString wide(static_cast<qsizetype>(read / 2), QChar());
    // Each pair is joined with the low byte first: the bytes FF FE give 0xFEFF. An odd last byte
    // is left out, since the size of `wide` is half of `read`, rounded down.
    for (qsizetype i = 0; i < wide.size(); ++i)
      wide[i] = QChar(
          static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8)));
    // A file of a single byte gives no 16-bit character, and wide[0] below would be out of range.
    if (wide.isEmpty()) return IsXMLTextA(bytes);
    // 0xFFFE is the mark of a big-endian file read with its bytes swapped. A UTF-8 mark (EF BB BF)
    // gives 0xBBEF here, so such a file goes on to the 8-bit test.
    const bool marked = wide[0] == QChar(0xFEFF) || wide[0] == QChar(0xFFFE);
    if (marked) return IsXMLText(StripBOMStr(wide));
    return IsXMLTextA(bytes);
  } catch (const Exception&) {  // an unreadable stream is just not ours
    return false;
  }
}

// --- Device answers -------------------------------------------------------------------------------------------

bool TGAEBXMLDevice::VersionAtLeast(TGAEBXMLVersion version) const {
  // An unknown version answers false to every question, wherever it stands in the enumeration. The
  // comparison needs the versions to be declared in ascending order.
  return FVersion != gxvUnknown && FVersion >= version;
}

bool TGAEBXMLDevice::GetIsRemarkBTEPossible() { return VersionAtLeast(gxv31); }

bool TGAEBXMLDevice::GetNeedsGUID() { return (FVersion == gxv33 || FVersion == gxv33a) && UseGUID; }

// Keeps the bid data of the item asked for last, so that repeated calls for one item look it up
// once; a null result is kept as well. The key is the item's address, which is why WriteDocument
// empties the pair before each run.
TBQBiddData* TGAEBXMLDevice::WriteBid(TBQItem& item) {
  if (FWriteBidder == 0) return nullptr;
  if (FBidItem != &item) {
    FBid = item.GetBiddData(FWriteBidder);
    FBidItem = &item;
  }
  return FBid;
}

TBQCalcData* TGAEBXMLDevice::WriteCalc(TBQItem& item) {
  // The counterpart of WriteBid: for one run only one of the two can answer data, depending on
  // whether FWriteBidder is 0. Callers must expect null from either.
  return FWriteBidder == 0 ? item.GetCalcData(CalcKind()) : nullptr;
}

XmlNode TGAEBXMLDevice::El(XmlNode parent, QStringView name) {
  return parent.AppendNewChild(XmlNodeType::kElement, name);
}

XmlNode TGAEBXMLDevice::El(XmlNode parent, QStringView name, const QString& text) {
  XmlNode element = parent.AppendNewChild(XmlNodeType::kElement, name);
  element.SetText(text);
  return element;
}

// 0 means no limit, and CutReported takes it that way. The project's number and caption and the
// BoQ's number are limited from version 3.1 on.
int TGAEBXMLDevice::BidNameLength(TBidName which) const {
  const bool cut = VersionAtLeast(gxv31);
  switch (which) {
    case TBidName::kProjectNo:
      return cut ? GAEBCut::kNamePrj : 0;
    case TBidName::kProjectCap:
      return cut ? GAEBCut::kLblPrj : 0;
    case TBidName::kBQNo:
      return cut ? GAEBCut::kBoQName : 0;
    // This limit holds in every version, so WriteBoQInfo may compare the caption's size with it
    // without asking for 0 first.
    case TBidName::kBQCap:
      return GAEBCut::kLblBoQ;
  }
  return 0;
}

// A value of exactly max_length characters passes unchanged. The error entry quotes the full
// value, the limit and the element, so the user can see what the shortened text in the file has
// lost.
QString TGAEBXMLDevice::CutReported(const QString& value, int max_length, QStringView element, TBQItem* item) {
  if (max_length <= 0 || value.size() <= max_length) return value;
  const QString cut = GAEBCutText(value, max_length);
  Errors().AddError(item, LangGAEB::sERROR_VALUE_TO_BIG_3sds(),
                    {foundation::QuotedText(value), max_length, element.toString()});
  return cut;
}

// The text is fixed before it is cut, so the limit applies to what is really written. The note
// goes to the fixed-text log that WriteDocument holds open around the head.
QString TGAEBXMLDevice::LineCutReported(const QString& value, int max_length, QStringView element) {
  QString line = value;
  if (foundation::FixLineText(line)) foundation::FixedTextLog::Note(line);
  return CutReported(line, max_length, element);
}

// --- The run -------------------------------------------------------------------------------------------------

void TGAEBXMLDevice::WriteItem(TBQItem& item, bool begin) {
  // Only the root does anything here: its begin step builds the whole document in memory, since
  // WriteBody walks the items itself, and its end step formats and saves it.
  if (item.Kind() != ikBQ) return;
  if (begin) {
    ClearErrors();
    MaxProgress = item.TotalCount() + 1;
    Progress = 0;
    DoProgress(paOpen);
    WrittenFiles().clear();
    WriteDocument(item);
    return;
  }
  // There is nothing to finish when the begin step ended before it created the document.
  if (!FParser) return;
  try {
    // A test run goes through the same checks and builds the same document, but neither formats
    // nor saves it; its errors are still reported below.
    if (WriteTest) {
      DoProgress(paClose);
    } else {
      MaxProgress = 100;
      Progress = 0;
      DoProgress(paOpen);
      XMLFormatDocument(FParser.get(), WriteOffset, GAEBUnindentedElements());
      // A single critical error keeps the target from being written at all, while ordinary errors
      // let the file through and are only listed afterwards.
      if (Errors().CriticalCount() == 0) SaveDocument();
      DoProgress(paClose);
    }
    ReportWriteEnd();
  } catch (...) {
    // The document is released on both ways out, so a failed save leaves nothing behind for the
    // next run.
    Clear();
    throw;
  }
  Clear();
}

void TGAEBXMLDevice::ReportWriteEnd() {
  if (Errors().FullCount() == 0) return;
  if (Errors().CriticalCount() == 0) Errors().InsertErrorComment(LangGAEB::sCOMMENT_FILE_WAS_WRITTEN(), 0);
  DoVerifyError();
}

void TGAEBXMLDevice::SaveDocument() {
  // A stream takes precedence over the file name, which is then not used.
  if (Stream* stream = GetStream()) {
    FParser->SaveToStream(*stream);
    return;
  }
  // The document goes to a temporary file beside the target that replaces it only when complete.
  FParser->SaveToFile(FFileName);
}

void TGAEBXMLDevice::WriteDocument(TBQItem& root) {
  // This must come first: the allowed number characters, the namespace and the element names below
  // all depend on FVersion. The version text is emptied because it belonged to the replaced
  // version.
  if (FVersion == gxvUnknown || FVersion == gxvAbove) {
    FVersion = gxv33a;
    FVersionStr.clear();
  }
  // Letters and "_" in numbers from version 3.0 on.
  const QString letters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_"_s;
  // The characters are switched off as well as on; otherwise letters allowed by an earlier run
  // with version 3.0 would still count as allowed when 2.0 is written.
  for (QChar ch : letters) OZchars.set(ch.unicode(), FVersion >= gxv30);

  VerifyBQ(root);
  CheckBidValues(root);

  ClearDocument();
  FWriteRoot = &root;
  // 0 stands for writing from the item's own calculation instead of a bidder's data; WriteBid and
  // WriteCalc both branch on it, so it has to be set before the head and body are written.
  FWriteBidder = IsWriteBidderData() ? BidderID().Value() : 0;
  FBidItem = nullptr;
  FBid = nullptr;
  FParser = XMLCreateDocument(true, XMLencoding.isEmpty() ? u"UTF-8"_s : XMLencoding, false);
  const QString ns = DocNameSpace();
  FRoot = AddElement(FParser->Node(), u"GAEB", ns);  // declares the namespace of every element below
  {
    // Texts the document had to change are named: those of the head without item.
    foundation::FixedTextLog fixed;
    WriteHead(root);
    ReportFixedTexts(fixed, nullptr);
  }

  // FLV was set by WriteHead, which has already put BoQInfo into it; the body therefore follows
  // the info.
  XmlNode body = El(FLV, u"BoQBody");
  // A bid's text additions need the item's set, made from its whole text: made ahead of the walk.
  if (!IsTenderPhase() && WriteBidderMode()) FParamsAhead = std::make_unique<gaeb::internal::ItemParamsAhead>(root);
  try {
    foundation::FixedTextLog fixed;  // the root's own texts; each child names its own
    WriteBody(root, body);
    ReportFixedTexts(fixed, &root);
  } catch (...) {
    // The set is made for this walk over this root only, so it is dropped on failure too.
    FParamsAhead.reset();
    throw;
  }
  FParamsAhead.reset();
  IncProgress();
}

// El appends at the end of its parent, so the order of the statements is the order of the elements
// in the file. Moving a block moves its elements, and the GAEB schema prescribes their sequence.
void TGAEBXMLDevice::WriteHead(TBQItem& root) {
  const QString ns = DocNameSpace();
  const bool v20 = FVersion == gxv20;
  const bool tender = IsTenderPhase();

  // GAEBInfo: the version, the date and time of the header's file date or of writing, this program.
  FGAEBInfoNode = El(FRoot, u"GAEBInfo");
  El(FGAEBInfoNode, u"Version", GAEBXMLVersionNumber(FVersion));
  El(FGAEBInfoNode, u"VersDate", GAEBXMLVersionDate(FVersion));
  TPHDateTime& file_date = LVInfo().FileDate();
  if (!file_date.IsNull()) {
    const TDateTime stamp = file_date.Value();
    El(FGAEBInfoNode, u"Date", GAEBDateToStr(gdkDate, stamp));
    // A time of 0:00 counts as no time given and is left out. The other branch writes the time in
    // any case, with date and time taken from one call of Now so that they cannot straddle
    // midnight.
    if (TimeOf(stamp) != 0) El(FGAEBInfoNode, u"Time", GAEBDateToStr(gdkTime, stamp));
  } else {
    const TDateTime now = Now();
    El(FGAEBInfoNode, u"Date", GAEBDateToStr(gdkDate, now));
    El(FGAEBInfoNode, u"Time", GAEBDateToStr(gdkTime, now));
  }
  // There is no suite program beside this one: both name this program.
  const TAppVerInfo app = TAppVerInfo::CreateApp();
  // The cut is made without an error entry, as this text does not come from the user's data.
  const QString prog = GAEBCutText(JoinWithBlank(app.App, app.Version), kProgNameLength);
  El(FGAEBInfoNode, u"ProgSystem", prog);
  El(FGAEBInfoNode, u"ProgName", prog);

  // PrjInfo.
  FProjInfo = El(FRoot, u"PrjInfo");
  const QString prj_no = BidNameOf(TBidName::kProjectNo, *this, root);
  // A missing number is reported but its element is still written, empty. The bidder program is
  // spared the message in phase 84.
  if (prj_no.isEmpty() && !(IsBidderPrg() && DPKind() == gkD84))
    Errors().AddError(LangGAEB::sERROR_Project_No_Number());
  if (FVersion == gxv33 && UseGUID) WriteGUIDAttrText(ProjInfo().GUID(), FProjInfo);
  // Version 2.0 has other element names here and needs no cut, since BidNameLength answers 0 for
  // both names below 3.1.
  if (v20) {
    El(FProjInfo, u"Name", prj_no);
    El(FProjInfo, u"Lbl", BidNameOf(TBidName::kProjectCap, *this, root));
  } else {
    El(FProjInfo, u"NamePrj", CutReported(prj_no, BidNameLength(TBidName::kProjectNo), u"NamePrj"));
    El(FProjInfo, u"LblPrj",
       CutReported(BidNameOf(TBidName::kProjectCap, *this, root), BidNameLength(TBidName::kProjectCap), u"LblPrj"));
  }
  // In PrjInfo the currency appears in tender phases only; AwardInfo below repeats it without
  // regard to the phase.
  if (tender) {
    if (!ProjInfo().Cur().isEmpty()) El(FProjInfo, u"Cur", ProjInfo().Cur());
    if (!ProjInfo().CurLbl().isEmpty()) El(FProjInfo, u"CurLbl", ProjInfo().CurLbl());
  }
  if (DPKind() >= gkD81 && DPKind() <= gkD83)
    WriteFlag(FProjInfo, GAEBFlags::BidCommPerm, ProjInfo().BidCommPerm(), false, FVersion, ns);
  if (tender) {
    TCommunication& com = ProjInfo().Communication();
    for (int i = 0; i < com.Count(); ++i) {
      // A pair without a question is skipped even if it has an answer; a question without an
      // answer is written alone.
      const QString question = TrimRightText(com.Question(i));
      if (question.isEmpty()) continue;
      XmlNode node = El(FProjInfo, u"Communication");
      El(node, u"Question", question);
      const QString answer = TrimRightText(com.Answer(i));
      if (!answer.isEmpty()) El(node, u"Response", answer);
    }
    // The element is written for exactly two decimals; any other setting is expressed by leaving
    // it out.
    if (VersionAtLeast(gxv31) && !ProjInfo().DictatedUPDecs().IsNull() && ProjInfo().DictatedUPDecs().Value() == 2)
      El(FProjInfo, u"UPFracDig", u"2"_s);
  }

  // Award.
  if (DPKind() == gkUnknown) throw Exception(LangGAEB::sRAISE_NO_DP());
  if (DPKind() > gkD89) throw Exception(LangGAEB::sRAISE_UNKNOWN_GAEBKIND());
  FMain = El(FRoot, u"Award");
  El(FMain, u"DP", GAEBKindText(DPKind()));
  FMainInfo = El(FMain, u"AwardInfo");
  // The phase tests compare ranges, so they depend on the order in which the kinds are declared.
  const bool call = DPKind() >= gkD81 && DPKind() <= gkD83;
  const bool contract = DPKind() == gkD86 || DPKind() == gkD87;
  // Writes the date part alone, and only if the phase allows it and the value is set. A submission
  // at 14:30 therefore needs OpenTime as well, while one at 0:00 gives OpenDate only.
  const auto put_date = [&](QStringView name, TPHDateTime& value, bool when) {
    if (when && !value.IsNull()) El(FMainInfo, name, GAEBDateToStr(gdkDate, value.Value()));
  };
  if (call) {
    const QString cat = AwardCatText(LVInfo().AwardKind().Value());
    if (!cat.isEmpty()) El(FMainInfo, u"Cat", cat);
    const QString special = AwardSpecialTypeText(LVInfo().AwardSpecialKind().Value());
    if (!special.isEmpty()) El(FMainInfo, u"SpecialType", special);
  }
  if (!ProjInfo().Cur().isEmpty()) El(FMainInfo, u"Cur", ProjInfo().Cur());
  if (!ProjInfo().CurLbl().isEmpty()) El(FMainInfo, u"CurLbl", ProjInfo().CurLbl());
  put_date(u"OpenDate", LVInfo().Submission(), call);
  if (call && !LVInfo().Submission().IsNull() && TimeOf(LVInfo().Submission().Value()) != 0)
    El(FMainInfo, u"OpenTime", GAEBDateToStr(gdkTime, LVInfo().Submission().Value()));
  put_date(u"EvalEnd", LVInfo().EvalEnd(), call);
  if (call && !LVInfo().SubmLocation().Value().isEmpty()) El(FMainInfo, u"SubmLoc", LVInfo().SubmLocation().Value());
  put_date(u"CnstStart", LVInfo().LVBegin(), call || contract);
  put_date(u"CnstEnd", LVInfo().LVEnd(), call || contract);
  if (contract && !LVInfo().ContractNo().Value().isEmpty()) El(FMainInfo, u"ContrNo", LVInfo().ContractNo().Value());
  put_date(u"ContrDate", LVInfo().ContractDate(), contract);
  if ((call || contract) && !LVInfo().AcceptType().Value().isEmpty())
    El(FMainInfo, u"AcceptType", LVInfo().AcceptType().Value());
  put_date(u"AcceptDate", LVInfo().AcceptDate(), call || contract);
  if (DPKind() == gkD88) {
    XmlNode co = El(FMainInfo, u"COInfo");
    El(co, u"CONo", u"0"_s);
  }

  // The owner in tender phases, the contractor in the bid and the contract phases.
  const bool v32 = VersionAtLeast(gxv32);
  // Empty values give no element. The element's name also serves as the name in the error entry
  // when the value is cut.
  const auto put_cut = [&](XmlNode parent, QStringView name, const QString& value, int max) {
    if (!value.isEmpty()) El(parent, name, LineCutReported(value, max, name));
  };
  // Without a first name line the whole owner is left out, including its numbers.
  if (tender && !AG().Name1().isEmpty()) {
    XmlNode own = El(FMain, u"OWN");
    WriteAddress(own, AG(), true);
    put_cut(own, u"DPNo", AG().DVNr(), v32 ? GAEBCut::kDPNo : GAEBCut::kDPNoOld);
    put_cut(own, u"AwardNo", AG().VergNr(), v32 ? GAEBCut::kAwardNo : GAEBCut::kAwardNoOld);
    put_cut(own, u"AcctRecNo", AG().DebKreNr(), GAEBCut::kAcctNo);
  }
  // The bid always names its contractor (the schema of the bid requires it), also with an empty name.
  if (contract || DPKind() == gkD84) {
    XmlNode ctr = El(FMain, u"CTR");
    WriteAddress(ctr, AN(), true);
    put_cut(ctr, u"DPNo", AN().DVNr(), v32 ? GAEBCut::kDPNo : GAEBCut::kDPNoOld);
    put_cut(ctr, u"AwardNo", AN().VergNr(), v32 ? GAEBCut::kAwardNo : GAEBCut::kAwardNoOld);
    put_cut(ctr, u"AcctsPayNo", AN().DebKreNr(), GAEBCut::kAcctNo);
    // The bidder number belongs to the contract phases; in the bid itself it is left out.
    if (DPKind() != gkD84) put_cut(ctr, u"BidderNo", AN().BidderNo(), GAEBCut::kBidderNo);
  }

  // BoQ.
  FLV = El(FMain, u"BoQ");
  WriteIDAttr(root, FLV, false);
  WriteItemGUID(root, FLV);
  FAct = FLV;
  WriteBoQInfo(root);
}

void TGAEBXMLDevice::WriteBoQInfo(TBQItem& root) {
  const QString ns = DocNameSpace();
  const bool v20 = FVersion == gxv20;
  const bool tender = IsTenderPhase();
  FLVInfo = El(FLV, u"BoQInfo");
  const QString no = BidNameOf(TBidName::kBQNo, *this, root);
  El(FLVInfo, u"Name", CutReported(no, BidNameLength(TBidName::kBQNo), u"Name", &root));
  if (no.isEmpty() && !(IsBidderPrg() && DPKind() == gkD84)) Errors().AddError(&root, LangGAEB::sERROR_LV_No_Number());
  if (tender) {
    QString cap = BidNameOf(TBidName::kBQCap, *this, root);
    const int cap_length = BidNameLength(TBidName::kBQCap);
    // The caption has its own message, which gives the two lengths instead of the text, so it does
    // not go through CutReported. The size must be read before the cut.
    if (cap.size() > cap_length) {
      Errors().AddError(&root, LangGAEB::sERROR_BQCapToLongCutted_1dd(), {static_cast<int>(cap.size()), cap_length});
      cap = GAEBCutText(cap, cap_length);
    }
    El(FLVInfo, v20 ? u"Lbl" : u"LblBoQ", cap);
    if (!LVInfo().CreateDate().IsNull()) El(FLVInfo, u"Date", GAEBDateToStr(gdkDate, LVInfo().CreateDate().Value()));
    El(FLVInfo, u"OutlCompl",
       GAEBEnumWrite(WriteLongText ? GAEBEnumTexts::OutlComplAll : GAEBEnumTexts::OutlComplOutline, FVersion));
  }
  for (const TBQOZinfo::TOZrec& part : OZ().OZ) {
    // Parts of size 0 are not used by this numbering. A level of two digits gives Type "BoQLevel",
    // Length "2" and, from 3.0 on, Num "Yes"; a part with letters gives Num "No".
    if (part.Size == 0) continue;
    XmlNode bkdn = El(FLVInfo, u"BoQBkdn");
    QString type = u"BoQLevel"_s;
    if (part.Kind == TBQOZinfo::ozkPosition) type = u"Item"_s;
    if (part.Kind == TBQOZinfo::ozkIndex) type = u"Index"_s;
    El(bkdn, u"Type", type);
    if (part.Kind == TBQOZinfo::ozkStruct && !part.Name.isEmpty()) El(bkdn, v20 ? u"Lbl" : u"LblBoQBkdn", part.Name);
    El(bkdn, u"Length", QString::number(part.Size));
    if (VersionAtLeast(gxv30)) El(bkdn, u"Num", part.IsAlpha ? u"No"_s : u"Yes"_s);
  }
  if (tender && root.Kind() == ikBQ) {
    const QStringList names = root.BQData()->UPNames()->UPNames();
    // A single name means that the unit price is not split. Three names give NoUPComps "3" and the
    // labels LblUPComp1 to LblUPComp3, counted from 1 while the list counts from 0.
    if (names.size() > 1) {
      El(FLVInfo, u"NoUPComps", QString::number(names.size()));
      for (int i = 0; i < names.size(); ++i) {
        XmlNode lbl = El(FLVInfo, QString(u"LblUPComp"_s + QString::number(i + 1)), names[i]);
        if (VersionAtLeast(gxv32)) AddAttribute(lbl, u"Type", ns).SetText(UPComponentType(names[i]));
      }
    }
    El(FLVInfo, u"LblTime", u"Minuten"_s);
  }
  WriteTotals(root, FLVInfo);
  ClearCGMaps();
  WriteCtlgs(FLVInfo);
}

// --- The item check ------------------------------------------------------------------------------------------

void TGAEBXMLDevice::CheckItem(TBQItem& item) {
  TCustomGAEBdevice::CheckItem(item);
  const TGAEBKind phase = DPKind();
  // Without a phase the rules below cannot be chosen; WriteHead raises the error for that case.
  if (phase == gkUnknown) return;
  const TItemPriceKinds kinds = item.GetPriceKinds(CalcKind());
  // Before phase 86 nothing can have been accepted or rejected yet, so either mark is a critical
  // error and prevents saving. The bid, phase 84, is exempt and meets neither this rule nor the
  // next, which starts at 86.
  if (phase < gkD86 && phase != gkD84) {
    if (kinds.Contains(ipkToggleBaseAlter) || kinds.Contains(ipkToggleProvis)) {
      Errors().AddCriticalError(&item, LangGAEB::sERROR_PRICE_ACCEPT_REJECT_NOT_POSSIBLE_1s(),
                                {GetPriceKindStr(item, kinds)});
    }
  } else if (phase >= gkD86 && (FVersion == gxv20 || FVersion == gxvUnknown) && !AdjustProvis) {
    // Each of the two kinds is accepted alone; only both together on one item are refused here,
    // and only while AdjustProvis is off.
    if (kinds.Contains(ipkProvisTP) && kinds.Contains(ipkToggleProvis)) {
      // The message is built from a set of just the two conflicting kinds, so other kinds of the
      // item do not appear in it.
      TItemPriceKinds both;
      both.Include(ipkProvisTP);
      both.Include(ipkToggleProvis);
      Errors().AddCriticalError(&item, LangGAEB::sERROR_PRICE_ACCEPT_REJECT_NOT_POSSIBLE_1s(),
                                {GetPriceKindStr(item, both)});
    }
  }
}
