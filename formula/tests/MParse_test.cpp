#include "formula/MParse.h"

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

TEST(MathParser, Smoke) {
  TMathParser parser;
  parser.SetExpression(QStringLiteral("2*3,5+4"));
  EXPECT_EQ(parser.Value(), 11);
}
