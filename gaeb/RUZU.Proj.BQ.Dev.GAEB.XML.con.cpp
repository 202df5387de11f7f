/*
 * Translates between the text found in GAEB XML files and typed values such as versions, flags,
 * codes, numbers, dates and GUIDs, in both directions. The functions are free-standing and share
 * only constant tables, whose row order is tied to enum values or to 1-based codes. When reading,
 * a node is found by its local name, its text is matched against a table or parsed, and unusable
 * text becomes a default, an "unknown" value or a false or empty result. When writing, the target
 * version picks the spelling and the namespace, and numbers are rounded as decimal text before
 * they go out. Where a version may be unknown or too new, it is first mapped to one that can be
 * written.
 */
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.con.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#include "foundation/FormatSettings.h"
#include "foundation/Utils.DateFct.h"
#include "gaeb/internal/XmlElements.h"

using namespace Qt::StringLiterals;

namespace {

// Number, date and namespace path of each version, indexed by TGAEBXMLVersion. The namespace path
// of 3.2 and later is built from the phase; "" marks those.
struct VersionRow {
  const char16_t* number;
  const char16_t* date;
  const char16_t* path;  // nullptr: no namespace
};
// The version value is used directly as the index, so a new enum value needs its row at the same
// position. The loops further down that end at gxv33a must then be extended as well.
constexpr std::array<VersionRow, 10> kVersions = {{
    {u"", u"", nullptr},                             // gxvUnknown
    {u"2.0", u"2002-11", nullptr},                   // gxv20
    {u"2.1", u"2003-07", u"/GAEB_DA_XML/20030611"},  // gxv21
    {u"3.0", u"2004-07", u"/GAEB_DA_XML/200407"},    // gxv30
    {u"3.1", u"2007-11", u"/GAEB_DA_XML/200407"},    // gxv31
    {u"3.1", u"2009-12", u"/GAEB_DA_XML/200407"},    // gxv31a
    {u"3.2", u"2013-10", u""},                       // gxv32
    {u"3.3", u"2019-05", u""},                       // gxv33
    {u"3.3", u"2021-05", u""},                       // gxv33a
    {u"", u"", nullptr},                             // gxvAbove
}};

// Upper bound for indexing kVersions, whose last row belongs to gxvAbove.
bool IsValidVersion(TGAEBXMLVersion v) { return v <= gxvAbove; }

bool SameText(const QString& a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The index of the text among `texts` (letter case ignored, blanks around the text ignored), -1 if none.
template <size_t N>
int IndexOfText(const QString& text, const std::array<const char16_t*, N>& texts) {
  const QString t = text.trimmed();
  for (size_t i = 0; i < N; ++i) {
    if (SameText(t, QStringView(texts[i]))) return static_cast<int>(i);
  }
  return -1;
}

// 0 for an empty text, the 1-based index of a known code, -1 otherwise.
template <size_t N>
int CodeValue(const QString& text, const std::array<const char16_t*, N>& codes) {
  // An absent entry and an unrecognised one stay distinguishable: blank text gives 0, "ClosedProc"
  // at index 1 of kAwardCats gives 2, and a text outside the table gives -1.
  if (text.trimmed().isEmpty()) return 0;
  const int i = IndexOfText(text, codes);
  return i < 0 ? -1 : i + 1;
}

// The position plus one is the numeric value that callers see, so inserting or reordering entries
// changes the meaning of existing values. The same holds for the two tables below.
constexpr std::array<const char16_t*, 7> kAwardCats = {u"OpenProc",   u"ClosedProc", u"NegProc", u"OpenCall",
                                                       u"SelectCall", u"NegCont",    u"IntNATO"};
constexpr std::array<const char16_t*, 3> kAwardSpecialTypes = {u"Maint", u"MastAgree", u"MastMaintAgree"};
constexpr std::array<const char16_t*, 5> kSectorTypes = {u"Crafts", u"Industry", u"Dealer", u"UtilityComp", u"Other"};

// Must stay in the order of GAEBCtlgType: CtlgTypeText indexes this table with the enum value, and
// CtlgTypeFromText casts the found index back to it.
constexpr std::array<const char16_t*, 11> kCtlgTypes = {
    u"cost group DIN 276-81",
    u"cost group DIN 276-93",
    u"cost group DIN 276-06",
    u"cost group DIN 276-1 2008-12",
    u"cost group DIN 276 2018-12",
    u"cost group DIN-1 276 2018-12",
    u"locality",
    u"work category",
    u"cost unit",
    u"BIM",
    u"miscellaneous",
};

// A plain decimal text: optional sign, digits with at most one "." (which must have a digit around
// it), optional exponent. Written into `out` as ASCII for the number parser.
bool NormalizeNumber(const QString& text, std::string& out) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return false;
  // A comma is accepted as the decimal separator too, so "1,234" reads as 1.234, while "1.234,5"
  // is refused.
  const bool has_point = t.contains(u'.');
  const bool has_comma = t.contains(u',');
  if (has_point && has_comma) return false;  // grouping is no part of a file's numbers
  // From here on a false result can leave a partial number in `out`, so callers must look at the
  // return value first.
  out.clear();
  out.reserve(static_cast<size_t>(t.size()));
  int i = 0;
  const int n = static_cast<int>(t.size());
  // A leading plus is dropped because std::from_chars does not accept one; the minus is kept.
  if (t[i] == u'+' || t[i] == u'-') {
    if (t[i] == u'-') out.push_back('-');
    ++i;
  }
  int digits = 0;
  int separators = 0;
  for (; i < n; ++i) {
    const QChar c = t[i];
    if (c >= u'0' && c <= u'9') {
      out.push_back(static_cast<char>(c.unicode()));
      ++digits;
    } else if (c == u'.' || c == u',') {
      if (++separators > 1) return false;
      out.push_back('.');
    } else {
      break;
    }
  }
  // Refuses texts without a mantissa digit, such as "-", "." or "e5". Either side of the separator
  // may be empty, so "5." and ".5" pass.
  if (digits == 0) return false;
  if (i < n) {
    if (t[i] != u'e' && t[i] != u'E') return false;
    out.push_back('e');
    ++i;
    // Unlike the leading sign, a plus in the exponent can be copied, since std::from_chars accepts
    // it there.
    if (i < n && (t[i] == u'+' || t[i] == u'-')) out.push_back(static_cast<char>(t[i++].unicode()));
    int exp_digits = 0;
    for (; i < n && t[i] >= u'0' && t[i] <= u'9'; ++i, ++exp_digits) out.push_back(static_cast<char>(t[i].unicode()));
    // The exponent needs at least one digit and must end the text, so "1e" and "1e5x" both fail.
    if (exp_digits == 0 || i < n) return false;
  }
  return true;
}

// Rounds a plain decimal text ("-123.4567", no exponent) half away from zero to `decimals` places
// and pads it to exactly that many.
QString RoundDecimalText(QByteArrayView text, int decimals) {
  // Works on the digits rather than on a double, so no binary error enters the rounding.
  // `decimals` must not be negative; both callers raise negative values to 0 beforehand. The sign
  // is set aside here so that rounding acts on the magnitude, which is what makes it go away from
  // zero.
  const bool negative = text.startsWith('-');
  if (negative) text = text.sliced(1);
  const qsizetype dot = text.indexOf('.');
  QByteArray whole = (dot < 0 ? text : text.first(dot)).toByteArray();
  QByteArray frac = dot < 0 ? QByteArray() : text.sliced(dot + 1).toByteArray();
  if (whole.isEmpty()) whole = "0";
  const qsizetype keep = decimals;
  if (frac.size() > keep) {
    // The first dropped digit alone decides, since anything after it cannot turn a value below
    // half into one above it.
    const bool up = frac[keep] >= '5';
    frac.truncate(keep);
    if (up) {
      // Add one unit in the last kept place, carrying into the whole part.
      QByteArray digits = whole + frac;
      // For "9.996" with 2 places the digits are "999". Every 9 turns into 0 and k runs below 0,
      // so a 1 is put in front, giving "1000" and finally "10.00".
      qsizetype k = digits.size() - 1;
      while (k >= 0 && digits[k] == '9') digits[k--] = '0';
      if (k >= 0) {
        digits[k] = static_cast<char>(digits[k] + 1);
      } else {
        digits.prepend('1');
      }
      // Split by counting from the right, because the carry may have made the digits one longer
      // than before.
      whole = digits.first(digits.size() - keep);
      frac = digits.sliced(digits.size() - keep);
    }
  }
  frac.append(keep - frac.size(), '0');
  const auto all_zero = [](const QByteArray& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == '0'; });
  };
  QByteArray result;
  // The sign is decided after rounding, so "-0.004" with 2 places becomes "0.00" and not "-0.00".
  if (negative && !(all_zero(whole) && all_zero(frac))) result += '-';
  result += whole;
  if (keep > 0) result += '.' + frac;
  return QString::fromLatin1(result);
}

