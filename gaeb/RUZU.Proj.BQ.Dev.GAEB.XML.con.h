// The fixed facts of GAEB DA XML that reader and writer share: versions with their numbers, dates
// and namespaces, the English flag labels of version 2.0, enumerated texts and codes, catalogue and
// unit-price component types, cut lengths, and the value forms of the files. Values in files are
// always written with "." as decimal point and read without looking at any locale ("," is
// tolerated on reading); nothing here reads the process locale or the program's format settings.
// Also the records of one part of a text element and of a complement found in a text.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>
#include <QUuid>

#include "foundation/Currency.h"
#include "foundation/DateTime.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.h"
#include "persistence/RUZU.DB.Types.CG.h"
#include "persistence/RUZU.DB.Types.CO.h"
#include "persistence/RUZU.DBD.types.h"
#include "persistence/RUZU.Lib.Types.h"
#include "text/Utils.XML.h"

// --- Versions ------------------------------------------------------------------------------------------

enum TGAEBXMLVersion : uint8_t { gxvUnknown, gxv20, gxv21, gxv30, gxv31, gxv31a, gxv32, gxv33, gxv33a, gxvAbove };

// The root of the namespaces that the GAEB standard publishes (the targetNamespace of its schemas
// without the path).
inline constexpr char16_t kGAEBNameSpaceRoot[] = u"http://www.gaeb.de";

// "2.0" ... "3.3"; empty for gxvUnknown and gxvAbove.
[[nodiscard]] QString GAEBXMLVersionNumber(TGAEBXMLVersion version);
// "2002-11" ... "2021-05"; empty for gxvUnknown and gxvAbove.
[[nodiscard]] QString GAEBXMLVersionDate(TGAEBXMLVersion version);
// The number for 2.0 to 3.0; number, blank and date for 3.1 to 3.3a ("3.1 2009-12"); empty for
// gxvUnknown; for gxvAbove the kept text `above_text`.
[[nodiscard]] QString GAEBXMLVersionDisplay(TGAEBXMLVersion version, const QString& above_text = {});
// The display texts of 2.0 to 3.3a in that order, separated by CR LF.
[[nodiscard]] QString GAEBXMLVersionEnum();
// The version a document is written in: 3.3a for gxvUnknown and gxvAbove, else the version itself.
[[nodiscard]] TGAEBXMLVersion GAEBXMLWrittenVersion(TGAEBXMLVersion version);

// The version of a version text, as the device's version string is set: an exact display text
// (searched from 3.3a down), else the text before the first blank as number from 3.3a down ("3.3"
// gives 3.3a, "3.1" gives 3.1a), else gxvAbove for a whole text that is a number above 3.3, else
// gxvUnknown. `kept` receives the text for gxvAbove and is emptied otherwise.
[[nodiscard]] TGAEBXMLVersion GAEBXMLVersionFromText(const QString& text, QString& kept);

// The namespace of documents of that version and phase: none for 2.0, the fixed URIs for 2.1 and for
// 3.0 to 3.1a, built from the root, "/GAEB_DA_XML/DA", the phase and the number from 3.2 on.
// gxvUnknown and gxvAbove give the namespace of 3.3a.
[[nodiscard]] QString GetNameSpace(TGAEBXMLVersion version, TGAEBKind phase);

// --- Reading elements ----------------------------------------------------------------------------------
// Names of elements and attributes are compared without their namespace prefix and without regard
// to letter case; comments and processing instructions between elements are passed over.

// The name of an element or attribute without its namespace prefix equals `name`, letter case ignored.
[[nodiscard]] bool GAEBNameIs(XmlNode node, QStringView name);
// The first child element of that name (GAEBNameIs), or null.
[[nodiscard]] XmlNode GAEBChild(XmlNode element, QStringView name);
// Every child element of that name in document order.
[[nodiscard]] std::vector<XmlNode> GAEBChildren(XmlNode element, QStringView name);
// The text of the child element of that name; empty when there is none.
[[nodiscard]] QString GAEBChildText(XmlNode element, QStringView name);
// The value of the attribute of that name (GAEBNameIs); empty when there is none.
[[nodiscard]] QString GAEBAttr(XmlNode element, QStringView name);

// --- Element creation -----------------------------------------------------------------------------------

