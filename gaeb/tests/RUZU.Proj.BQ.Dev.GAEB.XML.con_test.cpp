/*
 * Pins how GAEB DA XML text is built and read back: version texts, namespaces, Yes/No flags,
 * numbers, dates, GUIDs, code words and element lookup. Most tests run a table of cases through
 * free functions, with SCOPED_TRACE naming the failing row. The version is the value that steers
 * much of it, since namespace, flag spelling, code words and catalogue types are all chosen by it.
 * Where a function fills an output parameter, the test presets it, so that both overwriting and
 * leaving it alone can be seen. The number tests run under a German locale that a scope object
 * sets and takes back.
 */
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.con.h"

#include <clocale>
#include <string>

#include <gtest/gtest.h>

#include <QLocale>

#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

const QString kRoot = u"http://www.gaeb.de"_s;

// Switches the process to a locale with "," as decimal point (where the system has one) and Qt's
// default locale to German, so a value that leaked through either would show.
class GermanLocaleScope {
 public:
  // setlocale with a null name only queries. The text it points to may be overwritten by the next
  // setlocale call, so it is copied into a std::string before the loop below switches anything.
  GermanLocaleScope() : old_c_(std::setlocale(LC_ALL, nullptr)), old_qt_(QLocale()) {
    // Systems spell the locale name differently, so the first one accepted wins. If none is
    // installed the C locale stays as it was, and only Qt's default locale is German for the test.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
      if (std::setlocale(LC_ALL, name) != nullptr) break;
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  }
  // Both settings are process-wide. Without this the tests that run later in the same binary would
  // inherit the German locale.
  ~GermanLocaleScope() {
    std::setlocale(LC_ALL, old_c_.c_str());
    QLocale::setDefault(old_qt_);
  }
  // A copy's destructor would restore the old locale while the first scope is still in use.
  GermanLocaleScope(const GermanLocaleScope&) = delete;
  GermanLocaleScope& operator=(const GermanLocaleScope&) = delete;

 private:
  std::string old_c_;
  QLocale old_qt_;
};