// DayOfWeek counts from Sunday as 1, so Sunday gives 6 % 7 + 1 = 7 and Monday gives 7 % 7 + 1 = 1.
int IsoDayOfWeek(TDateTime date) { return (DayOfWeek(date) + 5) % 7 + 1; }  // Monday 1 .. Sunday 7

// The Monday of ISO week `week` of `year`; nothing when the year has no such week.
std::optional<TDateTime> MondayOfIsoWeek(int year, int week) {
  if (week < 1 || week > 53) return std::nullopt;
  // 4 January lies in ISO week 1 of its year, so going back to that week's Monday gives a fixed
  // starting point. In 2020 it is a Saturday, day 6, and minus 5 days leads to 30 December 2019.
  const std::optional<TDateTime> jan4 = TryEncodeDate(year, 1, 4);
  if (!jan4) return std::nullopt;
  const TDateTime monday = *jan4 - (IsoDayOfWeek(*jan4) - 1) + (week - 1) * 7;
  // Catches week 53 in years with 52 weeks. For 2021 the computed Monday is 3 January 2022, whose
  // Thursday falls in 2022, so there is no result; for 2020 the Thursday is 31 December 2020 and
  // the week stands.
  if (YearOfDate(monday + 3) != year) return std::nullopt;  // the Thursday decides the week's year
  return monday;
}

