#include "persistence/OP.Core.h"

#include <gtest/gtest.h>

#include "persistence/tests/TestClasses.h"
#include "testsupport/TestSupport.h"

TEST(OPClassMetadata, ReportsTableFieldsInDeclaredOrderAndIndexes) {
  const TOPObjectInfos& infos = *TTestRecordEx::ClassType().Infos();
  EXPECT_EQ(infos.TableName(), u"TestRecordEx");  // no table declaration: class name without "T"
  EXPECT_EQ(TTestRecord::ClassType().Infos()->TableName(), u"TestRecords");
  ASSERT_EQ(infos.Count(), 16);
  EXPECT_EQ(infos.GetItem(0).Name(), u"ExtraText");  // own fields first, then the ancestor's
  EXPECT_EQ(infos.GetItem(1).Name(), u"ID");
  EXPECT_EQ(infos.GetItem(2).Name(), u"Name");
  EXPECT_EQ(infos.GetItem(15).Name(), u"Echo");
}
