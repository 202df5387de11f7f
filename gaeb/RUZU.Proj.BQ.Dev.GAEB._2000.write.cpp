// Writing a BQ as a GAEB 2000 file: the whole document is built in the parser's tree at the BQ
// root's begin step and saved at its end step, only when no critical message was found.
#include <algorithm>
#include <cmath>
#include <optional>

#include <QDir>
#include <QFileInfo>

#include "foundation/DateTime.h"
#include "foundation/FileText.h"
#include "foundation/Stream.h"
#include "foundation/Utils.FileTools.h"
#include "foundation/Utils.MathFct.h"
#include "gaeb/LangDevTexts.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._2000.h"
#include "gaeb/internal/Gaeb2000Layout.h"
#include "model/ItemText.h"
#include "model/ItemValues.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.CGRef.h"
#include "model/RUZU.DB.Project.BQ.QuantityLine.h"
#include "model/RUZU.DB.Project.BQ.UP.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.CG.h"
#include "model/RUZU.DB.Project.h"
#include "text/RTFContainer.h"
#include "text/RUZU.Lib.TextParams.DBD.h"
#include "text/RUZU.Lib.TextParams.StL.h"
#include "text/RUZU.Lib.TextParams.Std.h"
#include "text/Utils.RTF.Hlp.h"
#include "text/Utils.Text.Access.h"

using namespace gaeb::internal;