// Width is a minimum: a longer number keeps all its digits.
QString Pad(int value, int width) { return QString::number(value).rightJustified(width, u'0'); }

}  // namespace

// --- Versions ---

QString GAEBXMLVersionNumber(TGAEBXMLVersion version) {
  return IsValidVersion(version) ? QString::fromUtf16(kVersions[version].number) : QString();
}

QString GAEBXMLVersionDate(TGAEBXMLVersion version) {
  return IsValidVersion(version) ? QString::fromUtf16(kVersions[version].date) : QString();
}

QString GAEBXMLVersionDisplay(TGAEBXMLVersion version, const QString& above_text) {
  if (version == gxvAbove) return above_text;
  // From 3.1 on the number alone is ambiguous, as 3.1 and 3.3 each have two rows, so the date is
  // added, as in "3.1 2009-12". GAEBXMLVersionFromText compares against exactly these texts, so
  // changing the format here also changes what is recognised there.
  if (version >= gxv31 && version <= gxv33a) return GAEBXMLVersionNumber(version) + u' ' + GAEBXMLVersionDate(version);
  return GAEBXMLVersionNumber(version);
}

QString GAEBXMLVersionEnum() {
  QStringList texts;
  for (int v = gxv20; v <= gxv33a; ++v) texts << GAEBXMLVersionDisplay(static_cast<TGAEBXMLVersion>(v));
  return texts.join(u"\r\n"_s);
}

TGAEBXMLVersion GAEBXMLWrittenVersion(TGAEBXMLVersion version) {
  // The result lies between gxv20 and gxv33a, which lets GetNameSpace index the table without a
  // check of its own.
  return (version == gxvUnknown || version >= gxvAbove) ? gxv33a : version;
}