// A new element of the namespace under `parent`: appended without `reference`, else placed after
// (`insert_after`) or before it.
XmlNode AddElement(XmlNode parent, QStringView name, const QString& name_space, bool insert_after = false,
                   XmlNode reference = {});
// A new attribute of the namespace on `element`.
XmlNode AddAttribute(XmlNode element, QStringView name, const QString& name_space);
// AddElement with a text content.
XmlNode AddTextElement(XmlNode parent, QStringView name, const QString& text, const QString& name_space);

// The elements whose content is mixed formatted text, kept unindented when a document is laid out.
[[nodiscard]] QStringList GAEBUnindentedElements();

// --- Flags ------------------------------------------------------------------------------------------------

// A flag element with its English label of version 2.0 (the element's content when true).
struct GAEBFlag {
  const char16_t* name;
  const char16_t* label20;
};
namespace GAEBFlags {
inline constexpr GAEBFlag BidCommPerm{u"BidCommPerm", u"Bidder Comment Permitted"};
inline constexpr GAEBFlag LumpSumItem{u"LumpSumItem", u"Lump Sum Item"};
inline constexpr GAEBFlag MarkupIt{u"MarkupIt", u"ID of item to be marked up"};
inline constexpr GAEBFlag SumDescr{u"SumDescr", u"ID of summary description"};
inline constexpr GAEBFlag NotAppl{u"NotAppl", u"Item ID not applicable"};
inline constexpr GAEBFlag NotApplBoQ{u"NotAppl", u"BoQ category not applicable"};  // a section in 2.0
inline constexpr GAEBFlag HourIt{u"HourIt", u"ID of work paid on hourly basis"};
inline constexpr GAEBFlag KeyIt{u"KeyIt", u"ID of key item"};
inline constexpr GAEBFlag ProvisAccpt{u"ProvisAccpt", u"Provisional item accepted"};
inline constexpr GAEBFlag ComplTSA{u"ComplTSA", u"Contract awarder\u2019s (complete) text supplement"};
inline constexpr GAEBFlag ComplTSB{u"ComplTSB", u"Bidder\u2019s (complete) text supplement"};
inline constexpr GAEBFlag OutlTSA{u"OutlTSA", u"Contract awarder\u2019s (outline) text supplement"};
inline constexpr GAEBFlag QtyTBD{u"QtyTBD", u"ID of quantity to be determined by bidder"};
inline constexpr GAEBFlag UPBkdn{u"UPBkdn", u"Request for UP breakdown"};
}  // namespace GAEBFlags

// The flag of the child `flag.name` of `element`: in 2.0 its text equals the label, in other versions
// "Yes" (letter case ignored); `default_value` without element or child.
[[nodiscard]] bool ReadFlag(XmlNode element, const GAEBFlag& flag, bool default_value, TGAEBXMLVersion version);
// Writes the flag into `parent`: 2.0: the label when true, nothing when false; other versions: "Yes"
// when true, "No" when false and `write_no`, else nothing. Returns the element written, or null.
XmlNode WriteFlag(XmlNode parent, const GAEBFlag& flag, bool value, bool write_no, TGAEBXMLVersion version,
                  const QString& name_space);

// --- Enumerated texts and codes ---------------------------------------------------------------------------

// A value written as a long English text in 2.0 and as a code in later versions.
struct GAEBEnumText {
  const char16_t* text20;
  const char16_t* code;
};
namespace GAEBEnumTexts {
inline constexpr GAEBEnumText NotApplBoQ{u"BoQ category not applicable", u"Yes"};
inline constexpr GAEBEnumText MarkupAll{u"Markup on all preceding items in the BoQ category", u"AllInCat"};
inline constexpr GAEBEnumText MarkupListed{u"Markup on all items listed in MarkupSubQty", u"ListInSubQty"};
inline constexpr GAEBEnumText MarkupMarked{
    u"Markup on all preceding items in the BoQ category identified as MarkupIt (see Item object)", u"IdentAsMark"};
inline constexpr GAEBEnumText BaseRejected{u"Rejected (for basic category only)", u"BasReject"};
inline constexpr GAEBEnumText AlternateAccepted{u"Accepted (for alternate category only)", u"AltAccept"};
inline constexpr GAEBEnumText ProvisWithTotal{u"With item total", u"WithTotal"};
inline constexpr GAEBEnumText ProvisWithoutTotal{u"Without item total", u"WithoutTotal"};
inline constexpr GAEBEnumText OutlComplAll{u"Complete and outline texts", u"AllTxt"};
inline constexpr GAEBEnumText OutlComplOutline{u"Outline text only", u"OutTxt"};
}  // namespace GAEBEnumTexts