TEST(GAEBXMLVersions, VersionTextsMapToVersions) {
  struct Case {
    QString text;
    TGAEBXMLVersion expected;
    QString kept;
  };
  // A text that is a bare number above 3.3 gives gxvAbove and is handed back in the second
  // argument. With a suffix, the part before the blank counts only if it is a known number: "3.2
  // beta" gives gxv32, but "3.4 2025-01" gives gxvUnknown and keeps nothing.
  const Case cases[] = {
      {u"3.2 2013-10"_s, gxv32, {}}, {u"3.2"_s, gxv32, {}},
      {u"3.3"_s, gxv33a, {}},  // the newest of a shared number
      {u"3.1"_s, gxv31a, {}},        {u"3.1 2007-11"_s, gxv31, {}},
      {u"3.3 2019-05"_s, gxv33, {}}, {u"3.2 beta"_s, gxv32, {}},  // the number before the blank
      {u"2.0"_s, gxv20, {}},         {u"3.4"_s, gxvAbove, u"3.4"_s},
      {u"4"_s, gxvAbove, u"4"_s},    {u"3.4 2025-01"_s, gxvUnknown, {}},  // the whole text is no number
      {u"2.5"_s, gxvUnknown, {}},    {u"Version"_s, gxvUnknown, {}},
      {u""_s, gxvUnknown, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    // Preset so that the function has to clear it: a leftover "old" would fail every row,
    // including those that expect an empty text.
    QString kept = u"old"_s;
    EXPECT_EQ(GAEBXMLVersionFromText(c.text, kept), c.expected);
    EXPECT_EQ(kept, c.kept);
  }
}

TEST(GAEBXMLVersions, DisplayTextsReadBackAsTheirVersion) {
  // Walks the enumerators as integers, so whatever stands between gxv20 and gxv33a must be a
  // version whose display text is unique when read back. An enumerator added in between is covered
  // without a change here.
  for (int v = gxv20; v <= gxv33a; ++v) {
    const auto version = static_cast<TGAEBXMLVersion>(v);
    QString kept;
    EXPECT_EQ(GAEBXMLVersionFromText(GAEBXMLVersionDisplay(version), kept), version) << v;
  }
  EXPECT_EQ(GAEBXMLVersionDisplay(gxv31a), u"3.1 2009-12"_s);
  EXPECT_EQ(GAEBXMLVersionDisplay(gxv30), u"3.0"_s);
  EXPECT_EQ(GAEBXMLVersionDisplay(gxvAbove, u"3.4"_s), u"3.4"_s);
  // Only the head and the tail of the list are checked. The entries are parted by CR LF, and none
  // follows the last one.
  EXPECT_TRUE(GAEBXMLVersionEnum().startsWith(u"2.0\r\n2.1\r\n3.0\r\n3.1 2007-11\r\n"_s));
  EXPECT_TRUE(GAEBXMLVersionEnum().endsWith(u"\r\n3.3 2021-05"_s));
}

TEST(GAEBXMLVersions, NameSpaceFollowsVersionAndPhase) {
  struct Case {
    TGAEBXMLVersion version;
    TGAEBKind phase;
    QString expected;
  };
  // From 3.2 on the namespace carries phase and number, while 3.0, 3.1 and 3.1a share one for both
  // phases tried here. 3.3 and 3.3a differ in no part of it, so the namespace alone cannot tell
  // these two apart.
  const Case cases[] = {
      {gxv33a, gkD84, kRoot + u"/GAEB_DA_XML/DA84/3.3"_s},
      {gxv33a, gkD83, kRoot + u"/GAEB_DA_XML/DA83/3.3"_s},
      {gxv33, gkD81, kRoot + u"/GAEB_DA_XML/DA81/3.3"_s},
      {gxv32, gkD84, kRoot + u"/GAEB_DA_XML/DA84/3.2"_s},
      {gxv30, gkD84, kRoot + u"/GAEB_DA_XML/200407"_s},
      {gxv31, gkD83, kRoot + u"/GAEB_DA_XML/200407"_s},
      {gxv31a, gkD84, kRoot + u"/GAEB_DA_XML/200407"_s},
      {gxv21, gkD84, kRoot + u"/GAEB_DA_XML/20030611"_s},
      {gxv20, gkD84, QString()},
      // a version the program cannot write is written as 3.3a
      {gxvUnknown, gkD84, kRoot + u"/GAEB_DA_XML/DA84/3.3"_s},
      {gxvAbove, gkD86, kRoot + u"/GAEB_DA_XML/DA86/3.3"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << int(c.version) << ", phase " << int(c.phase));
    EXPECT_EQ(GetNameSpace(c.version, c.phase), c.expected);
  }
}

// The namespace is passed for each node, yet the expected text declares it once: the children
// inherit the root's default namespace, and the ID attribute is written without a prefix.
TEST(GAEBXMLElements, CreatedElementsCarryTheDocumentNameSpace) {
  XmlDocument doc;
  const QString ns = GetNameSpace(gxv33a, gkD84);
  XmlNode root = AddElement(doc.Node(), u"GAEB", ns);
  XmlNode award = AddElement(root, u"Award", ns);
  XmlNode info = AddElement(root, u"GAEBInfo", ns, false, award);  // before the reference
  AddTextElement(award, u"DP", u"84"_s, ns);
  AddAttribute(award, u"ID", ns).SetText(u"A1");
  EXPECT_EQ(root.FirstChild(), info);
  EXPECT_EQ(doc.Xml(), u"<GAEB xmlns=\""_s + ns + u"\"><GAEBInfo/><Award ID=\"A1\"><DP>84</DP></Award></GAEB>"_s);
}

TEST(GAEBXMLFlags, FlagsFollowTheVersion) {
  struct Case {
    TGAEBXMLVersion version;
    bool value;
    bool write_no;
    QString written;  // empty: nothing written
  };
  // Version 2.0 marks true by a fixed label in place of "Yes" and has no text for false. Later
  // versions write "No" only on request, so a false flag normally leaves no element at all.
  const Case cases[] = {
      {gxv33a, true, false, u"<P><HourIt>Yes</HourIt></P>"_s},
      {gxv33a, false, false, u"<P/>"_s},
      {gxv33a, false, true, u"<P><HourIt>No</HourIt></P>"_s},
      {gxv20, true, false, u"<P><HourIt>ID of work paid on hourly basis</HourIt></P>"_s},
      {gxv20, false, true, u"<P/>"_s},  // 2.0 writes nothing for false, even when asked for "No"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written.toStdString());
    XmlDocument doc;
    XmlNode parent = AddElement(doc.Node(), u"P", QString());
    // Rows that write nothing read back correctly because the default given to ReadFlag below is
    // false, the value they started from. With true as default, the two <P/> rows would fail.
    WriteFlag(parent, GAEBFlags::HourIt, c.value, c.write_no, c.version, QString());
    EXPECT_EQ(doc.Xml(), c.written);
    // What was written reads back as the value; a missing element as the default.
    EXPECT_EQ(ReadFlag(parent, GAEBFlags::HourIt, false, c.version), c.value);
  }
}

TEST(GAEBXMLFlags, ReadingIgnoresCaseAndKnowsTheLabelOnlyIn20) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadFromText(u"<I><KeyIt> yes </KeyIt><HourIt>ID OF WORK PAID ON HOURLY BASIS</HourIt></I>").ok);
  const XmlNode item = doc.DocumentElement();
  EXPECT_TRUE(ReadFlag(item, GAEBFlags::KeyIt, false, gxv32));
  // 2.0 does not take "Yes" for true, just as 3.0 two lines below does not take the label, so the
  // reader must be given the version of the file.
  EXPECT_FALSE(ReadFlag(item, GAEBFlags::KeyIt, false, gxv20));
  EXPECT_TRUE(ReadFlag(item, GAEBFlags::HourIt, false, gxv20));
  EXPECT_FALSE(ReadFlag(item, GAEBFlags::HourIt, false, gxv30));
  EXPECT_TRUE(ReadFlag(item, GAEBFlags::LumpSumItem, true, gxv30));  // missing: the default
  EXPECT_FALSE(ReadFlag(XmlNode(), GAEBFlags::KeyIt, false, gxv30));
}