TGAEBXMLVersion GAEBXMLVersionFromText(const QString& text, QString& kept) {
  // Cleared first, so `kept` holds text only when the result is gxvAbove.
  kept.clear();
  // First pass: the full display text must match exactly. It runs down to gxvUnknown, whose
  // display text is empty, so an empty text ends here as unknown.
  for (int v = gxv33a; v >= gxvUnknown; --v) {
    const auto version = static_cast<TGAEBXMLVersion>(v);
    if (text == GAEBXMLVersionDisplay(version)) return version;
  }
  const qsizetype blank = text.indexOf(u' ');
  const QString number = blank < 0 ? text : text.left(blank);
  if (!number.isEmpty()) {
    // Second pass: only the part before the first blank counts, newest version first. A bare "3.1"
    // therefore becomes gxv31a and a bare "3.3" becomes gxv33a, as does a known number followed by
    // an unfamiliar date.
    for (int v = gxv33a; v >= gxv20; --v) {
      const auto version = static_cast<TGAEBXMLVersion>(v);
      if (number == GAEBXMLVersionNumber(version)) return version;
    }
  }
  // A newer version than this program knows: kept as it was read, written as 3.3a.
  double value = 0;
  // The comma is ruled out separately because ValGetNumber would take "3,4" as 3.4. With a point,
  // "3.4" is kept and reported as gxvAbove.
  if (!text.contains(u',') && ValGetNumber(text, value) && value > 3.3) {
    kept = text;
    return gxvAbove;
  }
  return gxvUnknown;
}

QString GetNameSpace(TGAEBXMLVersion version, TGAEBKind phase) {
  // An unknown or too new version gets the namespace of 3.3, matching the version it is written
  // as.
  const TGAEBXMLVersion v = GAEBXMLWrittenVersion(version);
  const VersionRow& row = kVersions[v];
  // Version 2.0 has no namespace, so its elements get an empty one.
  if (row.path == nullptr) return {};
  if (row.path[0] != u'\0') return QString::fromUtf16(kGAEBNameSpaceRoot) + QString::fromUtf16(row.path);
  // Only the number enters the path, not the date, so gxv33 and gxv33a share one namespace for a
  // given phase.
  return QString::fromUtf16(kGAEBNameSpaceRoot) + u"/GAEB_DA_XML/DA"_s + GAEBKindText(phase) + u'/' +
         GAEBXMLVersionNumber(v);
}

// --- Reading elements ---

bool GAEBNameIs(XmlNode node, QStringView name) {
  const char* written = node.NameUtf8();
  // Anything up to the first colon is skipped, so "g:Item" matches "Item". The namespace itself is
  // not compared, which lets files with and without prefixes read alike.
  if (const char* colon = std::strchr(written, ':')) written = colon + 1;
  return gaeb::internal::NameEquals(written, name);
}

XmlNode GAEBChild(XmlNode element, QStringView name) {
  // Looks at direct children only and takes the first match in document order; without a match the
  // node returned is null, which callers test with IsNull.
  for (XmlNode c = element.FirstChild(); c; c = c.NextSibling())
    if (c.Type() == XmlNodeType::kElement && GAEBNameIs(c, name)) return c;
  return {};
}

std::vector<XmlNode> GAEBChildren(XmlNode element, QStringView name) {
  std::vector<XmlNode> out;
  for (XmlNode c = element.FirstChild(); c; c = c.NextSibling())
    if (c.Type() == XmlNodeType::kElement && GAEBNameIs(c, name)) out.push_back(c);
  return out;
}

QString GAEBChildText(XmlNode element, QStringView name) { return GAEBChild(element, name).Text(); }

QString GAEBAttr(XmlNode element, QStringView name) {
  // Attributes are asked for only on a real element, so a failed lookup can be passed straight in
  // and gives an empty text.
  if (element.IsNull() || element.Type() != XmlNodeType::kElement) return {};
  for (XmlNode a = element.FirstAttribute(); a; a = a.NextAttribute())
    if (GAEBNameIs(a, name)) return a.Text();
  return {};
}

// --- Element creation ---

XmlNode AddElement(XmlNode parent, QStringView name, const QString& name_space, bool insert_after, XmlNode reference) {
  return XMLCreateNode(parent, name, name_space, XmlNodeType::kElement, insert_after, reference);
}

XmlNode AddAttribute(XmlNode element, QStringView name, const QString& name_space) {
  return XMLCreateAttribute(element, name, name_space);
}

XmlNode AddTextElement(XmlNode parent, QStringView name, const QString& text, const QString& name_space) {
  XmlNode element = AddElement(parent, name, name_space);
  element.SetText(text);
  return element;
}

QStringList GAEBUnindentedElements() {
  return {u"ComplCaption"_s, u"ComplBody"_s, u"ComplTail"_s, u"Text"_s, u"AddText"_s, u"TextOutlTxt"_s, u"LblTx"_s};
}

