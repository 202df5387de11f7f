/*
 * Checks the content section of a project: the lists it hands out, the text widths and the master
 * agreement data. Widths and agreement data are kept as text in project values, so the tests go
 * both ways, through the typed methods and through the raw values. Bad text has to end in a
 * default and not in an error.
 */
#include "model/RUZU.DB.Project.BQObj.h"

#include <gtest/gtest.h>

#include "model/tests/BQFixture.h"
#include "testsupport/TestSupport.h"

using namespace Qt::Literals::StringLiterals;

TEST_F(BQTest, ContentListsAreMadeOnceAndFreedWithTheProject) {
  TBQObj* content = Project().Content();
  EXPECT_EQ(Project().Content(), content);
  EXPECT_EQ(content->Project(), &Project());
  TBQItemList* bqs = content->BQs();
  EXPECT_EQ(content->BQs(), bqs);
  // The variant that does not load hands out the same object, so pointers from either call can be
  // mixed.
  EXPECT_EQ(content->BQsUnloaded(), bqs);
  EXPECT_EQ(bqs->BQObj(), content);
  EXPECT_EQ(content->CGs(), content->CGsUnloaded());
  EXPECT_EQ(content->Contracts(), content->ContractsUnloaded());
  EXPECT_EQ(content->Rooms(), content->RoomsUnloaded());
  EXPECT_NE(content->Resources(), nullptr);
  EXPECT_NE(content->BQBiddNotifies(), nullptr);
  TBQItem* root = NewBQ();
  Child(root, ikPosition);
  // The roots a reader added stay: the list is not loaded again.
  EXPECT_EQ(content->BQs()->FirstChild(), root);
  QString name;
  EXPECT_TRUE(content->EnumSubNames(1, name));
  EXPECT_EQ(name, u"BQs");
  // Has to come last, as content, bqs and root all point into what is freed here.
  project_.reset();  // frees the section, its lists and the trees (checked by the sanitizer build)
}

TEST_F(BQTest, WidthsFromProjectValuesOrDefaults) {
  TBQObj& content = Content();
  EXPECT_DOUBLE_EQ(content.GetWidth(TBQObj::wkNotice), 120);
  EXPECT_EQ(content.GetWidthOrigin(TBQObj::wkNotice), TBQObj::woDefault);
  content.SetWidth(TBQObj::wkNotice, 100);
  EXPECT_DOUBLE_EQ(content.GetWidth(TBQObj::wkNotice), 100);
  // The origin changes with the first value that differs from the default, here 100 instead of
  // 120.
  EXPECT_EQ(content.GetWidthOrigin(TBQObj::wkNotice), TBQObj::woProject);
  EXPECT_EQ(Project().GetProjValue(u"LT.Notice.Width"_s), u"100");
  content.SetWidth(TBQObj::wkNotice, 120);  // the default: the value goes
  EXPECT_EQ(Project().GetProjValue(u"LT.Notice.Width"_s), QString());
  EXPECT_DOUBLE_EQ(content.GetWidth(TBQObj::wkNotice), 120);

  struct Case {
    const char16_t* text;
    double std_width;
  };
  // Comma and point both work as the decimal sign, and blanks around the number are ignored. Zero,
  // negative numbers, plain text and a number with both signs fall back to the default of 115.
  const Case cases[] = {
      {u"12,5", 12.5}, {u"12.5", 12.5}, {u" 80 ", 80}, {u"0", 115}, {u"-3", 115}, {u"abc", 115}, {u"1.234,5", 115},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    Project().SetProjValue(u"LT.Std.Width"_s, QString::fromUtf16(c.text));
    content.SetWidthOrig(TBQObj::woProject, TBQObj::wkImage, 70);  // any write drops the cache
    EXPECT_DOUBLE_EQ(content.GetWidth(TBQObj::wkStd), c.std_width);
  }
  // Emptying the value brings back the default width of 115 that the position check below relies
  // on.
  Project().SetProjValue(u"LT.Std.Width"_s, QString());
  content.SetWidth(TBQObj::wkImage, 70);
  EXPECT_DOUBLE_EQ(content.GetItemTextWidth(ikBQ), 150);
  EXPECT_DOUBLE_EQ(content.GetItemTextWidth(ikSumRemark), 170);
  // The same width in thousandths: 115 becomes 115000.
  EXPECT_EQ(content.GetItemTextWidthTMM(ikPosition), 115000);
  EXPECT_EQ(TBQObj::WidthToText(TDouble(12.5)), u"12.5");
  // A null width becomes empty text, not "0".
  EXPECT_EQ(TBQObj::WidthToText(TDouble()), QString());
}

TEST_F(BQTest, MasterAgreementKindReadsNoneForBadValues) {
  TBQObj& content = Content();
  EXPECT_EQ(content.MasterAgreementKind(), TBQObj::makNone);
  content.SetMasterAgreementKind(TBQObj::makProject);
  EXPECT_EQ(content.MasterAgreementKind(), TBQObj::makProject);
  // The number is kept in the project value only because the kind is makProject at this moment, so
  // the kind has to be set first.
  content.SetMasterAgreementNo(nullptr, u"R-17"_s);
  EXPECT_EQ(content.GetMasterAgreementNo(nullptr), u"R-17");
  EXPECT_EQ(Project().GetProjValue(u"MA.No"_s), u"R-17");
  // Any other kind clears the value.
  content.SetMasterAgreementKind(TBQObj::makNone);
  // Under makNone the new text is not stored, and the R-17 from before is removed as well.
  content.SetMasterAgreementNo(nullptr, u"dropped"_s);
  EXPECT_EQ(Project().GetProjValue(u"MA.No"_s), QString());
  // A number that is no known kind, text that is no number and a negative number all read as
  // makNone.
  for (const char16_t* bad : {u"7", u"x", u"-1"}) {
    Project().SetProjValue(u"MA.Kind"_s, QString::fromUtf16(bad));
    EXPECT_EQ(content.MasterAgreementKind(), TBQObj::makNone);
  }
}