TEST(GAEBXMLValues, WrittenNumbersIgnoreEveryLocale) {
  // Must stand before the table: the conversions run while its rows are being initialised, not in
  // the loop, and would otherwise see the old locale.
  GermanLocaleScope german;
  struct Case {
    QString written;
    QString expected;
  };
  // Currency holds ten-thousandths, so FromRaw(123456) is 12.3456 and gives 12.346 at three
  // places. FromRaw(99995) is 9.9995 and carries over to 10.00. INT64_MIN is
  // -922337203685477.5808; it has no positive counterpart in 64 bits, so rounding must not start
  // by negating it.
  const Case cases[] = {
      {FloatToGAEBStr(1234.5, 3), u"1234.500"_s},  // quantity
      {FloatToGAEBStr(3, 2), u"3.00"_s},           // discount rate
      {FloatToGAEBStr(-0.5, 0), u"-1"_s},          // half away from zero
      {FloatToGAEBStr(2.675, 2), u"2.68"_s},       // from the decimal the user sees, not the binary fraction
      {FloatToGAEBStr(999.9996, 3), u"1000.000"_s},
      {FloatToGAEBStr(-0.0004, 3), u"0.000"_s},  // no "-0.000"
      {FloatToGAEBStr(1e20, 2), u"100000000000000000000.00"_s},
      {CurrToGAEBStr(Currency::FromRaw(123456), 3), u"12.346"_s},  // unit price 12.3456
      {CurrToGAEBStr(Currency::FromRaw(123450), 2), u"12.35"_s},
      {CurrToGAEBStr(Currency::FromRaw(-123450), 2), u"-12.35"_s},
      {CurrToGAEBStr(Currency::FromRaw(5), 3), u"0.001"_s},
      {CurrToGAEBStr(Currency::FromRaw(-4), 3), u"0.000"_s},
      {CurrToGAEBStr(Currency::FromRaw(99995), 2), u"10.00"_s},
      {CurrToGAEBStr(Currency::FromRaw(10000000), 2), u"1000.00"_s},
      {CurrToGAEBStr(Currency::FromRaw(INT64_MIN), 0), u"-922337203685478"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.toStdString());
    EXPECT_EQ(c.written, c.expected);
  }
}