// --- Flags ---

bool ReadFlag(XmlNode element, const GAEBFlag& flag, bool default_value, TGAEBXMLVersion version) {
  // The default applies only when the element or its flag child is absent. A flag that is present
  // but empty, or holds some other word, reads as false even if the default is true.
  if (element.IsNull()) return default_value;
  const XmlNode child = GAEBChild(element, QStringView(flag.name));
  if (child.IsNull()) return default_value;
  const QString text = child.Text().trimmed();
  return SameText(text, version == gxv20 ? QStringView(flag.label20) : u"Yes");
}

XmlNode WriteFlag(XmlNode parent, const GAEBFlag& flag, bool value, bool write_no, TGAEBXMLVersion version,
                  const QString& name_space) {
  // Version 2.0 has one label for a set flag and no text for an unset one, so `write_no` has no
  // effect and false returns a null node.
  if (version == gxv20) {
    return value ? AddTextElement(parent, flag.name, QString::fromUtf16(flag.label20), name_space) : XmlNode();
  }
  if (value) return AddTextElement(parent, flag.name, u"Yes"_s, name_space);
  // Without `write_no` a false value leaves no trace, and ReadFlag then returns its default. A
  // flag whose reading default is true needs the explicit "No" to survive a round trip.
  if (write_no) return AddTextElement(parent, flag.name, u"No"_s, name_space);
  return {};
}

// --- Enumerated texts ---

QString GAEBEnumWrite(const GAEBEnumText& value, TGAEBXMLVersion version) {
  return QString::fromUtf16(version == gxv20 ? value.text20 : value.code);
}

bool GAEBEnumIs(const QString& text, const GAEBEnumText& value) {
  // Both spellings are accepted whatever the file's version, whereas GAEBEnumWrite picks one by
  // version.
  const QString t = text.trimmed();
  return SameText(t, QStringView(value.text20)) || SameText(t, QStringView(value.code));
}

QString AwardCatText(int value) {
  // The 0 and -1 that AwardCatFromText gives for blank and unrecognised text fall outside the
  // range and come back as an empty text.
  return value >= 1 && value <= static_cast<int>(kAwardCats.size()) ? QString::fromUtf16(kAwardCats[value - 1])
                                                                    : QString();
}
int AwardCatFromText(const QString& text) { return CodeValue(text, kAwardCats); }

QString AwardSpecialTypeText(int value) {
  return value >= 1 && value <= static_cast<int>(kAwardSpecialTypes.size())
             ? QString::fromUtf16(kAwardSpecialTypes[value - 1])
             : QString();
}
int AwardSpecialTypeFromText(const QString& text) { return CodeValue(text, kAwardSpecialTypes); }

int SectorTypeFromText(const QString& text) { return CodeValue(text, kSectorTypes); }

TCOPhase COPhaseFromText(const QString& text) {
  // Long and short spellings stand in pairs, one pair per phase, in the order of the enum values
  // starting at copCallChangOrder.
  constexpr std::array<const char16_t*, 6> kTexts = {u"Bid call for change order", u"CallChangOrder",
                                                     u"Supplemental bid",          u"SupplBid",
                                                     u"Supplemental agreement",    u"SupplAgree"};
  const int i = IndexOfText(text, kTexts);
  // Halving the index joins each pair: "SupplBid" at index 3 gives 3 / 2 = 1, the value after
  // copCallChangOrder, just like "Supplemental bid" at index 2.
  return i < 0 ? copUnknown : static_cast<TCOPhase>(copCallChangOrder + i / 2);
}

TCOState COStatusFromText(const QString& text) {
  struct Row {
    const char16_t* text;
    TCOState state;
  };
  // Some states have two spellings and others one, so each row names its state instead of deriving
  // it from the position as COPhaseFromText does.
  constexpr Row kRows[] = {
      {u"Recognized", cosRecog},
      {u"Recog", cosRecog},
      {u"Filed", cosFiled},
      {u"Offered", cosOffered},
      {u"Withdrawn", cosWithdrawn},
      {u"Rejected", cosRejected},
      {u"Objection to rejection", cosObjToRecj},
      {u"ObjToRecj", cosObjToRecj},
      {u"Formally acknowledged", cosFormAckn},
      {u"FormAckn", cosFormAckn},
      {u"Approved", cosApproved},
  };
  const QString t = text.trimmed();
  for (const Row& row : kRows) {
    if (SameText(t, QStringView(row.text))) return row.state;
  }
  return cosUnknown;
}