namespace {

// The result is compared as a plain number (84, 86, ranges such as 81 to 83), so the order of the
// members of TGAEBKind matters: the member with ordinal 5 gives 84. gkUnknown gives 0, which lies
// in none of the ranges tested below.
int PhaseOf(TGAEBKind kind) { return kind == gkUnknown ? 0 : 79 + static_cast<int>(kind); }

QString TrimRightText(const QString& text) {
  // Only the end is cut, blanks at the start stay. Line breaks count as space, so "Los 1 \r\n"
  // becomes "Los 1", and a text of blanks becomes empty, which callers use as their test for
  // "nothing there".
  qsizetype n = text.size();
  while (n > 0 && text[n - 1].isSpace()) --n;
  return text.left(n);
}

// The name and version this program writes into "ProgSystem" and "ProgName": there is no suite
// program beside it, so both name the program itself. The version is the program file's, in its
// four parts as the DA XML bid and the about window give it; the name is fixed, so that a file
// written twice is the same whatever the program file is called.
QString ProgramNameAndVersion() {
  FileVersion version;
  // Without a readable version the name stands alone, so "ProgSystem" and "ProgName" still get a
  // value.
  if (!GetFileVersion(QString(), version)) return QStringLiteral("Ruzodadarizadid");
  return QStringLiteral("Ruzodadarizadid ") + FileVersionToStr(version);
}

// The section of `id` appended to `parent`.
TCustomEntry* AddSection(TCustomEntry* parent, Da2 id) { return parent->AddFolder(Da2Name(id)); }
// An empty value still makes an entry, as for a missing project number. Where an empty entry must
// not appear, callers use PutIfNotEmpty or PutLineIfNotEmpty.
TCustomEntry* Put(TCustomEntry* section, Da2 id, const QString& value) { return section->AddProp(Da2Name(id), value); }
// A flag that is not set has no entry at all; callers call this just for the true case.
void PutFlag(TCustomEntry* section, Da2 id) { section->AddProp(Da2Name(id), QStringLiteral("J")); }
void PutNumber(TCustomEntry* section, const QString& name, uint8_t decs, double value) {
  section->AddProp(name, TDA2Entry::ValSetNumber(decs, value));
}
// The number of decimal places comes from the layout's row for the id, so one property is written
// with the same places wherever it occurs.
void PutNumber(TCustomEntry* section, Da2 id, double value) { PutNumber(section, Da2Name(id), Da2Of(id).decs, value); }
// The significant digits a number of the file carries (TDA2Entry::ValSetNumber).
constexpr int kSignificantDigits = 15;

// The significant digits of a whole number: without its trailing zeros.
int SignificantDigits(uint64_t n) {
  while (n != 0 && n % 10 == 0) n /= 10;
  // 12345600 arrives here as 123456 and counts 6 digits. Zero passes both loops untouched and
  // gives 0.
  int digits = 0;
  for (; n != 0; n /= 10) ++digits;
  return digits;
}

// `units` of the last of `decs` places as the file writes a number, exactly: "-12345,60".
QString ExactNumber(bool negative, uint64_t units, uint8_t decs) {
  // Whole-number arithmetic keeps each digit, where a double would lose some of a long amount.
  // 1234560 units with 2 places split at scale 100 into 12345 and 60, giving "12345,60". The scale
  // must fit 64 bits, so decs may be at most 19.
  uint64_t scale = 1;
  for (uint8_t i = 0; i < decs; ++i) scale *= 10;
  // Zero units carry no minus, so a tiny negative value that rounded away does not show as
  // "-0,00".
  QString text = negative && units != 0 ? QStringLiteral("-") : QString();
  text += QString::number(units / scale);
  // The fraction is padded on the left: a remainder of 5 with 2 places must read "05", otherwise
  // 1,05 would turn into 1,5.
  if (decs > 0) text += u',' + QString::number(units % scale).rightJustified(decs, u'0');
  return text;
}
void PutInteger(TCustomEntry* section, Da2 id, int64_t value) { Put(section, id, QString::number(value)); }
void PutIfNotEmpty(TCustomEntry* section, Da2 id, const QString& value) {
  if (!value.isEmpty()) Put(section, id, value);
}
// A value the file keeps on one line (an address line, a number of the bidder): a line break in it
// becomes a blank, noted with the other characters that became blanks (TDA2Entry::SetLineValue).
void PutLineIfNotEmpty(TCustomEntry* section, Da2 id, const QString& value) {
  // The entry is made empty first and filled afterwards, because SetLineValue belongs to TDA2Entry
  // and AddProp returns the base type.
  if (value.isEmpty()) return;
  // The parser of a GAEB 2000 document makes every entry a TDA2Entry.
  static_cast<TDA2Entry*>(section->AddProp(Da2Name(id), QString()))->SetLineValue(value);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Bid values: the bidder's bid data in bidder mode, else the calculation data of the device's kind.

ItemValues TGAEB2000Device::ValuesOf(TBQItem& item) { return ItemValues::Of(item, FWriteBidder, CalcKind()); }

// ---------------------------------------------------------------------------------------------------
// The write step

void TGAEB2000Device::WriteItem(TBQItem& item, bool begin) {
  // Calls for other items are ignored: the begin step of the root walks the item tree itself
  // through WriteChildren.
  if (item.Kind() != ikBQ) return;
  if (begin) {
    Clear();
    ClearErrors();
    // One step for each item, and one more for the root, which WriteDocument counts at its very
    // end.
    MaxProgress = item.TotalCount() + 1;
    Progress = 0;
    DoProgress(paOpen);
    // The list must hold the pictures of this run alone; WriteGraphicFiles appends to it while the
    // document is being built.
    WrittenFiles().clear();
    try {
      WriteDocument(item);
    } catch (...) {
      // No half-built document may stay for a later save.
      FParser->Clear();
      // FWriteLV pointed into the tree that was just cleared. WriteZusText tests it for null
      // before using it to place a section.
      FWriteLV = nullptr;
      throw;
    }
    return;
  }
  SaveDocument();
}

void TGAEB2000Device::SaveDocument() {
  // The clean-up sits in a destructor so that it also runs when saving throws. The inner block
  // below ends before ReportWriteEnd is called, so progress is closed and the tree is freed by the
  // time that method may throw.
  struct Cleanup {
    TGAEB2000Device* dev;
    ~Cleanup() {
      dev->DoProgress(paClose);
      dev->FParser->OnReadyEntry = nullptr;
      dev->FParser->Clear();
      dev->Clear();
    }
  };
  {
    Cleanup cleanup{this};
    // Nothing is saved in a test run, without a built tree, or when a critical message was
    // collected at any point since the begin step, be it by the checks or by PutAmount while
    // building.
    if (!WriteTest && FRoot != nullptr && Errors().CriticalCount() == 0) {
      FParser->OnStartEntry = nullptr;
      // The progress scale changes here: while building it counted items, while saving it follows
      // the parser's own progress measured against 100.
      MaxProgress = 100;
      Progress = 0;
      FParser->OnReadyEntry = [this](TCustomParser& parser, TCustomEntry*, bool&) {
        const int progress = parser.Progress();
        // The handler runs for each finished entry, but many entries share one progress value; the
        // listener is told only when the value moves.
        if (progress != Progress) {
          Progress = progress;
          DoProgress(paProgress);
        }
      };
      if (Stream* target = GetStream()) {
        // The caller's stream gets the document only once it is complete.
        MemoryStream buffer;
        FParser->SaveToStream(buffer);
        const QByteArray bytes = buffer.Bytes();
        target->WriteBuffer(bytes.constData(), bytes.size());
      } else {
        // A temporary file beside the target replaces it only when the whole text was written.
        FParser->SaveToFile(FFileName);
      }
    }
  }
  // The messages are read after the clean-up, so clearing the device there must leave Errors()
  // filled.
  ReportWriteEnd();
}

void TGAEB2000Device::ReportWriteEnd() {
  // A run without messages ends silently. With messages but no critical one, a note that the file
  // was written joins them before they are shown; with a critical one that note would be untrue
  // and is left out.
  if (Errors().FullCount() == 0) return;
  if (Errors().CriticalCount() == 0) Errors().InsertErrorComment(LangGAEB::sCOMMENT_FILE_WAS_WRITTEN(), 0);
  // A run that wrote nothing must not look like a success to a caller without a handler.
  if (!DoVerifyError() && Errors().CriticalCount() > 0) throw EReportErrors(Errors().Errors());
}

// ---------------------------------------------------------------------------------------------------
// The document

void TGAEB2000Device::WriteDocument(TBQItem& bq) {
  // The default is stored in the member, not in a local, because the write methods called later
  // test Version for gv10 and gv12 themselves.
  if (Version == gvUnknown) Version = gv11;
  // The header keeps the bidder as text; read once, not per item.
  FWriteBidder.reset();
  // ValuesOf and the description methods read this member for each item, so it must be set before
  // the first item is written. The reset above keeps the bidder of an earlier run from leaking
  // into a run without bidder data.
  if (IsWriteBidderData()) FWriteBidder = BidderID().Value();
  // Critical messages found here do not stop the building by themselves; they are counted at the
  // end step. That way messages that arise only while writing, such as amounts that are too long,
  // are reported in the same run.
  VerifyBQ(bq);
  CheckBidValues(bq);

  FParser->Clear();
  FWriteLV = nullptr;
  FRoot = FParser->AddFolder(Da2Name(Da2::kGAEB));
  // Texts the file had to change are named: those of the head without item, the BQ's with it.
  foundation::FixedTextLog head_fixed;
  const int phase = PhaseOf(DPKind());
  const bool bid = DPKind() == gkD84;

  // "GAEBInfo": version, date and time of the file date or of now, this program, the character set.
  TCustomEntry* info = AddSection(FRoot, Da2::kGAEBInfo);
  Put(info, Da2::kVersion, Da2VersionText(Version));
  Put(info, Da2::kVersMon, Da2VersionMonth());
  Put(info, Da2::kVersJahr, Da2VersionYear(Version));
  if (LVInfo().FileDate().IsNull()) {
    // The clock is read once, so that date and time belong to the same moment even when the run
    // passes midnight.
    const TDateTime now = Now();
    Put(info, Da2::kInfoDatum, DA2DateToStr(now));
    Put(info, Da2::kUhrzeit, DA2TimeToStr(now));
  } else {
    const TDateTime stamp = LVInfo().FileDate().Value();
    Put(info, Da2::kInfoDatum, DA2DateToStr(stamp));
    // A stamp whose time part is 0 is taken as a date without a time, so a file date of exactly
    // midnight gets no "Uhrzeit".
    if (TimeOf(stamp) != 0) Put(info, Da2::kUhrzeit, DA2TimeToStr(stamp));
  }
  Put(info, Da2::kProgSystem, ProgramNameAndVersion());
  Put(info, Da2::kProgName, ProgramNameAndVersion());
  // A code page that was not set (cpNone) is declared like ANSI. For cpOther no "Zeichensatz"
  // entry is written.
  switch (FParser->CodePage()) {
    case TGAEB2000Parser::cpNone:
    case TGAEB2000Parser::cpANSI:
      Put(info, Da2::kZeichensatz, Da2CharSetText(1));
      break;
    case TGAEB2000Parser::cpASCII:
      Put(info, Da2::kZeichensatz, Da2CharSetText(2));
      break;
    case TGAEB2000Parser::cpUnicode:
      Put(info, Da2::kZeichensatz, Da2CharSetText(3));
      break;
    case TGAEB2000Parser::cpOther:
      break;
  }

  // "PrjInfo".
  const bool bidder_prg_bid = IsBidderPrg() && bid;
  TCustomEntry* prj = AddSection(FRoot, Da2::kPrjInfo);
  const QString prj_no = BidNameOf(TBidName::kProjectNo, *this, bq);
  Put(prj, Da2::kPrjName, prj_no);
  // The empty entry is still written and the message is not a critical one, so it does not keep
  // the file from being saved. A bid from the bidder program is exempt from the message.
  if (prj_no.isEmpty() && !bidder_prg_bid) Errors().AddError(LangGAEB::sERROR_Project_No_Number());
  Put(prj, Da2::kPrjBez, BidNameOf(TBidName::kProjectCap, *this, bq));
  PutIfNotEmpty(prj, Da2::kPrjWae, ProjInfo().Cur());
  PutIfNotEmpty(prj, Da2::kPrjWaeBez, ProjInfo().CurLbl());
  if (!bid) {
    TCommunication& com = ProjInfo().Communication();
    for (int i = 0; i < com.Count(); ++i) {
      const QString question = TrimRightText(com.Question(i));
      // A question made of blanks is dropped together with its answer; an empty answer to a real
      // question is kept.
      if (question.isEmpty()) continue;
      prj->AddPropStruct(Da2Name(Da2::kKommunikation), {question, com.Answer(i)});
    }
  }

  // An exception from here on leaves a tree with finished header sections; the catch in WriteItem
  // clears it. The unknown kind is tested first because its phase is 0, for which no main section
  // can be chosen below.
  if (DPKind() == gkUnknown) throw Exception(LangGAEB::sRAISE_NO_DP());
  if (!GAEBClass().SupportsGAEB(DPKind())) throw Exception(LangGAEB::sRAISE_UNKNOWN_GAEBKIND());

  // The main section and its info section.
  const Da2 main_id = Da2MainSection(phase);
  // FMain and FMainInfo are members because item methods reach back to them much later:
  // WriteZusText puts texts beside the "LV", WriteAddendumInfo adds addendum sections to the info
  // section.
  FMain = AddSection(FRoot, main_id);
  Put(FMain, Da2::kDP, GAEBKindText(DPKind()));
  FMainInfo = AddSection(FMain, Da2InfoSection(main_id));
  if (main_id == Da2::kVergabe) WriteAwardInfo(phase);

  // The parties.
  if (!bid) {
    TProjAddress& ag = AG();
    TCustomEntry* sec = AddSection(FMain, Da2::kAG);
    // The address depends on a first name, but the two numbers below do not, so an "AG" section
    // can hold numbers without an address.
    if (!ag.Name1().isEmpty()) WriteAddress(sec, ag);
    PutLineIfNotEmpty(sec, Da2::kDVNr, ag.DVNr());
    PutLineIfNotEmpty(sec, Da2::kVergNr, ag.VergNr());
  }
  if (phase == 84 || phase == 86) {
    TProjAddress& an = AN();
    // Unlike the "AG" above, the whole "AN" section depends on the first name: without one, its
    // numbers are left out too.
    if (!an.Name1().isEmpty()) {
      TCustomEntry* sec = AddSection(FMain, Da2::kAN);
      WriteAddress(sec, an);
      PutLineIfNotEmpty(sec, Da2::kDVNr, an.DVNr());
      PutLineIfNotEmpty(sec, Da2::kVergNr, an.VergNr());
      PutLineIfNotEmpty(sec, Da2::kKreditorNr, an.DebKreNr());
      PutLineIfNotEmpty(sec, Da2::kBieterNr, an.BidderNo());
    }
  }

  // "LV" and "LVInfo".
  FWriteLV = AddSection(FMain, Da2::kLV);
  TCustomEntry* lv_info = AddSection(FWriteLV, Da2::kLVInfo);
  const QString bq_no = BidNameOf(TBidName::kBQNo, *this, bq);
  // Name and caption are written even when empty; the missing number is reported with the BQ as
  // its item, so that a user can be led to it.
  Put(lv_info, Da2::kLVName, bq_no);
  if (bq_no.isEmpty() && !bidder_prg_bid) Errors().AddError(&bq, LangGAEB::sERROR_LV_No_Number());
  Put(lv_info, Da2::kLVBez, BidNameOf(TBidName::kBQCap, *this, bq));
  if (!LVInfo().CreateDate().IsNull()) Put(lv_info, Da2::kLVDatum, DA2DateToStr(LVInfo().CreateDate().Value()));
  Put(lv_info, Da2::kKurzLang, WriteLongText ? QStringLiteral("1") : QStringLiteral("2"));
  for (const TBQOZinfo::TOZrec& part : OZ().OZ) {
    // A part of size 0 takes no place in the item number and gets no section. Sizes 2, 2, 4 and 0
    // therefore give three "LVGlied" sections, in the order of the number's parts.
    if (part.Size == 0) continue;
    TCustomEntry* glied = AddSection(lv_info, Da2::kLVGlied);
    QString type;
    switch (part.Kind) {
      case TBQOZinfo::ozkStruct:
        type = QStringLiteral("LVStufe");
        break;
      case TBQOZinfo::ozkPosition:
        type = QStringLiteral("Position");
        break;
      case TBQOZinfo::ozkIndex:
        type = QStringLiteral("Index");
        break;
    }
    Put(glied, Da2::kTyp, type);
    // The other two kinds are told by "Typ" alone and carry no name.
    if (part.Kind == TBQOZinfo::ozkStruct) Put(glied, Da2::kGliedBez, part.Name);
    PutInteger(glied, Da2::kLaenge, part.Size);
  }
  // The names are kept for the whole run because WritePosition writes the parts of a split unit
  // price in this order. Part i there and name i here must get the same number.
  FWriteUPNames.clear();
  if (TBQOptBQData* data = bq.BQData()) {
    const QStringList names = data->UPNames()->UPNames();
    FWriteUPNames.assign(names.begin(), names.end());
  }
  // A single name means no split, so neither count nor names are written for it. Three names give
  // the count 3 and the numbered names 1 to 3.
  if (FWriteUPNames.size() >= 2) {
    PutInteger(lv_info, Da2::kAnzEPAnteile, static_cast<int64_t>(FWriteUPNames.size()));
    for (size_t i = 0; i < FWriteUPNames.size(); ++i) {
      lv_info->AddProp(Da2NumberedName(Da2::kBezEPAnteil, static_cast<int>(i) + 1), FWriteUPNames[i]);
    }
  }
  Put(lv_info, Da2::kBezZeit, QStringLiteral("Minuten"));
  // The sums of the whole BQ belong in "LVInfo", while those of a section go into the section
  // itself. WriteSums therefore takes its target section as a parameter.
  WriteSums(bq, lv_info);

  // The changes in the head are reported before the log for the BQ's own text is opened, so that
  // the two are not mixed.
  ReportFixedTexts(head_fixed, nullptr);

  // The BQ's own text, then its items.
  foundation::FixedTextLog fixed;
  if (HasOwnText(bq)) WriteRemark(bq, FWriteLV);
  WriteChildren(bq, FWriteLV);
  ReportFixedTexts(fixed, &bq);
  // This is the extra step added to MaxProgress in WriteItem.
  IncProgress();
}

void TGAEB2000Device::WriteAwardInfo(int phase) {
  TCustomEntry* info = FMainInfo;
  TLVInfo& lv = LVInfo();
  // The phase decides which facts are written: 81 to 83 get the kind of award, the opening and the
  // end of evaluation; 86 gets the contract; both get the execution and acceptance data. Phase 88
  // gets the currency and its opening addendum section.
  const bool tender = phase >= 81 && phase <= 83;
  if (tender) {
    const int art = lv.AwardKind().Value();
    // A value outside 1 to 7 has no "Art" in the file and leaves the entry out instead of writing
    // a number a reader cannot place.
    if (art >= 1 && art <= 7) PutInteger(info, Da2::kArt, art);
    PutIfNotEmpty(info, Da2::kSonderArt, Da2RowialAwardText(lv.AwardSpecialKind().Value()));
  }
  PutIfNotEmpty(info, Da2::kWae, ProjInfo().Cur());
  PutIfNotEmpty(info, Da2::kWaeBez, ProjInfo().CurLbl());
  auto put_date = [info](Da2 id, const TPHDateTime& date) {
    if (!date.IsNull()) Put(info, id, DA2DateToStr(date.Value()));
  };
  if (tender) {
    put_date(Da2::kErDatum, lv.Submission());
    // As with the file date, a time of 0 counts as "no time given", so only the date of the
    // opening is written.
    if (!lv.Submission().IsNull() && TimeOf(lv.Submission().Value()) != 0) {
      Put(info, Da2::kErUhrzeit, DA2TimeToStr(lv.Submission().Value()));
    }
    PutIfNotEmpty(info, Da2::kAbgabeOrt, lv.SubmLocation().AsRawString());
    put_date(Da2::kZusEnde, lv.EvalEnd());
  }
  if (tender || phase == 86) {
    put_date(Da2::kAusfBeginn, lv.LVBegin());
    put_date(Da2::kAusfEnde, lv.LVEnd());
  }
  if (phase == 86) {
    PutIfNotEmpty(info, Da2::kAuftrNr, lv.ContractNo().AsRawString());
    put_date(Da2::kAuftrDatum, lv.ContractDate());
  }
  if (tender || phase == 86) {
    PutIfNotEmpty(info, Da2::kAbnahmeArt, lv.AcceptType().AsRawString());
    put_date(Da2::kAbnahmeDatum, lv.AcceptDate());
  }
  // This is the opening section with number 0. WriteAddendumInfo later adds one section for each
  // addendum number behind it, and accepts only numbers above 0, so the two cannot collide.
  if (phase == 88) PutInteger(AddSection(info, Da2::kNaInfo), Da2::kNaNachtrNr, 0);
}

void TGAEB2000Device::WriteAddress(TCustomEntry* section, TProjAddress& adr) {
  TCustomEntry* a = AddSection(section, Da2::kAdresse);
  // In the short form an address is just the first name and the postcode. The postcode stands
  // between street and town in the file's order, which is why the switch is tested twice.
  const bool full = WriteFullAddress;
  PutLineIfNotEmpty(a, Da2::kName1, adr.Name1());
  if (full) {
    PutLineIfNotEmpty(a, Da2::kName2, adr.Name2());
    PutLineIfNotEmpty(a, Da2::kName3, adr.Name3());
    PutLineIfNotEmpty(a, Da2::kName4, adr.Name4());
    PutLineIfNotEmpty(a, Da2::kStrasse, adr.Strasse());
  }
  PutLineIfNotEmpty(a, Da2::kPLZ, adr.PLZ());
  if (!full) return;
  PutLineIfNotEmpty(a, Da2::kOrt, adr.Ort());
  PutLineIfNotEmpty(a, Da2::kLandBez, adr.Land());
  PutLineIfNotEmpty(a, Da2::kILN, adr.ILN());
  PutLineIfNotEmpty(a, Da2::kAnsprPartner, adr.Kontakt());
  PutLineIfNotEmpty(a, Da2::kTelefon, adr.Telefon());
  PutLineIfNotEmpty(a, Da2::kFax, adr.Fax());
  PutLineIfNotEmpty(a, Da2::kEmail, adr.EMail());
  PutLineIfNotEmpty(a, Da2::kUStIdent, adr.USTID());
  TBanks& banks = adr.Banks();
  for (int i = 0; i < banks.Count(); ++i) {
    // Each bank gets its own section, so that the values of one account stay together when some of
    // them are empty.
    TCustomEntry* bank = AddSection(a, Da2::kBank);
    PutLineIfNotEmpty(bank, Da2::kBankBez, banks.Name(i));
    PutLineIfNotEmpty(bank, Da2::kBLZ, banks.BLZ(i));
    PutLineIfNotEmpty(bank, Da2::kKontoNr, banks.Konto(i));
  }
}

bool TGAEB2000Device::HasOwnText(TBQItem& item) {
  // The length is measured by GetTextLengthA, as WriteDescription does before it writes a long
  // text, so both agree on when an item has a text. A picture counts by itself, even without any
  // text.
  if (WriteLongText && GetTextLengthA(item.FText().AsAnsiString()) > 0) return true;
  return WriteGraphic && !item.FImage().IsNull() && !item.FImage().AsBytes().isEmpty();
}

void TGAEB2000Device::WriteChildren(TBQItem& parent, TCustomEntry* section) {
  for (TBQItem* child = parent.FirstChild(); child != nullptr; child = child->NextSibling()) {
    // A refused item is skipped with everything below it, since its children are reached only
    // through its own write method.
    if (!DoItemShallWrite(*child)) continue;
    // What the file changed in the child's texts is named with the child (a section's children name
    // their own).
    foundation::FixedTextLog fixed;
    switch (child->Kind()) {
      case ikStruct:
        WriteStruct(*child, section);
        break;
      case ikPosition:
        WritePosition(*child, section);
        break;
      case ikPreRemark:
        WritePreRemark(*child, section);
        break;
      case ikRemark:
        WriteRemark(*child, section);
        break;
      case ikMarkup:
        WriteMarkupItem(*child, section);
        break;
      case ikPerformMain:
        WritePerformDescr(*child, section);
        break;
      case ikSumRemark:
        WriteSumRemark(*child, section);
        break;
      // Kinds without a case write nothing at this level. Sub-descriptions are among them:
      // WritePosition writes them inside their position.
      default:
        break;
    }
    ReportFixedTexts(fixed, child);
  }
}

// ---------------------------------------------------------------------------------------------------
// Items

void TGAEB2000Device::WriteStruct(TBQItem& item, TCustomEntry* parent) {
  const bool removed = item.GetIsRemoved(CalcKind());
  // A bid leaves out a removed section together with all its contents. Other kinds keep it and
  // mark it with "Entf", so that the reader learns of the removal.
  if (removed && DPKind() == gkD84) return;
  TCustomEntry* sec = AddSection(parent, Da2::kLVBereich);
  Put(sec, Da2::kOZ, GetItemOZ(&item));
  Put(sec, Version == gv12 ? Da2::kBezTx : Da2::kBez, PlainOf(item.CapFull()));
  WritePriceKinds(item, sec);
  if (removed) PutFlag(sec, Da2::kEntf);
  // The order of these calls is the order in the file: the section's own text as a "Hinweis", then
  // its items, then the sums over them.
  if (HasOwnText(item)) WriteRemark(item, sec);
  WriteChildren(item, sec);
  WriteSums(item, sec);
  IncProgress();
}

bool TGAEB2000Device::QuantityIsWritten(TBQItem& item) const {
  // A bid states a quantity only where the bidder was free to choose it. Other kinds write the
  // quantity except for a free one in a D83 without prices, where the place stays open for the
  // bidder. So a fixed quantity is written in such a D83 but not in a D84.
  if (DPKind() == gkD84) return item.IsFreeQuantity();
  return !(item.IsFreeQuantity() && DPKind() == gkD83 && !WritePrices);
}

void TGAEB2000Device::WritePosition(TBQItem& item, TCustomEntry* parent) {
  const bool removed = item.GetIsRemoved(CalcKind());
  if (removed && DPKind() == gkD84) return;
  TCustomEntry* sec = AddSection(parent, Da2::kPosition);
  Put(sec, Da2::kOZ, GetItemOZ(&item));
  WritePriceKinds(item, sec);
  if (removed) PutFlag(sec, Da2::kEntf);
  if (item.GetIsFlagSet(TBQItem::ifHourIt)) PutFlag(sec, Da2::kStPos);
  if (item.IsKeyItem() && GetIsFullWrite()) PutFlag(sec, Da2::kSPos);
  const bool split = item.IsUPSplitt();
  if (split) PutFlag(sec, Da2::kEPAufgl);
  if (item.GetIsFlagSet(TBQItem::ifMarkuped)) PutFlag(sec, Da2::kBezuschl);
  WriteAddendum(item, sec);
  WriteReferences(item, sec);
  if (item.IsFreeQuantity()) PutFlag(sec, Da2::kFrMenge);

  const ItemValues v = ValuesOf(item);
  // Empty when the item has no quantity. It is kept apart from the question whether "Menge" is
  // written, because the total below needs the value in either case.
  const std::optional<double> quantity = v.RoundedQuantity();
  if (QuantityIsWritten(item) && quantity) PutNumber(sec, Da2::kMenge, *quantity);
  Put(sec, Da2::kME, MapUnit(item.FUPUnit().AsString()));
  // This must follow "ME": a split of the quantity is placed by looking for that entry in the
  // section.
  WriteCGAssigns(item, sec);
  if (WritePrices) {
    const std::optional<Currency> up = v.UP();
    if (up) {
      PutAmount(item, sec, Da2Name(Da2::kEP), Da2Of(Da2::kEP).decs, *up);
      if (split) {
        for (size_t i = 0; i < FWriteUPNames.size(); ++i) {
          // The price parts are addressed as ukUP1 plus an index, so the members for the parts
          // must follow one another in TUPKind. A part without a value leaves a gap in the
          // numbering: with the second of three missing, numbers 1 and 3 are written and each
          // still matches its name.
          const std::optional<Currency> part = v.UPPart(static_cast<TUPKind>(ukUP1 + i));
          if (part) {
            PutAmount(item, sec, Da2NumberedName(Da2::kEPAnteil, static_cast<int>(i) + 1), Da2Of(Da2::kEPAnteil).decs,
                      *part);
          }
        }
      }
    }
    if (const std::optional<double> discount = v.Discount()) PutNumber(sec, Da2::kNachlassProz, *discount);
    // The test is for a quantity, not for a written "Menge": in a bid a fixed quantity stays out
    // of the file while its total is still given. A total that cannot be had is written as a
    // default amount.
    if (up && quantity && v.IsTPAble())
      PutAmount(item, sec, Da2Name(Da2::kGB), Da2Of(Da2::kGB).decs, v.TP().value_or(Currency()));
  }
  if (GetIsWritePrices() && !item.FUnitTime().IsNull()) PutNumber(sec, Da2::kZeit, item.FUnitTime().AsFloat());
  WriteDescription(item, sec, false);
  if (item.IsSumDescr()) PutFlag(sec, Da2::kLeitBeschr);
  for (TBQItem* child = item.FirstChild(); child != nullptr; child = child->NextSibling()) {
    // Children of other kinds are passed over here, but they still count in the numbering done by
    // WriteSubDescr.
    if (child->Kind() == ikSubDescr) WriteSubDescr(*child, sec);
  }
  IncProgress();
}

void TGAEB2000Device::WriteSubDescr(TBQItem& item, TCustomEntry* parent) {
  TCustomEntry* sec = AddSection(parent, Da2::kUnterBeschr);
  // The number is the place among all children of the owner, starting at 1, whatever their kind:
  // the third child gets 3 even when the second one is no sub-description. An item without an
  // owner gets 1.
  int index = 0;
  if (TBQItem* owner = item.ParentItem()) {
    for (TBQItem* sibling = owner->FirstChild(); sibling != nullptr && sibling != &item;
         sibling = sibling->NextSibling()) {
      ++index;
    }
  }
  PutInteger(sec, Da2::kUbNr, index + 1);
  WriteDescription(item, sec, false);
  if (item.IsFreeQuantity()) PutFlag(sec, Da2::kFrMenge);
  const std::optional<double> quantity = ValuesOf(item).RoundedQuantity();
  if (QuantityIsWritten(item) && quantity) PutNumber(sec, Da2::kMenge, *quantity);
  const QString unit = item.FUPUnit().AsString();
  // A position writes "ME" even when it is empty; here an empty unit leaves the entry out.
  if (!unit.isEmpty()) Put(sec, Da2::kME, MapUnit(unit));
  IncProgress();
}

void TGAEB2000Device::WriteMarkupItem(TBQItem& item, TCustomEntry* parent) {
  const bool removed = item.GetIsRemoved(CalcKind());
  if (removed && DPKind() == gkD84) return;
  TCustomEntry* sec = AddSection(parent, Da2::kZuschlPosition);
  Put(sec, Da2::kOZ, GetItemOZ(&item));
  WritePriceKinds(item, sec);
  if (removed) PutFlag(sec, Da2::kEntf);
  WriteAddendum(item, sec);
  WriteReferences(item, sec);
  const TBQItem::TMarkupKind kind = item.MarkupKind();
  Put(sec, Da2::kZuschlArt, Da2MarkupKindText(kind));
  // Only a markup on listed items names its targets; for the other kinds "ZuschlArt" alone is
  // written.
  if (kind == TBQItem::mkMarkupListed) {
    TBQCalcData* calc = item.GetCalcData(CalcKind());
    TBQQuantityLineList* lines = calc != nullptr ? calc->QuantityLines() : nullptr;
    for (TBQQuantityLine* line = lines != nullptr ? lines->FirstChild() : nullptr; line != nullptr;
         line = line->NextSibling()) {
      // Lines of other kinds take no part in the list of marked-up items.
      if (line->Kind() != qlkNormal) continue;
      TBQItem* target = nullptr;
      if (const std::optional<int64_t> id = line->MarkupLinkID(); id && item.RootList() != nullptr) {
        target = item.RootList()->FindItem(*id);
      }
      // A line without a link, or whose target is not in the list, is named in a message and
      // skipped; the remaining lines are still written.
      if (target == nullptr) {
        Errors().AddError(&item, LangGAEB::sERROR_PosNo_Addition_Not_Found_1s(),
                          {FormatArg(line->FVarName().AsString())});
        continue;
      }
      // A line without a value keeps its link and gets an empty quantity, so the target is not
      // lost.
      const QString value = line->FValue_().IsNull()
                                ? QString()
                                : TDA2Entry::ValSetNumber(Da2Of(Da2::kMenge).decs, line->FValue_().AsFloat());
      sec->AddPropStruct(Da2Name(Da2::kZuschlTMenge), {GetItemOZ(target), value});
    }
  }
  if (WritePrices) {
    const ItemValues v = ValuesOf(item);
    // For a markup item the rounded quantity is the markup rate. Without it neither base, rate nor
    // total is written; the discount does not depend on it.
    const std::optional<double> rate = v.RoundedQuantity();
    if (rate) {
      if (const std::optional<Currency> base = v.MarkupBase())
        PutAmount(item, sec, Da2Name(Da2::kGBZuschl), Da2Of(Da2::kGBZuschl).decs, *base);
      PutNumber(sec, Da2::kZuschlag, *rate);
    }
    if (const std::optional<double> discount = v.Discount()) PutNumber(sec, Da2::kNachlassProz, *discount);
    if (rate && v.IsTPAble())
      PutAmount(item, sec, Da2Name(Da2::kGB), Da2Of(Da2::kGB).decs, v.TPDiscounted().value_or(Currency()));
  }
  WriteDescription(item, sec, false);
  // There is no "ME" entry here and none is needed: for a markup item WriteCGAssigns writes the
  // assignments straight into the section, never into a split.
  WriteCGAssigns(item, sec);
  IncProgress();
}

void TGAEB2000Device::WritePerformDescr(TBQItem& item, TCustomEntry* parent) {
  // A bid carries a performance description only when the bidder filled in an entry of its texts.
  if (DPKind() == gkD84) {
    bool modified = false;
    // The search ends at the first text with a changed entry, since one is enough to keep the
    // whole description in the bid.
    for (TBQItem* child = item.FirstChild(); child != nullptr && !modified; child = child->NextSibling()) {
      std::unique_ptr<TTextParams> params;
      if (FWriteBidder) {
        // With a bidder, only the entries stored for that bidder count. Without one, the entries
        // are read out of the child's own text.
        if (TBQBiddData* bidd = child->GetBiddData(*FWriteBidder)) params = bidd->CreateParams();
      } else if ((params = child->CreateTextParams())) {
        params->ExtractEntries(child->FText().AsAnsiString(), true);
      }
      modified = params != nullptr && params->BidderEntrysModified();
    }
    if (!modified) return;
  }
  TCustomEntry* sec = AddSection(parent, Da2::kAusfBeschr);
  Put(sec, Da2::kAusfNr, item.FNo().AsString().trimmed());
  Put(sec, Da2::kAusfBez, item.CapFull());
  for (TBQItem* child = item.FirstChild(); child != nullptr; child = child->NextSibling()) {
    // Empty texts are kept here, so that the n-th "Beschreibung" in the file stays the n-th text
    // of the description when a bid is read back.
    WriteDescription(*child, sec, true);
    IncProgress();
  }
  IncProgress();
}

void TGAEB2000Device::WriteRemark(TBQItem& item, TCustomEntry* parent) {
  if (DPKind() == gkD84) return;
  TCustomEntry* sec = AddSection(parent, Da2::kHinweis);
  WriteDescription(item, sec, false);
  // WriteDescription has already removed its own empty section, which can leave the "Hinweis"
  // without contents; an empty one must not reach the file.
  if (sec->IsEmpty()) delete sec;
  IncProgress();
}

void TGAEB2000Device::WritePreRemark(TBQItem& item, TCustomEntry* parent) {
  if (DPKind() == gkD84) return;
  // A text counts as leading when it lies directly under the BQ and only preliminary remarks stand
  // before it. With remarks A and B, a section, then remark C, A and B are placed in front of the
  // "LV" while C becomes a "Hinweis" at its own place.
  bool first = item.ParentItem() != nullptr && item.ParentItem()->Kind() == ikBQ;
  for (TBQItem* before = item.ParentItem() != nullptr ? item.ParentItem()->FirstChild() : nullptr;
       first && before != nullptr && before != &item; before = before->NextSibling()) {
    first = before->Kind() == ikPreRemark;
  }
  if (WritePreRemarkFirst && first) {
    WriteZusText(item, FMain);
  } else {
    WriteRemark(item, parent);
  }
}

void TGAEB2000Device::WriteSumRemark(TBQItem& item, TCustomEntry* parent) {
  if (DPKind() == gkD84) return;
  // A closing remark directly under the BQ goes to the document root, behind the main section;
  // inside a section it is an ordinary "Hinweis".
  if (item.ParentItem() != nullptr && item.ParentItem()->Kind() == ikBQ) {
    WriteZusText(item, FRoot);
  } else {
    WriteRemark(item, parent);
  }
}

void TGAEB2000Device::WriteZusText(TBQItem& item, TCustomEntry* target) {
  const QByteArray stored = item.FText().AsAnsiString();
  std::unique_ptr<TRTFContainer> editor =
      TRTFContainer::CreateEditor(TRTFContainer::IsRTF(stored) ? stored : PlainTextToRtf(QString::fromLatin1(stored)));
  TRTFEditor& ed = editor->Editor();
  const QString title =
      TrimRightText((TrimRightText(item.FNo().AsString()) + u' ' + TrimRightText(item.CapFull())).trimmed());
  const QString text = ed.Text();
  // The first line ends at either kind of line break, or at the end of the text when there is
  // none.
  qsizetype line_end = 0;
  while (line_end < text.size() && text[line_end] != u'\r' && text[line_end] != u'\n') ++line_end;
  const QString first_line = text.left(line_end);
  // The title, number and caption, is put in front unless the text already begins with the
  // caption. The comparison ignores case and outer blanks: for the caption "Vorbemerkung" a first
  // line "vorbemerkung " is enough to leave the title out.
  if (!title.isEmpty() &&
      (ed.IsEmpty() || first_line.trimmed().compare(item.FCap().AsString().trimmed(), Qt::CaseInsensitive) != 0)) {
    ed.SetSelStart(0);
    ed.SetSelLength(0);
    ed.SetSelText(title + QStringLiteral("\r\n"));
    // The text was inserted together with its line break; selecting exactly the length of the
    // title makes it bold without touching the text below.
    ed.SetSelStart(0);
    ed.SetSelLength(static_cast<int>(title.size()));
    ed.SelAttr().SetBold(true);
  }
  // Trailing empty lines (and the blanks ending the last line) go; the engine's trim keeps a
  // picture or a page break at the end, which a trim of the plain text would delete with them.
  ed.TrimRight();
  if (TrimRightText(ed.Text()).isEmpty()) return;
  TCustomEntry* sec = AddSection(target, Da2::kRootZusText);
  // The section was appended behind the "LV" and now takes its index, which pushes the "LV" back
  // by one. The next text does the same, so several of them stand in front of the "LV" in their
  // own order.
  if (target == FMain && FWriteLV != nullptr) sec->SetIndex(FWriteLV->Index());
  Put(sec, Version == gv12 ? Da2::kTextRTF : Da2::kText, QString::fromLatin1(ed.RTF()));
  IncProgress();
}

// ---------------------------------------------------------------------------------------------------
// Texts

TCustomEntry* TGAEB2000Device::WriteDescription(TBQItem& item, TCustomEntry* section, bool keep_empty) {
  const bool bid = DPKind() == gkD84;
  TCustomEntry* sec = AddSection(section, Da2::kBeschreibung);
  DescriptionTexts texts;
  // Two ways lead to the texts: an item with text parameters is handled by WriteParamsDescription,
  // which also writes entries of its own into the section; without them the stored texts are taken
  // here. The common part below then writes what was collected.
  std::unique_ptr<TTextParams> params = item.CreateTextParams();
  if (params) {
    WriteParamsDescription(item, *params, sec, texts);
  } else {
    texts.short_text = item.CapFull();
    if (WriteRTFShortText) {
      // Either form of the stored caption can be asked for in either form, so both branches
      // convert when needed. Bookmarks are removed before the conversion, so that nothing of them
      // ends up in the text.
      QString rtf = TRTFContainer::IsRTF(texts.short_text)
                        ? texts.short_text
                        : QString::fromLatin1(PlainToRTFA(texts.short_text.toLatin1(), false));
      RemoveRTFBookmarks(rtf);
      texts.short_text = rtf;
    } else {
      if (TRTFContainer::IsRTF(texts.short_text)) {
        RemoveRTFBookmarks(texts.short_text);
        texts.short_text = RTFToPlain(texts.short_text);
      }
      texts.short_text = TrimRightText(texts.short_text);
    }
    // Without text parameters there is nothing a bidder could have filled in, so a bid carries no
    // long text here.
    if (WriteLongText && !bid) {
      QByteArray long_text = item.FText().AsAnsiString();
      RemoveRTFBookmarksA(long_text);
      if (GetTextLengthA(long_text) > 0) {
        texts.long_text = TRTFContainer::IsRTF(long_text) ? long_text : PlainToRTFA(long_text, true);
      }
    }
  }
  WriteTLKNo(item, sec, params.get());
  if (!texts.long_text.isEmpty()) {
    // The flags go in before the text they describe, and only together with it.
    if (texts.long_ta) PutFlag(sec, Da2::kLangtextTA);
    if (texts.long_tb) PutFlag(sec, Da2::kLangtextTB);
    Put(sec, Da2::kLangtext, QString::fromLatin1(texts.long_text));
  }
  QStringList pictures;
  if (!bid) pictures = WriteGraphicFiles(item);
  auto put_pictures = [&] {
    for (const QString& name : pictures) sec->AddPropStruct(Da2Name(Da2::kExtDat), {name, QString()});
  };
  // Version gv12 expects the "ExtDat" entries behind the short text, the earlier versions in front
  // of it.
  if (Version != gv12) put_pictures();
  if (!texts.short_text.isEmpty() && !bid) {
    if (texts.short_ta) PutFlag(sec, Da2::kKurztextTA);
    Put(sec, Da2::kKurztext, texts.short_text);
  }
  if (Version == gv12) put_pictures();

  if (bid && FWriteBidder) {
    TBQBiddData* bidd = item.GetBiddData(*FWriteBidder);
    if (bidd != nullptr && !bidd->FNotice().IsNull() && !bidd->FNotice().AsString().isEmpty()) {
      Put(sec, Da2::kNotiz, bidd->FNotice().AsString());
    }
  }
  // A caller that does not need the place kept gets a null pointer instead of an empty section.
  if (!keep_empty && sec->IsEmpty()) {
    delete sec;
    return nullptr;
  }
  if (bid && sec->IsEmpty()) sec->AddComment(QString(), QString());  // keeps the text countable
  return sec;
}

// The editor from GetED is shared and holds first the caption, then the long text, so each block
// loads what it needs before it uses it. The short and long texts go back through `texts`; the
// library number and the STLB-Bau data go straight into the section, ahead of what
// WriteDescription adds.
void TGAEB2000Device::WriteParamsDescription(TBQItem& item, TTextParams& params, TCustomEntry* sec,
                                             DescriptionTexts& texts) {
  const bool bid = DPKind() == gkD84;
  auto* stl = dynamic_cast<TStLParams*>(&params);
  auto* dbd = dynamic_cast<TDBDParams*>(&params);
  // A bid whose bidder filled in nothing here carries no text of the item.
  std::unique_ptr<TTextParams> bid_params;
  // Returning here leaves the section empty, and WriteDescription decides by keep_empty whether it
  // stays. A bid without a bidder goes on and looks at the entries of the item's own text below.
  if (bid && FWriteBidder) {
    if (TBQBiddData* bidd = item.GetBiddData(*FWriteBidder)) bid_params = bidd->CreateParams();
    if (bid_params == nullptr || !bid_params->BidderEntrysModified()) return;
  }
  if (!params.Fetched()) {
    if (stl != nullptr) DoMessageFmt(LangGAEB::sMSG_SEARCH_STL_1s(), {FormatArg(stl->LibNo())});
    // A failed fetch is reported and writing goes on with what the parameters hold. The empty
    // message afterwards takes the search note away again.
    if (!params.Fetch()) Errors().AddError(&item, params.LastFetchError());
    DoMessage(QString());
  }
  if (stl != nullptr && stl->Typ() != stStutLB) Put(sec, Da2::kStLNr, GetStLNo(&params));

  TTextAccessor& ed = GetED();
  if (!bid) {
    SetEDFont(FontKurzText);
    const QString caption = item.CapFull();
    if (TRTFContainer::IsRTF(caption)) {
      ed.SetNativeText(caption.toLatin1());
    } else {
      ed.SetText(caption);
    }
    bool tb = false;
    const QByteArray rtf = params.BuildRTF(ed, texts.short_ta, tb, true);
    // When BuildRTF sets short_ta, the short text is written as RTF even if plain short texts were
    // asked for: the plain form below is made from the caption alone and would drop what BuildRTF
    // marked.
    if (WriteRTFShortText || texts.short_ta) {
      texts.short_text = QString::fromLatin1(rtf);
    } else {
      QString plain = TRTFContainer::IsRTF(caption) ? RTFToPlain(caption) : caption;
      // Just one line break is taken off the end, so "Text\r\n\r\n" keeps its first one. The pair
      // must be tested before the single characters, otherwise a "\r" would stay behind.
      if (plain.endsWith(u"\r\n")) {
        plain.chop(2);
      } else if (plain.endsWith(u'\n') || plain.endsWith(u'\r')) {
        plain.chop(1);
      }
      texts.short_text = plain;
    }
  }
  auto load_long = [&] {
    SetEDFont(FontLangText);
    const QByteArray text = item.FText().AsAnsiString();
    if (TRTFContainer::IsRTF(text)) {
      ed.SetNativeText(text);
    } else {
      ed.SetText(QString::fromLatin1(text));
    }
  };
  if (bid) {
    if (bid_params != nullptr) {
      // The bidder's entries are laid over those of the item; without a bidder the item's own text
      // is searched for them instead.
      TakeBidEntries(params, bid_params.get());
    } else {
      load_long();
      params.ExtractEntries(ed, false);
    }
  }

  if (bid ? params.BidderEntrysModified() : WriteLongText) {
    // The text is loaded afresh, because the editor still holds the caption or the text the
    // entries were just extracted from.
    load_long();
    // The steps below mark and drop entries. They work on a copy, because WriteDescription still
    // uses `params` after this call; only when no copy can be made is the object itself used.
    std::unique_ptr<TTextParams> clone = params.Clone();
    TTextParams& used = clone != nullptr ? *clone : params;
    if (bid) {
      // The additions must be in the editor before Reduce works on that same editor.
      if (FWriteBidder) PutInAdditions(ed, used);
      // Reducing drops the entries without a value: numbers that follow from their place must stay.
      for (int i = 0; i < used.EntryCount(); ++i) used.SetVarNr(i, used.GetVarNr(i));
      used.MarkBidders();
      used.Reduce(ed, true);
    }
    if (auto* used_dbd = dynamic_cast<TDBDParams*>(&used)) WriteSTLBBau(*used_dbd, sec);
    texts.long_text = used.BuildRTF(ed, texts.long_ta, texts.long_tb, false);
    // A result that is only markup counts as no text, so neither "Langtext" nor its flags are
    // written.
    if (GetTextLengthA(texts.long_text) <= 0) texts.long_text.clear();
    if (!item.IsBTEAble() && used.BidderEntryCount() > 0) {
      Errors().AddError(&item, LangGAEB::sERROR_BIDDER_VAR_NOT_ALLOWED());
    }
  } else if (!bid && dbd != nullptr) {
    // Without long texts the identification of the standard text is still written, so a reader can
    // tell which text is meant.
    WriteSTLBBau(*dbd, sec);
  }
  // The editor is shared, so nothing of this item may stay in it for the next one.
  ed.Clear();
}

void TGAEB2000Device::WriteSTLBBau(TDBDParams& params, TCustomEntry* sec) {
  TCustomEntry* stlb = AddSection(sec, Da2::kSTLBBau);
  // The month has two digits, filled with a zero: March is "03". The other numbers are written as
  // they are.
  stlb->AddPropStruct(Da2Name(Da2::kSTLBBauKat),
                      {params.Katalog(), QStringLiteral("%1").arg(params.Month(), 2, 10, QLatin1Char('0')),
                       QString::number(params.Year()), params.LBNr(), QString::number(params.TLG())});
  for (int i = 0; i < params.IDCount(); ++i) {
    const TDBDIdentifier id = params.GetIDs(i);
    stlb->AddPropStruct(Da2Name(Da2::kSTLBBauIdent),
                        {QString::number(id.PropID), QString::number(id.PropIdx), QString::number(id.PropValue)});
  }
}

void TGAEB2000Device::WriteTLKNo(TBQItem& item, TCustomEntry* section, TTextParams* params) {
  if (DPKind() == gkD84) return;
  const QString tlk = item.TLKNo();
  if (tlk.isEmpty()) return;
  // A standard-text library position names its text by its own number.
  if (!ForceTLKnrWrite && params != nullptr && dynamic_cast<TStdTextParams*>(params) == nullptr) {
    auto* stl = dynamic_cast<TStLParams*>(params);
    // With text parameters of another kind the number is held back, unless ForceTLKnrWrite is set.
    // It is written for an item without parameters, for TStdTextParams, and for a library text
    // whose type is none of the three named here.
    if (stl == nullptr || stl->Typ() == stSTLB || stl->Typ() == stSTLK || stl->Typ() == stSTLBZ) return;
  }
  // 40 characters pass without a message. A longer number is reported with its length and still
  // written whole, not cut.
  if (tlk.size() > 40)
    Errors().AddError(&item, LangGAEB::sERROR_TLK_NR_TO_LONG_2sd(),
                      {FormatArg(foundation::QuotedText(tlk)), FormatArg(tlk.size())});
  Put(section, Da2::kTLKNr, tlk);
}

QStringList TGAEB2000Device::WriteGraphicFiles(TBQItem& item) {
  QStringList names;
  // Pictures are separate files beside the GAEB file, so none can be written without a file name,
  // and a test run must leave nothing on disk. They are stored while the document is built, before
  // it is saved.
  if (WriteTest || !WriteGraphic || FFileName.isEmpty() || item.FImage().IsNull()) return names;
  const QByteArray bytes = item.FImage().AsBytes();
  const RtfGraphic picture = RtfGraphic::FromBytes(bytes);
  if (picture.Empty()) return names;
  // The counter moves only for a usable picture, so an item without one uses up no number.
  ++FGraphicId;
  const QFileInfo file(FFileName);
  QString sub;
  if (SeparateGraphicDir) {
    const QString suffix = file.suffix();
    // The folder takes the two characters after the first of the suffix: "Bau.D83" gives
    // "Bau.G83".
    sub = file.completeBaseName() + QStringLiteral(".G") + suffix.mid(1, 2);
  }
  QDir dir = file.absoluteDir();
  if (!sub.isEmpty()) {
    // A folder that already exists is no failure. When it cannot be made, the exception ends the
    // whole write through the catch in WriteItem.
    if (!dir.mkpath(sub))
      throw EInOutError(QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden.").arg(dir.filePath(sub)));
    dir.cd(sub);
  }
  // The third picture, a JPG, is named "3.jpg"; the running number keeps pictures of different
  // items apart.
  const QString name = QString::number(FGraphicId) + u'.' + QString::fromLatin1(picture.Extension()).toLower();
  const QString path = dir.filePath(name);
  SaveBytesToFile(path, bytes);
  // Recorded only after the file was stored, so the list names files that really were written.
  WrittenFiles().append(path);
  // On disk the separator is "/"; inside the file a GAEB 2000 reader expects "\".
  names << (sub.isEmpty() ? name : sub + u'\\' + name);
  return names;
}

// ---------------------------------------------------------------------------------------------------
// Properties shared by the item kinds

void TGAEB2000Device::WriteAddendum(TBQItem& item, TCustomEntry* section) {
  if (DPKind() != gkD88) return;
  const int32_t no = item.FAddNo().AsInteger();
  if (no <= 0) return;
  PutInteger(section, Da2::kNachtrNr, no);
  Put(section, Da2::kNachtrStatus, QStringLiteral("8"));
  WriteAddendumInfo(no);
}

void TGAEB2000Device::WriteAddendumInfo(int32_t number) {
  if (DPKind() != gkD88 || number <= 0 || FMainInfo == nullptr) return;
  // Each number once, in its own section after the opening one with number 0.
  for (TCustomEntry* na : FMainInfo->GetFolderList(Da2Name(Da2::kNaInfo))) {
    // The number 0 of the opening section never matches, because only numbers above 0 get this
    // far. Several items of one addendum therefore share a single section.
    if (na->GetPropVal(Da2Name(Da2::kNaNachtrNr)).trimmed() == QString::number(number)) return;
  }
  TCustomEntry* na = AddSection(FMainInfo, Da2::kNaInfo);
  PutInteger(na, Da2::kNaNachtrNr, number);
  Put(na, Da2::kNachtrPhase, QStringLiteral("V"));
  Put(na, Da2::kNaNachtrStatus, QStringLiteral("8"));
}

void TGAEB2000Device::WriteReferences(TBQItem& item, TCustomEntry* section) {
  if (DPKind() == gkD84) return;
  const bool position = item.Kind() == ikPosition;
  const bool ref_pos = item.IsRefPos();
  // An item that is itself the reference gets "B" and goes on to the performance description. One
  // that refers to another item gets "W" with that item's number and returns, so it does not name
  // a performance description as well. Markup items get the links but no "BezugBeschr".
  if (ref_pos) {
    if (position) Put(section, Da2::kBezugBeschr, QStringLiteral("B"));
  } else if (TBQItem* target = item.RefPosition()) {
    if (position) Put(section, Da2::kBezugBeschr, QStringLiteral("W"));
    Put(section, Da2::kBezugOZ, GetItemOZ(target));
    return;
  }
  if (TBQItem* perform = item.RefPerformDescr()) Put(section, Da2::kBezugAusfN, perform->FNo().AsString().trimmed());
}

void TGAEB2000Device::WritePriceKinds(TBQItem& item, TCustomEntry* section) {
  const TItemPriceKinds kinds = item.GetPriceKinds(CalcKind());
  const int phase = PhaseOf(DPKind());
  const bool award = phase >= 86 && phase <= 89;
  const bool is_section = item.Kind() == ikStruct;
  // Base and alternate items of one group share the base number; an alternate adds its own running
  // number. In group 3 the base carries 3, its second alternate carries 3 and 2. Sections use ids
  // of their own for the same values.
  if (kinds.Contains(ipkBase)) {
    PutInteger(section, is_section ? Da2::kZZVGruppeNr : Da2::kZZGruppeNr, item.FBaseNo().AsInteger());
    // Only phases 86 to 89 can tell of a choice: a base that was switched off gets "Z", an
    // alternate that was switched on gets "B".
    if (award && kinds.Contains(ipkToggleBaseAlter)) Put(section, Da2::kBeauftragt, QStringLiteral("Z"));
  } else if (kinds.Contains(ipkAlternate)) {
    PutInteger(section, is_section ? Da2::kZZVGruppeNr : Da2::kZZGruppeNr, item.FBaseNo().AsInteger());
    PutInteger(section, is_section ? Da2::kZZVLfdNr : Da2::kZZLfdNr, item.FAlterNo().AsInteger());
    if (award && kinds.Contains(ipkToggleBaseAlter)) Put(section, Da2::kBeauftragt, QStringLiteral("B"));
  }
  if (kinds.Contains(ipkProvisTP)) {
    if (award && kinds.Contains(ipkToggleProvis)) {
      // For a provisional item whose state was switched, AdjustProvis turns it into the kind
      // without a total, "E". Otherwise it stays "M" and is checked, since CheckItem raises a
      // critical message for this same combination.
      if (AdjustProvis) {
        Put(section, Da2::kBedarf, QStringLiteral("E"));
      } else {
        Put(section, Da2::kBedarf, QStringLiteral("M"));
        CheckPriceKindAllowed(item);
      }
    } else {
      Put(section, Da2::kBedarf, QStringLiteral("M"));
      // The two provisional kinds use the flag in opposite cases: one with a total counts as
      // ordered unless it was switched, one without a total (below) only when it was.
      if (award) PutFlag(section, Da2::kBedarfAuftr);
    }
  } else if (kinds.Contains(ipkProvisNoTP) || kinds.Contains(ipkPriceRequest)) {
    Put(section, Da2::kBedarf, QStringLiteral("E"));
    if (award && kinds.Contains(ipkToggleProvis)) PutFlag(section, Da2::kBedarfAuftr);
  }
}

void TGAEB2000Device::WriteSums(TBQItem& item, TCustomEntry* section) {
  if (!WritePrices) return;
  const ItemValues v = ValuesOf(item);
  PutAmount(item, section, Da2Name(Da2::kSumme), Da2Of(Da2::kSumme).decs, v.TotalSumCleared().value_or(Currency()));
  const Currency total_discounted = v.TotalSumDiscounted().value_or(Currency());
  if (const std::optional<double> discount = v.Discount()) {
    // The BQ itself has discount entries with names of their own, so the id depends on whether
    // this is the root or a section.
    const bool root = item.Kind() == ikBQ;
    const TDiscountKind kind = v.DiscountKind();
    switch (kind) {
      case dkPercent:
        PutNumber(section, root ? Da2::kLVNachlassProz : Da2::kNachlassProz, *discount);
        break;
      case dkAbsolute: {
        const Da2 id = root ? Da2::kLVNachlassAbs : Da2::kNachlassAbs;
        // The discount is a double, so this picks the overload for doubles, which checks the
        // length of the amount too. The percentage above goes through PutNumber without that
        // check.
        PutAmount(item, section, Da2Name(id), Da2Of(id).decs, *discount);
        break;
      }
      case dkLumpSum: {
        const Da2 id = root ? Da2::kLVSummePsch : Da2::kSummePsch;
        PutAmount(item, section, Da2Name(id), Da2Of(id).decs, *discount);
        break;
      }
    }
    // A lump sum already states the amount that applies, so a sum after discount is written just
    // for the other kinds.
    if (kind != dkLumpSum)
      PutAmount(item, section, Da2Name(Da2::kSummeNachNL), Da2Of(Da2::kSummeNachNL).decs, total_discounted);
  }
  if (item.Kind() != ikBQ) return;
  // The rate that applies and the gross by the rules of every view: net + VAT, each on the places of
  // total prices.
  const TDouble rate = VATRate(item);
  // Without a VAT rate neither "USt" nor the gross is written. With a net of 100,00 and a rate of
  // 19 the gross is 119,00.
  if (rate.IsNull()) return;
  PutNumber(section, Da2::kUSt, rate.Value());
  // Verification refuses a bid whose gross the money range cannot hold (AfterVerifyBQ): no gross of
  // such a net is ever written, neither as none nor as the net.
  if (const std::optional<Currency> gross = v.GrossOf(total_discounted, rate.Value()))
    PutAmount(item, section, Da2Name(Da2::kSummeBrutto), Da2Of(Da2::kSummeBrutto).decs, *gross);
}

void TGAEB2000Device::PutAmount(TBQItem& item, TCustomEntry* section, const QString& name, uint8_t decs,
                                Currency value) {
  const QString text = TDA2Entry::ValSetCurrency(decs, value);
  // The entry is added even when the amount proves too long below; the critical message then keeps
  // the document from being saved.
  section->AddProp(name, text);
  // The amount in units of its last place written, rounded half away from zero.
  static constexpr uint64_t kPow10[] = {1, 10, 100, 1000, 10000};
  // The raw value counts ten-thousandths, so 2 places need a scale of 100. A raw value of -1234567
  // has 12345 whole units and a remainder of 67, which rounds up to 12346 units, shown as
  // "-123,46".
  const uint64_t scale = decs < 4 ? kPow10[4 - decs] : 1;
  const int64_t raw = value.Raw();
  // The sign is taken off in unsigned arithmetic, because the smallest 64-bit number has no
  // positive counterpart and negating it directly would overflow.
  const uint64_t magnitude = raw < 0 ? uint64_t{0} - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
  const uint64_t units = magnitude / scale + (scale > 1 && 2 * (magnitude % scale) >= scale ? 1 : 0);
  // Zeros at the end need no digit of the 15: a round amount in the billions passes, while one
  // with 16 significant digits would be changed in the file.
  if (SignificantDigits(units) > kSignificantDigits)
    Errors().AddCriticalError(&item, LangGAEB::sERROR_AMOUNT_TOO_LONG_3ssd(),
                              {name, ExactNumber(raw < 0, units, decs), int64_t{kSignificantDigits}});
}

void TGAEB2000Device::PutAmount(TBQItem& item, TCustomEntry* section, const QString& name, uint8_t decs, double value) {
  const QString text = TDA2Entry::ValSetNumber(decs, value);
  section->AddProp(name, text);
  const Extended units = std::fabs(RoundToDecs(0, static_cast<Extended>(value) * std::pow(10.0L, decs)));
  // Written as a negated comparison so that a value that is not a number lands here as well. Past
  // this limit the conversion to an integer below would be undefined, so the message shows the
  // text as formatted.
  if (!(units < 0x1p63L))
    Errors().AddCriticalError(&item, LangGAEB::sERROR_AMOUNT_TOO_LONG_3ssd(),
                              {name, text, int64_t{kSignificantDigits}});
  else if (SignificantDigits(static_cast<uint64_t>(units)) > kSignificantDigits)
    Errors().AddCriticalError(
        &item, LangGAEB::sERROR_AMOUNT_TOO_LONG_3ssd(),
        {name, ExactNumber(value < 0, static_cast<uint64_t>(units), decs), int64_t{kSignificantDigits}});
}

void TGAEB2000Device::WriteCGAssigns(TBQItem& item, TCustomEntry* section) {
  const std::vector<TCGPosGroup> groups = GetCGs(item);
  if (groups.empty() || ProjCGs() == nullptr) return;
  // Version gv10 knows only the form that packs kind, title and key into one entry; OldKatZuord
  // asks for it in the later versions too.
  const bool old_form = Version == gv10 || OldKatZuord;
  for (const TCGPosGroup& group : groups) {
    TCustomEntry* target = section;
    // A group that covers the whole quantity is assigned to the item directly. A partial one needs
    // a "Mengensplit" section that states its share, as a percentage or as a quantity.
    if (!item.IsMarkupPos() && !group.IsWhole()) {
      target = AddSection(section, Da2::kMengensplit);
      // The split stands just before the entry that precedes "ME", at the end without one.
      TCustomEntry* unit = section->FindEntry(Da2Name(Da2::kME));
      // With "ME" at index 5 the split takes index 4, and the entry that was there moves behind
      // it. The search is repeated for each group, so the next split finds "ME" at 6, takes 5, and
      // the groups keep their order.
      if (unit != nullptr && unit->Index() > 0) target->SetIndex(unit->Index() - 1);
      if (group.PosType == cgtPercent) {
        PutNumber(target, Da2::kMengeProz, group.Value.Value());
      } else {
        PutNumber(target, Da2::kSplitMenge, group.Value.Value());
      }
    }
    for (const TCGPosEntry& entry : group.PEs) {
      TCG* cg = ProjCGs()->FindID(entry.ID);
      // The `continue` statements here and in the switch go on with the next assignment of the
      // group: an unknown or unselected catalogue leaves out just its own entry.
      if (cg == nullptr || !ShouldWriteCG(entry.ID)) continue;
      QString kind;
      switch (cg->Typ()) {
        case cgtDIN276:
          // Cost group catalogues of another kind than 1 are not written.
          if (cg->GetDIN276Kind() != 1) continue;
          kind = Da2CatalogueKindText(0);
          break;
        case cgtLocality:
          kind = Da2CatalogueKindText(1);
          break;
        case cgtWorkCategory:
          kind = Da2CatalogueKindText(2);
          break;
        case cgtCostUnit:
          kind = Da2CatalogueKindText(3);
          break;
        // A catalogue of this type is written with an empty kind and is told by its title alone,
        // while the types under `default` are left out.
        case cgtMisc:
          break;
        default:
          continue;
      }
      const QString title = cg->FDisplayTitle().AsString();
      const Da2 name = target == section ? Da2::kKatZuord : Da2::kSplitKatZuord;
      if (old_form) {
        target->AddPropStruct(Da2Name(name), {kind, title, entry.CG});
      } else {
        TCustomEntry* kat = target->AddFolder(Da2Name(name));
        kat->AddPropStruct(Da2Name(Da2::kKatExtDat), {kind, title});
        Put(kat, Da2::kKatSchl, entry.CG);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// The check

void TGAEB2000Device::CheckItem(TBQItem& item) {
  TCustomGAEBdevice::CheckItem(item);
  const int phase = PhaseOf(DPKind());
  const TItemPriceKinds kinds = item.GetPriceKinds(CalcKind());
  // Before the award nothing can have been accepted or refused, so any switched state is critical
  // here and keeps the file from being saved. Phase 84 is in neither branch and passes.
  if ((phase >= 80 && phase <= 83) || phase == 85) {
    if (kinds.Contains(ipkToggleBaseAlter) || kinds.Contains(ipkToggleProvis)) {
      Errors().AddCriticalError(&item, LangGAEB::sERROR_PRICE_ACCEPT_REJECT_NOT_POSSIBLE_1s(),
                                {FormatArg(GetPriceKindStr(item, kinds))});
    }
  } else if (phase >= 86 && phase <= 89 && !AdjustProvis) {
    if (kinds.Contains(ipkProvisTP) && kinds.Contains(ipkToggleProvis)) {
      // The message is built from a set with just these two kinds, so that it names the
      // combination at fault and not the other price kinds the item may have.
      TItemPriceKinds both;
      both.Include(ipkProvisTP);
      both.Include(ipkToggleProvis);
      Errors().AddCriticalError(&item, LangGAEB::sERROR_PRICE_ACCEPT_REJECT_NOT_POSSIBLE_1s(),
                                {FormatArg(GetPriceKindStr(item, both))});
    }
  }
}
