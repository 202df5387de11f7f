#include "output/RUZU.Proj.BQ.Dev.RTF.Short.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "foundation/DateTime.h"
#include "foundation/Stream.h"
#include "output/tests/PrintFixture.h"
#include "output/tests/ProportionalMeasurer.h"
#include "output/tests/RtfBalance.h"
#include "text/Utils.RTF.Hlp.h"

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

// A table row of the printout: its "\cellx" edges (twips) and the text of its first cell.
struct TableRow {
  std::vector<int> edges;
  QByteArray first_cell;
};

std::vector<TableRow> TableRows(const QByteArray& rtf) {
  std::vector<TableRow> rows;
  const QByteArrayList lines = rtf.split('\n');
  for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
    const QByteArray& row = lines[i];
    if (!row.contains("{\\trowd")) continue;
    TableRow table_row;
    for (qsizetype at = row.indexOf("\\cellx"); at >= 0; at = row.indexOf("\\cellx", at + 1)) {
      qsizetype end = at + 6;
      while (end < row.size() && std::isdigit(static_cast<unsigned char>(row.at(end)))) ++end;
      table_row.edges.push_back(row.mid(at + 6, end - at - 6).toInt());
    }
    const QByteArray& cells = lines[i + 1];  // "\intbl{\ql text\cell}..."
    const qsizetype from = cells.indexOf('{');
    table_row.first_cell = cells.mid(from + 1, cells.indexOf("\\cell}") - from - 1);
    rows.push_back(std::move(table_row));
  }
  return rows;
}

// Found in a BQ whose position numbers have 13 characters ("1.01.01.0010."): the number column's
// 16 mm broke them inside, "0." alone on the next line read as another position. The column takes
// the width of the BQ's widest number, 16 mm at the least, and the text column gives way: the number
// cell of every row (captions, headings, descriptions, positions, remarks) has that width, the text
// column's right edge and the table's stay.
TEST_F(ShortPrintoutTest, TheNumberColumnTakesTheWidestNumber) {
  printtest::ProportionalMeasurer measurer;
  struct Case {
    const char* name;
    const char* number;    // of a position added to section 01; none without
    int32_t text_column;   // the text column's width as set
    int32_t number_width;  // the number column's width printed; 0: the widest number's and a millimetre
  };
  const Case cases[] = {
      {"numbers of 7 characters: 16 mm", nullptr, 60000, 16000},
      {"a number of 13 characters", "1.01.01.0010.", 60000, 0},
      {"a text column of 32 mm gives no more than the 2 mm above 3 cm", nullptr, 32000, 18000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.number) Position(s01_, c.number, "Lange Nummer", 2, "m", "5");
    Reset();
    device_->PosColumns[TBQRTFShortDevice::pcBez].Width = c.text_column;
    const QByteArray rtf = Print();
    EXPECT_TRUE(rtfcheck::CheckGroups(rtf).balanced);
    const int32_t number_width =
        c.number_width > 0 ? c.number_width
                           : GetTextWidthTMM(QString::fromLatin1(c.number), QStringLiteral("Arial"), 8) + 1000;
    const int table = TMMToTwips(c.text_column + 110000);
    int rows = 0;
    for (const TableRow& row : TableRows(rtf)) {
      // Rows of six columns and rows of the number and the text; not the page header's date and labels.
      const bool two = row.edges.size() == 2 && std::abs(row.edges[1] - table) <= 2 && row.edges[1] != 2 * row.edges[0];
      if (!row.first_cell.startsWith("\\ql ") || row.first_cell.endsWith(':') || !(row.edges.size() == 6 || two))
        continue;
      ++rows;
      EXPECT_EQ(row.edges[0], TMMToTwips(number_width)) << row.first_cell.constData();
      // The text column gives way; each cell's twips are truncated.
      if (row.edges.size() == 6) {
        EXPECT_NEAR(row.edges[1], TMMToTwips(16000 + c.text_column), 1);
      }
    }
    EXPECT_GE(rows, 10);
    if (c.number) {
      EXPECT_TRUE(rtf.contains("{\\ql " + QByteArray(c.number) + "\\cell}"));
    }
  }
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

// Section 01 priced beyond the money range, each of its totals fitting: the printout showed 0,00 EUR
// for the section and a summary without it. Now the section's sum and every amount of the summary say
// "zu groß"; a blank printout shows none.
TEST_F(ShortPrintoutTest, ATotalBeyondTheMoneyRangeIsPrintedAsTooLarge) {
  PriceSection01BeyondTheRange();
  ExpectTooLarge(Print(), 5);
  EXPECT_FALSE(Print(true).contains(kTooLargeRtf));
}

// The net of the bid fits the money range, its gross does not: the gross was printed empty, as if the
// bid had none. It says "zu groß"; a blank printout shows none.
TEST_F(ShortPrintoutTest, AGrossBeyondTheMoneyRangeIsPrintedAsTooLarge) {
  PriceGrossBeyondTheRange();
  ExpectGrossTooLarge(Print());
  EXPECT_FALSE(Print(true).contains(kTooLargeRtf));
}

}  // namespace