TCOInit COInitFromText(const QString& text) {
  constexpr std::array<const char16_t*, 2> kTexts = {u"Owner", u"Contractor"};
  const int i = IndexOfText(text, kTexts);
  // Relies on the enum value for the contractor coming directly after coiOwner.
  return i < 0 ? coiUnknown : static_cast<TCOInit>(coiOwner + i);
}

QString CtlgTypeText(GAEBCtlgType type) {
  return type >= 0 && type < static_cast<int>(kCtlgTypes.size()) ? QString::fromUtf16(kCtlgTypes[type]) : QString();
}

// An unrecognised text yields the value -1 cast to the enum. CtlgTypeText checks for negative
// values before indexing, so that result can be passed back to it.
GAEBCtlgType CtlgTypeFromText(const QString& text) { return static_cast<GAEBCtlgType>(IndexOfText(text, kCtlgTypes)); }

GAEBCtlgType CtlgTypeForWriting(TGAEBXMLVersion version, TCGType type, int din276_sub_kind, int year) {
  switch (type) {
    case cgtLocality:
      return kCtlgLocality;
    case cgtWorkCategory:
      return kCtlgWorkCategory;
    case cgtCostUnit:
      return kCtlgCostUnit;
    case cgtDIN276:
      break;
    default:
      return kCtlgMisc;
  }
  // Only sub-kind 1 has catalogue names per edition; for the others the year is not looked at.
  if (din276_sub_kind != 1) return kCtlgMisc;
  // The editions each version can name; a version that cannot name the edition writes "miscellaneous".
  const TGAEBXMLVersion v = GAEBXMLWrittenVersion(version);
  switch (year) {
    case 1981:
      return kCtlgDIN276_81;
    case 1993:
      return kCtlgDIN276_93;
    case 2006:
      return v >= gxv31 ? kCtlgDIN276_06 : kCtlgMisc;
    case 2008:
      // The limit lies between the two 3.1 rows: the 2008 edition is named from gxv31a on, while
      // gxv31 falls back to miscellaneous.
      return v >= gxv31a ? kCtlgDIN276_08 : kCtlgMisc;
    case 2018:
      // Reading knows two spellings of the 2018 edition, but this is the one written.
      return v >= gxv33 ? kCtlgDIN276_18 : kCtlgMisc;
    default:
      return kCtlgMisc;
  }
}

// Drops the edition of a DIN 276 catalogue; CtlgTypeDIN276Kind supplies it from the same value.
TCGType CtlgTypeCGType(GAEBCtlgType type) {
  switch (type) {
    case kCtlgDIN276_81:
    case kCtlgDIN276_93:
    case kCtlgDIN276_06:
    case kCtlgDIN276_08:
    case kCtlgDIN276_18:
    case kCtlgDIN276_18Alt:
      return cgtDIN276;
    case kCtlgLocality:
      return cgtLocality;
    case kCtlgWorkCategory:
      return cgtWorkCategory;
    case kCtlgCostUnit:
      return cgtCostUnit;
    case kCtlgBIM:
      return cgtBIM;
    case kCtlgMisc:
      return cgtMisc;
    default:
      return cgtUnknown;
  }
}

TDIN2761Kind CtlgTypeDIN276Kind(GAEBCtlgType type) {
  switch (type) {
    case kCtlgDIN276_81:
      return dk1981;
    case kCtlgDIN276_93:
      return dk1993;
    case kCtlgDIN276_06:
      return dk2006;
    case kCtlgDIN276_08:
      return dk2008;
    case kCtlgDIN276_18:
    // Both 2018 spellings lead to the same edition, so the difference is lost after reading.
    case kCtlgDIN276_18Alt:
      return dk2018;
    default:
      return dkNot;
  }
}