// The text written for the version (the long text in 2.0, the code in every other version).
[[nodiscard]] QString GAEBEnumWrite(const GAEBEnumText& value, TGAEBXMLVersion version);
// Whether a text read equals either form, letter case ignored, blanks around it ignored.
[[nodiscard]] bool GAEBEnumIs(const QString& text, const GAEBEnumText& value);

// Award codes ("AwardInfo/Cat" 1..7, "AwardInfo/SpecialType" 1..3): the code of a header value (empty
// for values without one), and the header value of a text: 0 for an empty text, -1 for an unknown one
// (letter case ignored).
[[nodiscard]] QString AwardCatText(int value);
[[nodiscard]] int AwardCatFromText(const QString& text);
[[nodiscard]] QString AwardSpecialTypeText(int value);
[[nodiscard]] int AwardSpecialTypeFromText(const QString& text);
// "SectorType" of a contractor: "Crafts" 1 ... "Other" 5, empty 0, other text -1.
[[nodiscard]] int SectorTypeFromText(const QString& text);

// Change orders: long forms and codes read, letter case ignored; other texts give the first member.
[[nodiscard]] TCOPhase COPhaseFromText(const QString& text);
[[nodiscard]] TCOState COStatusFromText(const QString& text);
[[nodiscard]] TCOInit COInitFromText(const QString& text);
inline constexpr char16_t kCOPhaseWritten[] = u"SupplAgree";
inline constexpr char16_t kCOStatusWritten[] = u"Approved";

// Catalogue types ("Ctlg/CtlgType") by index 0..10.
enum GAEBCtlgType : int8_t {
  kCtlgNone = -1,
  kCtlgDIN276_81 = 0,
  kCtlgDIN276_93,
  kCtlgDIN276_06,
  kCtlgDIN276_08,
  kCtlgDIN276_18,
  kCtlgDIN276_18Alt,  // read only
  kCtlgLocality,
  kCtlgWorkCategory,
  kCtlgCostUnit,
  kCtlgBIM,  // read only
  kCtlgMisc,
};
[[nodiscard]] QString CtlgTypeText(GAEBCtlgType type);  // empty for kCtlgNone
// The type of a text read (letter case and surrounding blanks ignored); kCtlgNone for another text.
[[nodiscard]] GAEBCtlgType CtlgTypeFromText(const QString& text);
// The type written for a cost-group system: DIN 276 systems of the first sub-type by the year of
// their edition as far as the version names it, locality, work category, cost unit; "miscellaneous"
// for everything else. `din276_sub_kind` and `year` count for DIN 276 systems only.
[[nodiscard]] GAEBCtlgType CtlgTypeForWriting(TGAEBXMLVersion version, TCGType type, int din276_sub_kind, int year);
// The cost-group system kind and DIN 276 edition a catalogue type stands for when read.
[[nodiscard]] TCGType CtlgTypeCGType(GAEBCtlgType type);
[[nodiscard]] TDIN2761Kind CtlgTypeDIN276Kind(GAEBCtlgType type);

// The "Type" of a unit-price component by its name: "Wages", "Materials", "Plant", "Miscellaneous", or
// "Unknown" for a name in no list (whole names, letter case ignored).
[[nodiscard]] QString UPComponentType(const QString& name);

// --- Cut lengths -------------------------------------------------------------------------------------------

namespace GAEBCut {
inline constexpr int kNamePrj = 60;  // from 3.1 on
inline constexpr int kLblPrj = 100;  // from 3.1 on
inline constexpr int kBoQName = 20;  // from 3.1 on
inline constexpr int kLblBoQ = 60;
inline constexpr int kWICNo = 40;               // up to 3.1
inline constexpr int kDPNoOld = 8, kDPNo = 60;  // 60 from 3.2 on
inline constexpr int kAwardNoOld = 15, kAwardNo = 60;
inline constexpr int kAcctNo = 20;  // AcctRecNo, AcctsPayNo
inline constexpr int kBidderNo = 8;
inline constexpr int kName = 40, kStreet = 40, kPCode = 20, kCity = 40, kCountry = 40, kILN = 20, kContact = 40;
inline constexpr int kPhone = 20, kFax = 20, kEmail = 256, kVATID = 80;
inline constexpr int kBankLbl = 80, kBankBRNo = 30, kBankAcctNo = 20;
}  // namespace GAEBCut
// The text cut to `max_length` UTF-16 units (a surrogate pair is not split).
[[nodiscard]] QString GAEBCutText(const QString& text, int max_length);

