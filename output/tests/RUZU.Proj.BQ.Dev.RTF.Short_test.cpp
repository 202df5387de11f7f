#include "output/RUZU.Proj.BQ.Dev.RTF.Short.h"

#include <gtest/gtest.h>

#include "foundation/DateTime.h"
#include "foundation/Stream.h"
#include "output/tests/PrintFixture.h"
#include "output/tests/RtfBalance.h"

namespace {

class ShortPrintoutTest : public PrintFixture {
 protected:
  ShortPrintoutTest() {
    SetNowHook([] { return EncodeDate(2025, 12, 14); });
    Reset();
  }
  ~ShortPrintoutTest() override { SetNowHook(nullptr); }

  void Reset() {
    device_ = std::make_unique<TBQRTFShortDevice>(&Project());
    BidderMode(*device_);
    device_->Summary = true;
    device_->SignLine = true;
    device_->WriteTextParams = true;
    device_->WriteText2 = true;
  }
  QByteArray Print(bool blank = false) {
    device_->Blank = blank;
    MemoryStream target;
    device_->SetStream(&target);
    device_->WriteBQ(*root_);
    device_->SetStream(nullptr);
    return target.Bytes();
  }

  std::unique_ptr<TBQRTFShortDevice> device_;
};

TEST_F(ShortPrintoutTest, CellEdgesAndSummaryTabs) {
  const QByteArray rtf = Print();
  EXPECT_TRUE(rtfcheck::CheckGroups(rtf).balanced);
  struct Case {
    const char* name;
    QByteArray expected;
  };
  const Case cases[] = {
      {"position row", "\\cellx907 \\cellx4308 \\cellx5441 \\cellx6064 \\cellx7708 \\cellx9635 "},
      {"heading row", "\\cellx907 \\cellx9637 \r\n\\intbl{\\ql \\b 01\\cell}"},
      {"sum row", "\\cellx7710 \\cellx9637 "},
      {"page header", "\\clbrdrb\\brdrs\\brdrw10\\cellx4818 \\clbrdrb\\brdrs\\brdrw10\\cellx9636 "},
      {"date", "{\\ql 14.12.2025\\cell}"},
      {"summary tabs", "{\\keep\\keepn\\f0\\fs16\\b\\tqr\\tx7143\\tqr\\tx9637"},
      {"captions", "{\\qr Einheitspr. EUR\\cell}{\\qr Gesamtpr. EUR\\cell}"},
      {"priced position", "{\\qr 10,00\\cell}{\\ql \\li28 m\\cell}{\\qr 20,00 EUR\\cell}{\\qr 200,00 EUR\\cell}"},
      {"thousands", "{\\qr 9.700,00 EUR\\cell}"},
      {"unit price only", "{\\qr nur EP\\cell}"},
      {"summary header", "{\\ql \\b Zusammenfassung\\cell}"},
      {"net", "\\tab Gesamt netto\\tab 10.422,50 EUR\\keepn\\par"},
      {"signature", "\\cellx9637 \r\n\\intbl{\\ql \\f0\\fs16 Ort/Datum/Stempel/rechtsverbindliche Unterschrift\\cell}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(rtf.contains(c.expected)) << c.expected.constData();
  }
}

TEST_F(ShortPrintoutTest, BlankPrintout) {
  const QByteArray rtf = Print(true);
  const QByteArray u15(15, '_'), u18(18, '_'), u10(10, '_');
  const QByteArray expected[] = {
      "{\\qr 10,00\\cell}{\\ql \\li28 m\\cell}{\\qr " + u15 + "\\cell}{\\qr " + u18 + "\\cell}",
      "{\\ql Lohn\\cell}{\\qr " + u15 + "\\cell}",
      "{\\qr " + u10 + "\\cell}{\\ql \\li28 % von\\cell}",
      "\\tab Gesamt netto\\tab " + u18 + " EUR",
      "zzgl. 19,0 % MwSt. \\tab " + u18 + " EUR",
  };
  for (const QByteArray& text : expected) EXPECT_TRUE(rtf.contains(text)) << text.constData();
  EXPECT_TRUE(rtfcheck::CheckGroups(rtf).balanced);
}

TEST_F(ShortPrintoutTest, RemarksRemovedItemsAndEmptySums) {
  TBQItem* removed = Position(s01_, "01.0060", "Entfallen", 3, "m", "5");
  removed->SetIsRemoved(TBQItem::ckEstimate, true);
  removed->Post();
  QByteArray rtf = Print();
  EXPECT_FALSE(rtf.contains("01.0060"));  // removed items are left out of the short list only
  // A remark: number and text in two cells, then the spacer row.
  EXPECT_TRUE(rtf.contains("\\cellx907 \\cellx9637 \r\n\\intbl{\\ql 01.0050\\cell}{\\ql \\cell}\\row}\r\n{\\trowd"));
  EXPECT_TRUE(rtf.contains("Gliederungsstufe 03 Hinweise"));
  Reset();
  device_->SuppressEmptySums = true;
  rtf = Print();
  EXPECT_FALSE(rtf.contains("Gliederungsstufe 03 Hinweise"));
}

TEST_F(ShortPrintoutTest, NachlassAndSignLineText) {
  device_->SetNachlass(3);
  device_->SignLineText = QStringLiteral("Firma {Müller}");
  const QByteArray rtf = Print();
  EXPECT_TRUE(rtf.contains("\\tab Summe gesamt\\tab 10.422,50 EUR")) << rtf.constData();
  EXPECT_TRUE(rtf.contains("\\tab abzgl. Nachlass 3,00 %\\tab 312,68 EUR"));
  EXPECT_TRUE(rtf.contains("\\tab Gesamt netto\\tab 10.109,82 EUR"));
  EXPECT_TRUE(rtf.contains("Firma \\{M\\'fcller\\}"));
  EXPECT_TRUE(rtfcheck::CheckGroups(rtf).balanced);
}

}  // namespace