QString UPComponentType(const QString& name) {
  struct Row {
    const char16_t* type;
    std::array<const char16_t*, 5> names;
  };
  static constexpr Row kRows[] = {
      {u"Wages", {u"Lohn", u"Löhne"}},
      {u"Materials", {u"Material", u"Materialien", u"Stoff", u"Stoffe"}},
      {u"Plant", {u"Maschine", u"Maschinen", u"Maschineneinsatz", u"Gerät", u"Geräte"}},
      {u"Miscellaneous", {u"Sonstige", u"Sonstiges"}},
  };
  for (const Row& row : kRows) {
    for (const char16_t* n : row.names) {
      // Rows with fewer than five names are filled up with null pointers, which must be skipped
      // before comparing. The whole name has to match apart from letter case, and blanks around it
      // are not trimmed here.
      if (n != nullptr && SameText(name, QStringView(n))) return QString::fromUtf16(row.type);
    }
  }
  return u"Unknown"_s;
}

QString GAEBCutText(const QString& text, int max_length) {
  // A negative length means no limit.
  if (max_length < 0 || text.size() <= max_length) return text;
  qsizetype n = max_length;
  // The length counts UTF-16 units. If the cut would fall inside a surrogate pair, its first half
  // is dropped as well, so the result can be one unit shorter than allowed.
  if (n > 0 && text[n - 1].isHighSurrogate()) --n;
  return text.left(n);
}

// --- Values ---