// --- Values -----------------------------------------------------------------------------------------------

// A number read from a file: blanks around it are ignored, "." or "," is the decimal point (one of
// them, once); no grouping, no other characters. False, and `value` unchanged, for anything else.
[[nodiscard]] bool ValGetNumber(const QString& text, double& value);
// The number, 0 when it does not read.
[[nodiscard]] double ValGetFloatDef(const QString& text);
// ValGetFloatDef truncated towards zero (and clamped to the 64-bit range).
[[nodiscard]] int64_t ValGetTrunc(const QString& text);
// An amount read from a file exactly (FileNumber), rounded half away from zero to four decimals;
// nothing when the text is no number or lies outside the currency range.
[[nodiscard]] std::optional<Currency> ValGetCurrency(const QString& text);

// The value with exactly `decimals` places, "." as decimal point, "-" for negative values, no
// grouping; rounded half away from zero from the value's shortest exact decimal text, so 2.675 with
// two places gives "2.68". A value that rounds to zero is written without sign.
[[nodiscard]] QString FloatToGAEBStr(double value, int decimals);
// An amount with exactly `decimals` places, rounded half away from zero from its exact four-decimal
// value (never through a double).
[[nodiscard]] QString CurrToGAEBStr(Currency value, int decimals);
// The places behind the decimal point ("," or ".", the first one), not counting trailing "0" and
// blanks: "12,500" 1, "12." 0, "3" 0, "0,1250" 3.
[[nodiscard]] int CountDecimals(const QString& value);

enum TGAEBDateKind : uint8_t { gdkDate, gdkTime, gdkYearMonth, gdkYearWeek };

struct GAEBDateParts {
  int year = 0, month = 0, day = 0, week = 0;
  int hour = 0, minute = 0, second = 0, msec = 0;
};
// Cuts the trimmed text into numbers at the separators of the kind (blank, "-" and "T" for dates; blank and ":"
// for times); a token that is no number in 0..65535 counts 0; a week token may start with "W".
[[nodiscard]] GAEBDateParts GAEBStrToDateParts(const QString& text, TGAEBDateKind kind);
// The date or time of a text: gdkDate the date, gdkTime the time of day, gdkYearMonth the first of the
// month, gdkYearWeek the Monday of that ISO week. False, `value` unchanged, when the parts form none.
[[nodiscard]] bool TryGAEBStrToDate(const QString& text, TGAEBDateKind kind, TDateTime& value);
// "2021-05-31", "14:05:00", "2021-05", "2021-W07" (ISO week with the year the week belongs to).
[[nodiscard]] QString GAEBDateToStr(TGAEBDateKind kind, TDateTime value);

// GUIDs: 36 characters without braces, upper case; reading accepts either case and ignores an
// invalid text (nothing).
[[nodiscard]] QString GAEBGuidToStr(const QUuid& guid);
[[nodiscard]] std::optional<QUuid> GAEBStrToGuid(const QString& text);

// --- Text parts ---------------------------------------------------------------------------------------------

// One part of a text element: a plain part (Body alone) or a complement with caption, body and tail.
struct TNTextPart {
  XmlNode Caption;
  XmlNode Body;
  XmlNode Tail;
  bool Complement = false;
  TComplementType DataType = ctString;
  bool Bidder = false;
  int32_t KNr = 0;
  QStringList Data;  // picture references of the part
  int32_t ArtChrIdent = 0;
  QString GUID;
  bool Empty = false;  // a complement flagged Empty="Yes": its body only holds the place of a value
  void Clear() { *this = TNTextPart(); }
};

// A complement found while a text was assembled, with where it stands in the text.
struct TKNrPart {
  int32_t KNr = 0;
  bool Bidder = false;
  TDBDTextInfo Pos;
  int32_t ArtChrIdent = 0;
  QString GUID;
  void Clear() { *this = TKNrPart(); }
};
