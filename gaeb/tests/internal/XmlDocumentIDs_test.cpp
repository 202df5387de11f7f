#include "gaeb/internal/XmlDocumentIDs.h"

#include <gtest/gtest.h>

#include <QHash>

#include "model/RUZU.DB.Project.BQ.h"
#include "model/tests/BQFixture.h"
#include "testsupport/TestSupport.h"

namespace xml_document_ids_test {

using gaeb::internal::IsXmlIdName;
using gaeb::internal::XmlDocumentIDs;
using Change = XmlDocumentIDs::Change;
using namespace Qt::StringLiterals;

TEST(XmlDocumentIDs, TellsXmlNames) {
  struct Case {
    const char16_t* id;
    bool name;
  };
  const Case cases[] = {
      {u"I1", true},   {u"_a.b-c", true}, {u"Ä1", true},  {u"BOQ_1_R", true}, {u"1a", false},
      {u"a b", false}, {u"a:b", false},   {u"-a", false}, {u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.id).toStdString());
    EXPECT_EQ(IsXmlIdName(QString::fromUtf16(c.id)), c.name);
  }
}

class XmlDocumentIDsTest : public BQTest {};

// The first item keeps a repeated ID; the others get one of their own, which never takes the ID
// another item of the tender carries; an ID that is no XML name becomes one; the own texts of the BQ
// and of sections get an ID beside their item's.
TEST_F(XmlDocumentIDsTest, EveryIDOnceAndDerivedFromTheTenders) {
  TBQItem* root = NewBQ();
  TBQItem* s1 = Child(root, ikStruct, u"01"_s);
  TBQItem* p1 = Child(s1, ikPosition, u"01.0010"_s);
  TBQItem* p2 = Child(s1, ikPosition, u"01.0020"_s);
  TBQItem* s2 = Child(root, ikStruct, u"02"_s);
  TBQItem* p3 = Child(s2, ikPosition, u"02.0010"_s);
  const QHash<const TBQItem*, QString> wanted = {
      {root, u"BOQ"_s}, {s1, u"S"_s}, {p1, u"P"_s}, {p2, u"P"_s}, {s2, u"P_2"_s}, {p3, u"1x"_s},
  };
  const XmlDocumentIDs ids(*root, [&](TBQItem& item, bool) { return wanted.value(&item); });
  struct Case {
    const TBQItem* item;
    bool remark;
    const char16_t* id;
    Change change;
  };
  const Case cases[] = {
      {root, false, u"BOQ", Change::kNone},  {s1, false, u"S", Change::kNone},   {p1, false, u"P", Change::kNone},
      {p2, false, u"P_3", Change::kDouble},  {s2, false, u"P_2", Change::kNone}, {p3, false, u"ID_1x", Change::kNoName},
      {root, true, u"BOQ_R", Change::kNone}, {s1, true, u"S_R", Change::kNone},  {s2, true, u"P_2_R", Change::kNone},
      {p1, true, u"P", Change::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.item->FNo().AsString().toStdString() << (c.remark ? " remark" : ""));
    const XmlDocumentIDs::Given& given = ids.Of(*c.item, c.remark);
    EXPECT_EQ(given.id, QString::fromUtf16(c.id));
    EXPECT_EQ(given.change, c.change);
  }
}

}  // namespace xml_document_ids_test