bool ValGetNumber(const QString& text, double& value) {
  std::string ascii;
  if (!NormalizeNumber(text, ascii)) return false;
  double parsed = 0;
  const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), parsed);
  // Demands that the whole text was used and the number fits a double, so "1e999" fails. `value`
  // is assigned only after this, so a failure leaves the caller's variable as it was.
  if (ec != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

double ValGetFloatDef(const QString& text) {
  double value = 0;
  // Unreadable text and a real zero look the same here; use ValGetNumber where the difference
  // matters.
  return ValGetNumber(text, value) ? value : 0;
}

int64_t ValGetTrunc(const QString& text) {
  const double value = std::trunc(ValGetFloatDef(text));
  // Casting a double outside the int64_t range is undefined behaviour, so large values are clamped
  // before the cast. Fractions are cut towards zero: "-2.7" gives -2.
  if (value >= 9.2233720368547748e18) return std::numeric_limits<int64_t>::max();
  if (value <= -9.2233720368547748e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

std::optional<Currency> ValGetCurrency(const QString& text) { return FileNumber(text).ToCurrency(); }

QString FloatToGAEBStr(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  // Infinity and NaN have no decimal text to round, so they are written as zero.
  if (!std::isfinite(value)) value = 0;
  char buf[512];  // enough for every double in fixed notation
  // Without a precision this gives the shortest text that reads back as the same double. 2.675
  // thus arrives as "2.675" and rounds to "2.68", although the stored binary value lies slightly
  // below it.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return RoundDecimalText("0", decimals);
  return RoundDecimalText(QByteArrayView(buf, end - buf), decimals);
}

QString CurrToGAEBStr(Currency value, int decimals) {
  if (decimals < 0) decimals = 0;
  // The raw value counts ten-thousandths, hence the point four places from the right.
  const int64_t raw = value.Raw();
  // The magnitude as unsigned, so the most negative amount has one too.
  const uint64_t magnitude = raw < 0 ? uint64_t{0} - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
  QByteArray digits = QByteArray::number(static_cast<qulonglong>(magnitude));
  // At least five digits leave one before the point: raw 5 becomes "00005" and then "0.0005",
  // while 12345 becomes "1.2345".
  if (digits.size() < 5) digits.prepend(5 - digits.size(), '0');
  digits.insert(digits.size() - 4, '.');
  if (raw < 0) digits.prepend('-');
  return RoundDecimalText(digits, decimals);
}

int CountDecimals(const QString& value) {
  qsizetype sep = -1;
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (value[i] == u',' || value[i] == u'.') {
      sep = i;
      break;
    }
  }
  if (sep < 0) return 0;
  qsizetype end = value.size();
  while (end > sep + 1 && (value[end - 1] == u'0' || value[end - 1] == u' ')) --end;
  return static_cast<int>(end - sep - 1);
}

GAEBDateParts GAEBStrToDateParts(const QString& text, TGAEBDateKind kind) {
  const bool time = kind == gdkTime;
  QStringList tokens;
  QString token;
  for (const QChar c : text.trimmed()) {
    // Splitting at "T" separates a time that follows a date, and since only the first three tokens
    // are used for a date, that time is ignored.
    const bool separator = c == u' ' || (time ? c == u':' : (c == u'-' || c == u'T'));
    if (separator) {
      tokens << token;
      token.clear();
    } else {
      token += c;
    }
  }
  tokens << token;
  int index = 0;
  // Each call consumes one token, so the order of the calls below is the order of the fields in
  // the text. Missing, unreadable or out-of-range tokens give 0, and an empty token between two
  // separators still takes up its place.
  auto next = [&tokens, &index](bool week) {
    if (index >= tokens.size()) return 0;
    QString t = tokens[index++].trimmed();
    // Accepts the week with or without its letter: "2020-W53" and "2020-53" both give week 53.
    if (week && (t.startsWith(u'W') || t.startsWith(u'w'))) t.remove(0, 1);
    bool ok = false;
    const int v = t.toInt(&ok);
    return ok && v >= 0 && v <= 65535 ? v : 0;
  };
  GAEBDateParts parts;
  switch (kind) {
    case gdkDate:
      parts.year = next(false);
      parts.month = next(false);
      parts.day = next(false);
      break;
    case gdkTime:
      parts.hour = next(false);
      parts.minute = next(false);
      parts.second = next(false);
      parts.msec = next(false);
      break;
    case gdkYearMonth:
      parts.year = next(false);
      parts.month = next(false);
      break;
    case gdkYearWeek:
      parts.year = next(false);
      parts.week = next(true);
      break;
  }
  return parts;
}

bool TryGAEBStrToDate(const QString& text, TGAEBDateKind kind, TDateTime& value) {
  const GAEBDateParts p = GAEBStrToDateParts(text, kind);
  std::optional<TDateTime> result;
  switch (kind) {
    case gdkDate:
      result = TryEncodeDate(p.year, p.month, p.day);
      break;
    case gdkTime:
      // Missing parts arrive as 0, so "10:30" stands for 10:30:00.
      result = TryEncodeTime(p.hour, p.minute, p.second, p.msec);
      break;
    case gdkYearMonth:
      // A month is represented by its first day and, below, a week by its Monday.
      result = TryEncodeDate(p.year, p.month, 1);
      break;
    case gdkYearWeek:
      result = MondayOfIsoWeek(p.year, p.week);
      break;
  }
  // On failure `value` keeps what the caller had in it.
  if (!result) return false;
  value = *result;
  return true;
}

QString GAEBDateToStr(TGAEBDateKind kind, TDateTime value) {
  if (!std::isfinite(value)) return {};
  switch (kind) {
    case gdkDate: {
      const DateParts d = DecodeDate(value);
      return Pad(d.year, 4) + u'-' + Pad(d.month, 2) + u'-' + Pad(d.day, 2);
    }
    case gdkTime: {
      const TimeParts t = DecodeTime(value);
      return Pad(t.hour, 2) + u':' + Pad(t.minute, 2) + u':' + Pad(t.second, 2);
    }
    case gdkYearMonth: {
      const DateParts d = DecodeDate(value);
      return Pad(d.year, 4) + u'-' + Pad(d.month, 2);
    }
    case gdkYearWeek: {
      // The year of the week, not of the day: 2021-01-01 lies in 2020-W53.
      const TDateTime thursday = std::floor(value) - IsoDayOfWeek(value) + 4;
      return Pad(YearOfDate(thursday), 4) + u"-W"_s + Pad(WeekOfYearISO(value), 2);
    }
  }
  return {};
}

QString GAEBGuidToStr(const QUuid& guid) { return guid.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> GAEBStrToGuid(const QString& text) {
  const QString t = text.trimmed();
  // The bare form has 36 characters, so a GUID already in braces is refused before braces are
  // added for the parser.
  if (t.size() != 36) return std::nullopt;
  const QUuid guid = QUuid::fromString(QString(u'{' + t + u'}'));
  // The parser reports failure as a null GUID, so the text is compared to tell a genuine all-zero
  // GUID from an unreadable one.
  if (guid.isNull() && t != u"00000000-0000-0000-0000-000000000000"_s) return std::nullopt;
  return guid;
}
