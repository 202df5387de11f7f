#include "foundation/Utils.StrFct.h"

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace {

using namespace Qt::StringLiterals;

TEST(StrFctEncodings, DosEncodingIsCodePage858) {
  EXPECT_EQ(OemEncoding().CodePage(), 858);
  EXPECT_EQ(OemCodePageEncoding()->CodePage(), 858);
  EXPECT_EQ(AnsiCodePageEncoding()->CodePage(), 1252);
  EXPECT_EQ(StrToOemStr(u"Maß 5 €"), QByteArray("Ma\xE1 5 \xD5"));
  EXPECT_EQ(OemStrToStr(QByteArray("Ma\xE1 5 \xD5")), u"Maß 5 €"_s);
  EXPECT_EQ(AnsiToOemStr(QByteArray("\x80 \xC4\xD6\xDC\xE4\xF6\xFC\xDF")), QByteArray("\xD5 \x8E\x99\x9A\x84\x94\x81\xE1"));
  EXPECT_TRUE(StrToOemStr(u"").isEmpty());
  EXPECT_TRUE(OemStrToStr(QByteArray()).isEmpty());
}

TEST(StrFctEncodings, KnownCodePages) {
  for (int page : {437, 850, 858, 1252, 1200, 1201, 65001}) {
    SCOPED_TRACE(page);
    EXPECT_TRUE(IsCodePageValid(page));
    EXPECT_EQ(TEncoding::GetEncoding(page)->CodePage(), page);
  }
  for (int page : {0, -1, 20127, 1251, 932}) EXPECT_FALSE(IsCodePageValid(page));
}

}  // namespace