TEST(GAEBXMLValues, ReadNumbersTakeDotOrCommaButNoGrouping) {
  GermanLocaleScope german;
  struct Case {
    QString text;
    bool ok;
    double value;
  };
  // One dot or one comma may stand as decimal point, and an exponent is allowed. A second
  // separator is an error and not taken as grouping, so "1.250,5" is refused instead of being read
  // as 1250.5. "1e999" has the form of a number but exceeds the range of double.
  const Case cases[] = {
      {u" 12.5 "_s, true, 12.5},
      {u"12,5"_s, true, 12.5},
      {u"-3"_s, true, -3},
      {u"+0.25"_s, true, 0.25},
      {u"12."_s, true, 12},
      {u"1E3"_s, true, 1000},
      // errors leave the value unchanged
      {u"1.250,5"_s, false, 0},
      {u"1.250.5"_s, false, 0},
      {u"12 5"_s, false, 0},
      {u"12.5 EUR"_s, false, 0},
      {u"-"_s, false, 0},
      {u"."_s, false, 0},
      {u"1e"_s, false, 0},
      {u"inf"_s, false, 0},
      {u"1e999"_s, false, 0},
      {u""_s, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    // 77 occurs in no row, so a failed read that wrote anything, even 0, would show. The 0 in the
    // failing rows is not used.
    double value = 77;
    EXPECT_EQ(ValGetNumber(c.text, value), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : 77);
  }
  // Truncation goes towards zero, gives 0 for unreadable text and stops at the largest int64.
  // Currency reading rounds the fifth decimal half away from zero, 12.34565 to 12.3457, and
  // returns nullopt both for unreadable text and for amounts out of range.
  EXPECT_EQ(ValGetTrunc(u"-12.9"_s), -12);
  EXPECT_EQ(ValGetTrunc(u"x"_s), 0);
  EXPECT_EQ(ValGetTrunc(u"1e30"_s), INT64_MAX);
  EXPECT_EQ(ValGetCurrency(u"12.34565"_s), Currency::FromRaw(123457));
  EXPECT_EQ(ValGetCurrency(u"-0,00005"_s), Currency::FromRaw(-1));
  EXPECT_EQ(ValGetCurrency(u"1e30"_s), std::nullopt);
  EXPECT_EQ(ValGetCurrency(u"abc"_s), std::nullopt);
}

TEST(GAEBXMLValues, CountDecimalsKnowsCommaAndPoint) {
  GermanLocaleScope german;
  struct Case {
    QString text;
    int expected;
  };
  // Trailing zeros do not count: "12,500" has one decimal that matters and "0,1250" has three.
  const Case cases[] = {
      {u"12,500"_s, 1}, {u"12."_s, 0}, {u"3"_s, 0}, {u"0,1250"_s, 3}, {u"1.25 "_s, 2}, {u""_s, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(CountDecimals(c.text), c.expected);
  }
}

TEST(GAEBXMLValues, DatesAndTimesInFileForm) {
  // Whole days plus a fraction of a day, so one stamp serves all four kinds and each takes only
  // its own part.
  const TDateTime stamp = EncodeDate(2021, 2, 15) + EncodeTime(14, 5, 0, 0);
  EXPECT_EQ(GAEBDateToStr(gdkDate, stamp), u"2021-02-15"_s);
  EXPECT_EQ(GAEBDateToStr(gdkTime, stamp), u"14:05:00"_s);
  EXPECT_EQ(GAEBDateToStr(gdkYearMonth, stamp), u"2021-02"_s);
  EXPECT_EQ(GAEBDateToStr(gdkYearWeek, stamp), u"2021-W07"_s);
  // the week belongs to the year of its Thursday
  EXPECT_EQ(GAEBDateToStr(gdkYearWeek, EncodeDate(2021, 1, 1)), u"2020-W53"_s);
  // A Monday whose Thursday is 2 January 2025, so the week's year runs ahead of the calendar year.
  EXPECT_EQ(GAEBDateToStr(gdkYearWeek, EncodeDate(2024, 12, 30)), u"2025-W01"_s);

  struct Case {
    QString text;
    TGAEBDateKind kind;
    bool ok;
    TDateTime expected;
  };
  // A month reads as its first day and a week as its Monday. Week 53 is checked against the year:
  // 2020 has one, 2021 ends with week 52.
  const Case cases[] = {
      {u"2021-05-31"_s, gdkDate, true, EncodeDate(2021, 5, 31)},
      {u"2021-05-31T10:00"_s, gdkDate, true, EncodeDate(2021, 5, 31)},
      {u" 2021 5 31 "_s, gdkDate, true, EncodeDate(2021, 5, 31)},
      {u"14:05:00"_s, gdkTime, true, EncodeTime(14, 5, 0, 0)},
      {u"14:05"_s, gdkTime, true, EncodeTime(14, 5, 0, 0)},
      {u"2021-02"_s, gdkYearMonth, true, EncodeDate(2021, 2, 1)},
      {u"2021-W07"_s, gdkYearWeek, true, EncodeDate(2021, 2, 15)},  // the Monday
      {u"2020-w53"_s, gdkYearWeek, true, EncodeDate(2020, 12, 28)},
      {u"2025-W01"_s, gdkYearWeek, true, EncodeDate(2024, 12, 30)},
      // no such date or time: the value stays
      {u"2021-02-30"_s, gdkDate, false, 0},
      {u"2021-W53"_s, gdkYearWeek, false, 0},
      {u"2021-W00"_s, gdkYearWeek, false, 0},
      {u"25:00"_s, gdkTime, false, 0},
      {u"x-y-z"_s, gdkDate, false, 0},
      {u"99999-01-01"_s, gdkDate, false, 0},
      {u""_s, gdkDate, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    TDateTime value = -1;
    EXPECT_EQ(TryGAEBStrToDate(c.text, c.kind, value), c.ok);
    EXPECT_EQ(value, c.ok ? c.expected : -1);
  }
}

// QUuid's own text form is lower case in braces and its parser accepts braces, so the file form
// needs its own handling both ways: blanks and letter case are forgiven on reading, braces are
// not.
TEST(GAEBXMLValues, GuidsWithoutBracesInUpperCase) {
  const QUuid guid = QUuid::fromString(u"{0f8fad5b-d9cb-469f-a165-70867728950e}");
  EXPECT_EQ(GAEBGuidToStr(guid), u"0F8FAD5B-D9CB-469F-A165-70867728950E"_s);
  EXPECT_EQ(GAEBStrToGuid(u" 0f8fad5b-d9cb-469f-a165-70867728950e "_s), guid);
  EXPECT_EQ(GAEBStrToGuid(u"{0f8fad5b-d9cb-469f-a165-70867728950e}"_s), std::nullopt);
  EXPECT_EQ(GAEBStrToGuid(u"no guid at all, but 36 characters!!"_s), std::nullopt);
}

TEST(GAEBXMLCodes, EnumeratedTextsAndCodes) {
  // Writing picks the wording by version, while reading takes the long phrase and the short code
  // alike, without being told the version.
  EXPECT_EQ(GAEBEnumWrite(GAEBEnumTexts::MarkupListed, gxv20), u"Markup on all items listed in MarkupSubQty"_s);
  EXPECT_EQ(GAEBEnumWrite(GAEBEnumTexts::MarkupListed, gxv33a), u"ListInSubQty"_s);
  EXPECT_TRUE(GAEBEnumIs(u" withtotal"_s, GAEBEnumTexts::ProvisWithTotal));
  EXPECT_TRUE(GAEBEnumIs(u"WITH ITEM TOTAL"_s, GAEBEnumTexts::ProvisWithTotal));
  EXPECT_FALSE(GAEBEnumIs(u"WithoutTotal"_s, GAEBEnumTexts::ProvisWithTotal));

  EXPECT_EQ(AwardCatText(7), u"IntNATO"_s);
  EXPECT_EQ(AwardCatText(8), QString());
  EXPECT_EQ(AwardCatFromText(u"negproc"_s), 3);
  // A missing text gives 0 and an unknown one -1, so the caller can tell the two apart.
  EXPECT_EQ(AwardCatFromText(u""_s), 0);
  EXPECT_EQ(AwardCatFromText(u"Other"_s), -1);
  EXPECT_EQ(AwardSpecialTypeFromText(u"MastMaintAgree"_s), 3);
  EXPECT_EQ(SectorTypeFromText(u"UtilityComp"_s), 4);
  EXPECT_EQ(COPhaseFromText(u"Supplemental bid"_s), copSupplBid);
  EXPECT_EQ(COPhaseFromText(u"SupplAgree"_s), copSupplAgree);
  EXPECT_EQ(COStatusFromText(u"objtorecj"_s), cosObjToRecj);
  EXPECT_EQ(COStatusFromText(u"Maybe"_s), cosUnknown);
  EXPECT_EQ(COInitFromText(u"Contractor"_s), coiContractor);
}

TEST(GAEBXMLCodes, ComponentTypesByName) {
  struct Case {
    QString name;
    QString type;
  };
  // The "GERÄTE" row needs case folding beyond ASCII, because Ä has to match ä.
  const Case cases[] = {
      {u"Lohn"_s, u"Wages"_s},         {u"Stoffe"_s, u"Materials"_s},        {u"Geräte"_s, u"Plant"_s},
      {u"GERÄTE"_s, u"Plant"_s},       {u"sonstiges"_s, u"Miscellaneous"_s}, {u"X"_s, u"Unknown"_s},
      {u"Lohnanteil"_s, u"Unknown"_s},  // whole names only
      {u""_s, u"Unknown"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    EXPECT_EQ(UPComponentType(c.name), c.type);
  }
}

TEST(GAEBXMLCodes, CatalogueTypeNamesOnlyTheEditionsOfTheVersion) {
  struct Case {
    TGAEBXMLVersion version;
    TCGType type;
    int sub_kind;
    int year;
    QString expected;
  };
  // An edition the version does not know becomes "miscellaneous" and is not replaced by an older
  // one: DIN 276 of 2018 is named in 3.3 but not in 3.2, whose table row for 2008 does get a name.
  const Case cases[] = {
      {gxv33, cgtDIN276, 1, 2018, u"cost group DIN 276 2018-12"_s},
      {gxv33a, cgtDIN276, 1, 2018, u"cost group DIN 276 2018-12"_s},
      {gxv32, cgtDIN276, 1, 2018, u"miscellaneous"_s},
      {gxv32, cgtDIN276, 1, 2008, u"cost group DIN 276-1 2008-12"_s},
      {gxv31, cgtDIN276, 1, 2008, u"miscellaneous"_s},
      {gxv31, cgtDIN276, 1, 2006, u"cost group DIN 276-06"_s},
      {gxv30, cgtDIN276, 1, 2006, u"miscellaneous"_s},
      {gxv30, cgtDIN276, 1, 1981, u"cost group DIN 276-81"_s},
      {gxv30, cgtDIN276, 2, 1981, u"miscellaneous"_s},  // another DIN 276 sub-type
      {gxv33a, cgtLocality, 0, 0, u"locality"_s},
      {gxv33a, cgtCostUnit, 0, 0, u"cost unit"_s},
      {gxv33a, cgtBIM, 0, 0, u"miscellaneous"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.toStdString());
    EXPECT_EQ(CtlgTypeText(CtlgTypeForWriting(c.version, c.type, c.sub_kind, c.year)), c.expected);
  }
  // Reading knows more than writing: this variant spelling has its own constant but the same 2018
  // edition, and "BIM" is recognised although 3.3a writes that type as "miscellaneous". "cost
  // group" without an edition matches nothing.
  EXPECT_EQ(CtlgTypeFromText(u"Cost Group DIN-1 276 2018-12"_s), kCtlgDIN276_18Alt);
  EXPECT_EQ(CtlgTypeDIN276Kind(kCtlgDIN276_18Alt), dk2018);
  EXPECT_EQ(CtlgTypeCGType(CtlgTypeFromText(u"BIM"_s)), cgtBIM);
  EXPECT_EQ(CtlgTypeFromText(u"cost group"_s), kCtlgNone);
  EXPECT_EQ(CtlgTypeCGType(kCtlgNone), cgtUnknown);
}

TEST(GAEBXMLCodes, CutTextKeepsSurrogatePairsWhole) {
  EXPECT_EQ(GAEBCutText(u"abcdef"_s, 4), u"abcd"_s);
  EXPECT_EQ(GAEBCutText(u"ab"_s, 4), u"ab"_s);
  // The emoji takes two UTF-16 units, making five in all. A cut after four would leave half a
  // pair, so the result is shorter than the limit.
  EXPECT_EQ(GAEBCutText(u"abc\U0001F600"_s, 4), u"abc"_s);
}

TEST(GAEBXMLReading, NamesIgnoreLetterCaseAndPrefixesAndSkipCommentsAndInstructions) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadFromText(u"<g:Item xmlns:g=\"urn:x\" g:RNOPART=\"0010\"><!-- c --><?pi x?>"
                               u"<g:QTY>1<!-- m -->2</g:QTY><Qty>9</Qty><g:KEYIT>Yes</g:KEYIT></g:Item>")
                  .ok);
  // The plain Qty has no namespace and g:QTY has one, yet both are counted below: only the local
  // name is compared. A missing attribute gives an empty text, a missing child a null node.
  const XmlNode item = doc.DocumentElement();
  EXPECT_TRUE(GAEBNameIs(item, u"item"));
  EXPECT_EQ(GAEBChildText(item, u"Qty"), u"12"_s);  // the first of that name, comments left out
  EXPECT_EQ(GAEBChildren(item, u"qty").size(), 2u);
  EXPECT_EQ(GAEBAttr(item, u"RNoPart"), u"0010"_s);
  EXPECT_EQ(GAEBAttr(item, u"RNoIndex"), QString());
  EXPECT_TRUE(GAEBChild(item, u"UP").IsNull());
  EXPECT_TRUE(ReadFlag(item, GAEBFlags::KeyIt, false, gxv33a));
}

}  // namespace
