#include "gaeb/Utils.HierPars.GAEB2000.h"

#include <gtest/gtest.h>

#include "foundation/DateTime.h"
#include "testsupport/TestSupport.h"

namespace {

TEST(DA2Value, EncodesSyntaxCharactersAsEntities) {
  EXPECT_EQ(EncodeDA2Value(u"A [B] #1 & C | D"_qs), u"A &#91;B&#93; &#35;1 &#38; C &#124; D"_qs);
  EXPECT_EQ(EncodeDA2Value(u"plain \\ text; &"_qs), u"plain \\ text; &#38;"_qs);
  const QString all = u"[]#&|\\x\r\n\x01"_qs;
  EXPECT_EQ(DecodeDA2Value(EncodeDA2Value(all), false), all);
}

TEST(DA2Value, DecodesOnlyEntitiesThatNameACharacter) {
  struct Case {
    const char16_t* raw;
    const char16_t* value;
  };
  const Case cases[] = {
      {u"&#91;x&#93;", u"[x]"},
      {u"&#128512;", u"\U0001F600"},
      {u"a&#;b", u"ab"},  // an empty entity carries nothing
      // no character: kept as written
      {u"&#0;", u"&#0;"},
      {u"&#55357;", u"&#55357;"},  // a lone surrogate
      {u"&#1114112;", u"&#1114112;"},
      {u"&#99999999999;", u"&#99999999999;"},
      {u"&#999999999999999999999999999999;", u"&#999999999999999999999999999999;"},
      // not an entity at all
      {u"&#12", u"&#12"},
      {u"&#x41;", u"&#x41;"},
      {u"& #65;", u"& #65;"},
      {u"&&#38;", u"&&"},
      {u"a\\|b", u"a\\|b"},  // the bar escape belongs to structures only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.raw).toStdString());
    EXPECT_EQ(DecodeDA2Value(QString::fromUtf16(c.raw), false), QString::fromUtf16(c.value));
  }
}

TEST(DA2Struct, SplitsAtUnescapedBars) {
  struct Case {
    const char16_t* raw;
    QStringList elements;
  };
  const Case cases[] = {
      {u"a|b\\|c|", {u"a"_qs, u"b|c"_qs}},
      {u"a||b", {u"a"_qs, QString(), u"b"_qs}},
      {u"|a", {QString(), u"a"_qs}},
      {u"&#124;|x\\y", {u"|"_qs, u"x\\y"_qs}},
      {u"", {}},
      {u"|", {QString()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.raw).toStdString());
    EXPECT_EQ(SplitDA2Struct(QString::fromUtf16(c.raw)), c.elements);
  }
  const QStringList elements{u"x|y"_qs, QString(), u"[a]"_qs};
  EXPECT_EQ(SplitDA2Struct(JoinDA2Struct(elements)), elements);
  EXPECT_EQ(JoinDA2Struct({}), QString());
}

TEST(DA2Date, ReadsDayMonthYearByPosition) {
  const TDateTime date = EncodeDate(2026, 3, 7);
  EXPECT_EQ(DA2DateToStr(date), u"07.03.2026"_qs);
  EXPECT_EQ(DA2StrToDate(DA2DateToStr(date)), date);
  EXPECT_EQ(DA2StrToDate(u"07/03/2026"_qs), date);  // separators are not looked at
  for (const QString& bad : {u"2026.03.07"_qs, u"31.02.2026"_qs, u"7.3.2026"_qs, u"07.03.26"_qs, QString()}) {
    SCOPED_TRACE(bad.toStdString());
    EXPECT_EQ(DA2StrToDate(bad), 0);
  }
}

TEST(DA2Time, ReadsHoursMinutesAndOptionalSeconds) {
  EXPECT_EQ(DA2TimeToStr(EncodeTime(9, 5, 59, 0)), u"09:05"_qs);
  EXPECT_EQ(DA2StrToTime(u"9:05"_qs), EncodeTime(9, 5, 0, 0));
  EXPECT_EQ(DA2StrToTime(u"09:05:30"_qs), EncodeTime(9, 5, 30, 0));
  EXPECT_EQ(DA2StrToTime(u"09:05:xx"_qs), EncodeTime(9, 5, 0, 0));
  for (const QString& bad : {u"9"_qs, u"x:05"_qs, u"09:60"_qs, u"25:00"_qs, QString()}) {
    SCOPED_TRACE(bad.toStdString());
    EXPECT_EQ(DA2StrToTime(bad), 0);
  }
}

}  // namespace
