#include "output/RUZU.Proj.BQ.Dev.RTF.Long.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <QFile>

#include "foundation/Exceptions.h"
#include "foundation/Stream.h"
#include "model/ItemText.h"
#include "output/tests/PrintFixture.h"
#include "output/tests/RtfBalance.h"
#include "testsupport/TestSupport.h"
#include "text/RUZU.Lib.TextParams.Std.h"
#include "text/Utils.RTF.Std.h"
#include "text/Utils.Text.Access.FmtEditor.h"
#include "text/Utils.Text.Access.h"

namespace {

class LongPrintoutTest : public PrintFixture {
 protected:
  LongPrintoutTest() { Reset(); }

  // A new device for the next printout, in bidder mode with the controller's settings.
  void Reset() {
    device_ = std::make_unique<TBQRTFDevice>(&Project());
    BidderMode(*device_);
    device_->Summary = true;
    device_->SignLine = true;
    device_->WriteText2 = true;
    device_->OnMessage = [this](TProjectDevice&, const QString& text) { messages_ << text; };
  }
  // The whole document, printed into memory.
  QByteArray Print(bool blank = false) {
    device_->Blank = blank;
    MemoryStream target;
    device_->SetStream(&target);
    device_->WriteBQ(*root_);
    device_->SetStream(nullptr);
    return target.Bytes();
  }
  // The text between the first occurrence of `from` and the next CR LF.
  static QByteArray LineOf(const QByteArray& rtf, const QByteArray& from) {
    const qsizetype at = rtf.indexOf(from);
    if (at < 0) return {};
    return rtf.mid(at, rtf.indexOf("\r\n", at) - at);
  }

  std::unique_ptr<TBQRTFDevice> device_;
  QStringList messages_;
};

// The page header comes from the events; without one the column header is built after it.
TEST_F(LongPrintoutTest, ColumnHeaderAndStyles) {
  device_->OnGetPart = [](TBQRTFDevice&, Stream* stream, QByteArray&, TGetPart part) {
    if (part != gpHeader || !stream) return false;
    stream->WriteBytes("\\header ");
    return true;
  };
  const QByteArray rtf = Print();
  EXPECT_TRUE(
      rtf.contains("{\\header {\\tqr\\tx7199\\tqr\\tx9598 Pos.Nr.\\tab Einheitspr. EUR\\tab Gesamtpr. EUR"
                   "\\par\\par}\r\n}"));
  EXPECT_TRUE(
      rtf.contains("\\tqr\\tx4705\\tx4847\\tqr\\tx7199\\tqr\\tx9598 \\widctlpar\\adjustright \\f0\\fs20\\lang1031 "
                   "\\sbasedon0\\snext0 Masse;}"));
  EXPECT_TRUE(
      rtf.contains("\\widctlpar\\li1133\\ri2948\\adjustright\\keep \\f0\\fs20\\lang1031 \\sbasedon0\\snext1 Text;}"));
  EXPECT_TRUE(rtfcheck::CheckGroups(rtf).balanced);
}

// Found in the long list of a tender whose remarks took half the printable width: a text with no
// line of prices below it fills the page right of the numbers; a position's text keeps the width
// chosen for it, beside the price columns.
TEST_F(LongPrintoutTest, TextsWithoutPricesFillThePage) {
  const QByteArray rtf = Print();
  struct Case {
    const char* text;
    const char* indents;  // what follows the paragraph's style number
  };
  const Case cases[] = {
      {"Vorbemerkung zu den Erdarbeiten (Langtext)", "\\widctlpar\\li1133\\adjustright"},
      {"Hinweis zum Aushub (Langtext)", "\\widctlpar\\li1133\\adjustright"},
      {"Nur Hinweise in diesem Abschnitt (Langtext)", "\\widctlpar\\li1133\\adjustright"},
      {"Aushub (Langtext)", "\\widctlpar\\li1133\\ri2948\\adjustright"},
      {"Mauerwerk KS (Langtext)", "\\widctlpar\\li1133\\ri2948\\adjustright"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const qsizetype at = rtf.indexOf(c.text);
    ASSERT_GT(at, 0);
    const QByteArray format = rtf.mid(rtf.lastIndexOf("\\pard\\s", at), 60);
    EXPECT_TRUE(format.contains(c.indents)) << format.constData();
  }
}

TEST_F(LongPrintoutTest, QuantityLinesPricedAndBlank) {
  TBQItem* removed = Position(s01_, "01.0060", "Entfallen", 3, "m", "5");
  removed->SetIsRemoved(TBQItem::ckEstimate, true);
  removed->Post();
  TBQBiddData* bid = removed->GetBiddData(bidder_id_);
  bid->Assign(removed->GetCalcData(TBQItem::ckEstimate));
  bid->Post();
  const QByteArray u15(15, '_'), u18(18, '_'), u10(10, '_');
  struct Case {
    const char* name;
    bool blank;
    QByteArray expected;
  };
  const Case cases[] = {
      {"priced position", false, "{\\tab 10,00\\tab m\\tab 20,00\\tab 200,00\\par}"},
      {"priced components", false, "{\\tab Lohn:\\tab 12,00\\par}"},
      {"free quantity priced", false, "{\\tab 5,00\\tab m3\\tab 7,50\\tab 37,50\\par}"},
      {"unit price only", false, "{\\tab 2,00\\tab h\\tab 50,00\\tab nur Einheitspreis\\par}"},
      {"not in the sums", false, "{\\tab 3,00\\tab m\\tab 5,00\\tab (15,00)\\par}"},
      {"discount line", false, "{\\tab GP: 10.000,00 abzgl. 3,00 % Nachlass= 300,00\\par}"},
      {"section sum", false, "{\\tab Summe Gliederungsstufe 01 Erdarbeiten\\tab 237,50\\par}"},
      {"blank position keeps the tender's quantity", true,
       "{\\tab 10,00\\tab m\\tab " + u15 + "\\tab " + u18 + "\\par}"},
      {"blank components", true, "{\\tab Stoffe:\\tab " + u15 + "\\par}"},
      {"blank free quantity", true, "{\\tab " + u10 + "\\tab m3\\tab " + u15 + "\\tab " + u18 + "\\par}"},
      {"blank unit price only", true, "{\\tab 2,00\\tab h\\tab " + u15 + "\\tab nur Einheitspreis\\par}"},
      {"blank markup", true, "{\\tab " + u10 + "\\tab % von\\tab " + u15 + "\\tab " + u18 + "\\par}"},
      {"blank section sum", true, "{\\tab Summe Gliederungsstufe 02 Mauerwerk\\tab " + u18 + "\\par}"},
  };
  const QByteArray priced = Print(false);
  Reset();
  const QByteArray blank = Print(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE((c.blank ? blank : priced).contains(c.expected)) << c.expected.constData();
  }
  // A priced position without a unit price leaves its total empty, bracketed when it does not count.
  bid->FUP().Clear();
  bid->Post();
  Reset();
  EXPECT_TRUE(Print(false).contains("{\\tab 3,00\\tab m\\tab \\tab ()\\par}"));
}

TEST_F(LongPrintoutTest, EmptySumsAndPageBreaks) {
  const QByteArray section03_sum = "Summe Gliederungsstufe 03 Hinweise\\tab 0,00";
  for (const bool suppress : {false, true}) {
    SCOPED_TRACE(suppress);
    Reset();
    device_->SuppressEmptySums = suppress;
    const QByteArray rtf = Print();
    EXPECT_EQ(rtf.contains(section03_sum), !suppress);
    EXPECT_EQ(rtf.contains("{\\b Gliederungsstufe 03\\cell}"), !suppress);  // the sums table
    // Section 01 follows the BQ heading, which has no text; section 02 follows a remark.
    const qsizetype s01 = rtf.indexOf("{01\\tab Gliederungsstufe: Erdarbeiten");
    const qsizetype s02 = rtf.indexOf("{02\\tab Gliederungsstufe: Mauerwerk");
    ASSERT_GT(s01, 0);
    ASSERT_GT(s02, 0);
    EXPECT_FALSE(rtf.mid(rtf.lastIndexOf("}\\par", s01), s01 - rtf.lastIndexOf("}\\par", s01)).contains("\\page"));
    EXPECT_TRUE(rtf.mid(rtf.lastIndexOf("}\\par", s02), s02 - rtf.lastIndexOf("}\\par", s02)).contains("\\page"));
  }
}

TEST_F(LongPrintoutTest, ListedMarkupPrintsAtTenPointInABlankList) {
  QByteArray markup_text;
  device_->OnTextReady = [this, &markup_text](TBQRTFDevice&, TBQItem& item, TTextKind, QByteArray& text) {
    if (&item == markup_) markup_text = text;
  };
  device_->DefTextFontSize = 8;
  Print(true);
  EXPECT_TRUE(markup_text.contains("\\tqr\\tx1700\\tqr\\tx3401\\tqr\\tx5102")) << markup_text.constData();
  EXPECT_TRUE(markup_text.contains("\\fs20")) << markup_text.constData();
  EXPECT_TRUE(markup_text.contains("02.0010\\tab 100,00\\tab ____________\\tab ______________"));
}

TEST_F(LongPrintoutTest, SumsTableRowsByLevel) {
  // Four levels below a fresh BQ, one position at the bottom.
  TBQItem* bq = NewBQ(QStringLiteral("2"));
  TBQItem* parent = bq;
  for (const char* no : {"1", "1.1", "1.1.1", "1.1.1.1"}) parent = Section(parent, no, "Ebene");
  Position(parent, "1.1.1.1.1", "Position", 1, "St", "10");
  device_->SetDevCalcKind(TProjectDevice::dckItem);  // the tender's own prices
  const QByteArray rtf = [&] {
    MemoryStream target;
    device_->SetStream(&target);
    device_->WriteBQ(*bq);
    return target.Bytes();
  }();
  for (const char* height : {"\\trrh850", "\\trrh467", "\\trrh396", "\\trrh372"}) {
    SCOPED_TRACE(height);
    EXPECT_TRUE(rtf.contains(height));
  }
  // The deepest level is plain and indented; the others bold.
  EXPECT_TRUE(
      rtf.contains("\\intbl\\trrh372{      Gliederungsstufe 1.1.1.1\\cell}{Ebene\\cell}{\\qr 10,00 EUR\\cell}\\row"));
  EXPECT_TRUE(
      rtf.contains("\\intbl\\trrh850{\\b Gliederungsstufe 1\\cell}{\\b Ebene\\cell}{\\b\\qr 10,00 EUR\\cell}\\row"));
  // One level only: bold.
  Reset();
  EXPECT_TRUE(Print().contains("\\intbl\\trrh850{\\b Gliederungsstufe 01\\cell}"));
}

// A BQ of one section with one position of 10000.00, with or without a BQ discount of 2 %.
class SummaryTest : public LongPrintoutTest {
 protected:
  QByteArray PrintSmall(double nachlass, bool bq_discount, bool vat = true, const char* price = "10000") {
    TBQItem* bq = NewBQ(QStringLiteral("9"));
    Position(Section(bq, "1", "Alles"), "1.1", "Pauschal", 1, "psch", price);
    TBQBidder* bidder = bq->BQData()->Bidders()->Add();
    if (vat) bidder->FVAT().SetAsFloat(19);
    bidder->Post();
    const int64_t id = bidder->FID().AsLargeInt();
    bq->Enum([id](TBQItem* item) { item->GetBiddData(id)->Assign(item->GetCalcData(TBQItem::ckEstimate)); }, true);
    if (bq_discount) {
      TBQBiddData* data = bq->GetBiddData(id);
      data->SetDiscountKind(dkPercent);
      data->FDiscount().SetAsFloat(2);
      data->Post();
    }
    device_->SetBidderID(id);
    device_->SetNachlass(nachlass);
    MemoryStream target;
    device_->SetStream(&target);
    device_->WriteBQ(*bq);
    return target.Bytes();
  }
};

TEST_F(SummaryTest, DiscountNetVatAndGross) {
  const QByteArray end = "\\keepn\\par\r\n\\keepn\\par\r\n";
  struct Case {
    const char* name;
    double nachlass;
    bool bq_discount;
    bool vat;
    std::vector<QByteArray> present;
    std::vector<QByteArray> absent;
  };
  const Case cases[] = {
      {"no discount",
       0,
       false,
       true,
       {"\\tab Gesamt netto\\tab 10.000,00 EUR" + end, "\\tab zzgl. 19,0 % MwSt.\\tab 1.900,00 EUR" + end,
        "\\tab Gesamt brutto\\tab 11.900,00 EUR\\keepn\\par\r\n}"},
       {"Summe gesamt"}},
      {"BQ discount in small print on the net line",
       0,
       true,
       true,
       {"\\tab Gesamt netto{\\b0\\fs16  10.000,00 EUR abzgl. 2,00 % Nachlass= 200,00 EUR}\\tab "
        "9.800,00 EUR" +
        end},
       {"Summe gesamt"}},
      {"discount of 3 percent",
       3,
       false,
       true,
       {"\\tab Summe gesamt\\tab 10.000,00 EUR" + end, "\\tab abzgl. 3,00 % Nachlass\\tab 300,00 EUR" + end,
        "\\tab Gesamt netto\\tab 9.700,00 EUR" + end, "\\tab Gesamt brutto\\tab 11.543,00 EUR"},
       {}},
      {"no VAT anywhere",
       0,
       false,
       false,
       {"\\tab zzgl. 0,0 % MwSt.\\tab 0,00 EUR" + end, "\\tab Gesamt brutto\\tab 10.000,00 EUR"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    if (!c.vat) {
      // Nowhere: neither the project nor the header the device took from it when it was made.
      Project().FVAT().Clear();
      device_->LVInfo().VAT().Clear();
    }
    const QByteArray rtf = PrintSmall(c.nachlass, c.bq_discount, c.vat);
    for (const QByteArray& text : c.present) EXPECT_TRUE(rtf.contains(text)) << text.constData();
    for (const QByteArray& text : c.absent) EXPECT_FALSE(rtf.contains(text)) << text.constData();
    EXPECT_TRUE(rtfcheck::CheckGroups(rtf).balanced);
  }
}

// A gross the money range cannot hold was printed as the net, a figure the bid never has, then as
// nothing, as if the bid had no gross. It says that it is too large, as the grid's gross row does.
TEST_F(SummaryTest, AGrossBeyondTheMoneyRangeIsNotPrintedAsTheNet) {
  const QByteArray rtf = PrintSmall(0, false, true, "800000000000000");
  EXPECT_TRUE(rtf.contains("\\tab zzgl. 19,0 % MwSt.\\tab 152.000.000.000.000,00 EUR"));
  EXPECT_FALSE(rtf.contains("\\tab Gesamt brutto\\tab 800.000.000.000.000,00 EUR"));
  EXPECT_TRUE(rtf.contains("\\tab Gesamt brutto\\tab zu gro\\'df\\keepn\\par"));
  EXPECT_TRUE(rtfcheck::CheckGroups(rtf).balanced);
}

TEST_F(LongPrintoutTest, SignatureLine) {
  struct Case {
    const char* name;
    QString text;
    QByteArray expected;
  };
  const Case cases[] = {
      {"standard line", QString(),
       "{\\trowd\\trgaph0\\trleft0 \\clbrdrt\\brdrs\\brdrw10\\cellx9637 \r\n\\intbl{\\ql \\f0\\fs16 "
       "Ort/Datum/Stempel/rechtsverbindliche Unterschrift\\cell}\\row}"},
      {"plain text escaped", QStringLiteral("Firma {Müller}"), "Firma \\{M\\'fcller\\}"},
      {"RTF merged", QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\f0 Gezeichnet\\par}"), "\\f1 Gezeichnet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    device_->SignLineText = c.text;
    const QByteArray rtf = Print();
    EXPECT_TRUE(rtf.contains(c.expected)) << rtf.mid(rtf.indexOf("\\sb2267")).constData();
    EXPECT_TRUE(rtfcheck::CheckGroups(rtf).balanced);
  }
}

TEST_F(LongPrintoutTest, TableOfContentsField) {
  device_->TOCKind = tocFirst;
  const QByteArray rtf = Print();
  EXPECT_TRUE(rtf.contains("{\\field\\fldedit{\\*\\fldinst TOC \\\\o \"1-2\" }}"));  // one section level
  EXPECT_TRUE(rtf.contains("\\pgnrestart\\pgnstarts1\\pgnucrm"));
  TBQItem* inner = Section(s02_, "02.01", "Innen");
  Position(inner, "02.01.0010", "Innenwand", 1, "m2", "1");
  Reset();
  device_->TOCKind = tocFirst;
  EXPECT_TRUE(Print().contains("{\\field\\fldedit{\\*\\fldinst TOC \\\\o \"1-3\" }}"));
  Reset();
  device_->TOCKind = tocLast;
  device_->TOCExtended = true;
  const QByteArray extended = Print();
  EXPECT_TRUE(extended.contains("{\\*\\bkmkstart TOC_" + QByteArray::number(inner->FID().AsLargeInt()) + "}"));
  EXPECT_TRUE(extended.contains("{\\fldrslt {02.01 Gliederungsstufe: Innen}{\\field{\\*\\fldinst {PAGEREF TOC_"));
  EXPECT_TRUE(rtfcheck::CheckGroups(extended).balanced);
}

// Texts, notes and pictures come from tender files and the bidder: whatever they hold, the printout
// stays one balanced document, and a picture that does not read is named.
// The bidder's entries stand in the item's gaps; the tender's text keeps its own gaps.
TEST_F(LongPrintoutTest, ItemTextCarriesTheBiddersTextAdditions) {
  Text(p20_, "Fabrikat: '          '");
  TStdTextParams params;
  params.Init(RTFToTextA(p20_->FText().AsAnsiString(), false));
  ASSERT_TRUE(p20_->WriteTextParams(&params));
  p20_->Post();
  std::unique_ptr<TTextParams> filled = p20_->CreateTextParams();
  ASSERT_TRUE(filled);
  ASSERT_EQ(filled->EntryCount(), 1);
  filled->SetEntry(0, QStringLiteral("Muster 7"));
  Bid(p20_)->WriteParams(filled.get());
  Bid(p20_)->Post();
  const QByteArray rtf = Print();
  EXPECT_TRUE(rtf.contains("Fabrikat: 'Muster 7' (Langtext)"));
  EXPECT_FALSE(rtf.contains("Fabrikat: '          '"));
  EXPECT_TRUE(rtfcheck::CheckGroups(rtf).balanced);
}

TEST_F(LongPrintoutTest, HostileTextsNotesAndPictures) {
  const QByteArray texts[] = {
      "{\\rtf1\\ansi{\\fonttbl{\\f0 A;}}\\f0 offen {{{ nie geschlossen",
      "{\\rtf1 }}}}}} zu viele",
      "{\\rtf1\\ansi\\bin5 {}{}",
      QByteArray("\0\xff\\'zz{\\*\\unknown}", 18),
      "kein RTF mit {Klammern} und \\Backslash",
  };
  TBQItem* target = p20_;
  for (const QByteArray& text : texts) {
    SCOPED_TRACE(text.toHex().constData());
    target->FText().SetAsAnsiString(text);
    target->FImage().SetAsBytes(QByteArray("kein Bild"));
    target->Post();
    Bid(target)->FNotice().SetAsString(QString::fromLatin1(text));
    Bid(target)->Post();
    target->FNotice().SetAsAnsiString(text);
    target->Post();
    for (const bool blank : {false, true}) {
      Reset();
      messages_.clear();
      const QByteArray rtf = Print(blank);
      EXPECT_TRUE(rtfcheck::CheckGroups(rtf).balanced);
      EXPECT_TRUE(rtf.contains("Gesamt brutto"));
      EXPECT_TRUE(messages_.contains(
          QStringLiteral("Eine Grafik der Position \"01.0020\" ist nicht lesbar und wird nicht gedruckt.")));
    }
  }
}

// Item texts prepared ahead on worker threads make the same document as texts prepared one by one
// while writing: text additions, position references (left to the writing thread), notes of the
// bid and of the tender, markup lists and the events, on a BQ large enough to keep workers busy
// and to be gathered in several windows.
TEST_F(LongPrintoutTest, TextsPreparedAheadGiveTheSameDocument) {
  // Shapes are numbered program-wide, so two printouts never share their numbers.
  const auto without_shape_ids = [](QByteArray rtf) {
    for (qsizetype at = rtf.indexOf("\\shplid"); at >= 0; at = rtf.indexOf("\\shplid", at + 1)) {
      qsizetype end = at + 7;
      while (end < rtf.size() && rtf[end] >= '0' && rtf[end] <= '9') ++end;
      rtf.remove(at + 7, end - at - 7);
    }
    return rtf;
  };
  const auto with_addition = [this](TBQItem* item, const QString& value) {
    Text(item, "Fabrikat: '          '");
    TStdTextParams params;
    params.Init(RTFToTextA(item->FText().AsAnsiString(), false));
    ASSERT_TRUE(item->WriteTextParams(&params));
    item->Post();
    std::unique_ptr<TTextParams> filled = item->CreateTextParams();
    ASSERT_TRUE(filled);
    filled->SetEntry(0, value);
    Bid(item)->WriteParams(filled.get());
    Bid(item)->Post();
  };
  const auto reference = [](TBQItem* item, TBQItem* target, const char* kind) {
    const QByteArray id = QByteArray::number(target->FID().AsLargeInt());
    item->FText().SetAsAnsiString("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\plain\\f0\\fs20 wie " +
                                  QByteArray(kind) + id + ">, sonst {\\b fett}\\par}");
    item->Post();
  };
  with_addition(p20_, QStringLiteral("Muster 7"));
  reference(p10_, q10_, "<P=");
  Bid(p30_)->FNotice().SetAsString(QStringLiteral("Lieferzeit 3 Wochen"));
  Bid(p30_)->Post();
  q10_->FNotice().SetAsAnsiString("{\\rtf1\\ansi Hinweis {\\i kursiv}\\par}");
  q10_->Post();
  TBQItem* s04 = Section(root_, "04", "Ausbau");
  for (int n = 0; n < 600; ++n) {  // more than the texts gathered ahead at a time
    const QByteArray no = "04." + QByteArray::number(n + 1).rightJustified(4, '0');
    TBQItem* item = Position(s04, no.constData(), "Ausbau", 1 + n % 5, "m", "12.5");
    Bid(item)->Assign(item->GetCalcData(TBQItem::ckEstimate));
    if (n % 3 == 0) with_addition(item, QStringLiteral("Muster %1").arg(n));
    if (n % 3 == 1) reference(item, n % 2 ? p40_ : q10_, n % 2 ? "<p=" : "<P=");
    if (n % 4 == 0) Bid(item)->FNotice().SetAsString(QStringLiteral("Notiz %1").arg(n));
    Bid(item)->Post();
  }

  struct Case {
    const char* name;
    std::function<void(TBQRTFDevice&)> setup;
  };
  const Case cases[] = {
      {"controller's settings", [](TBQRTFDevice&) {}},
      {"short text from the first line, line added",
       [](TBQRTFDevice& device) {
         device.HidePosShortText = true;
         device.AddToPosition = QStringLiteral("Angebot gilt 4 Wochen.");
       }},
      // The program gives a text with the bidder's additions put in, and the device prints it as it stands.
      {"blank, texts from the events",
       [this](TBQRTFDevice& device) {
         device.Blank = true;
         device.OnTextNeeded = [this](TBQRTFDevice&, TBQItem& item, TTextKind kind, QByteArray& text) {
           if (kind != tkText1) {
             text = "Notiz aus dem Ereignis";
             return;
           }
           text = item.FText().AsAnsiString();
           if (std::unique_ptr<TTextParams> additions = ItemAdditions(item, Bid(&item))) {
             TFmtEdit edit;
             edit.ED().SetNativeText(text);
             PutInAdditions(edit.ED(), *additions);
             text = edit.ED().NativeText();
           }
         };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray documents[3];
    QStringList ready[3];
    const int workers[3] = {0, 1, 3};
    for (int run = 0; run < 3; ++run) {
      Reset();
      c.setup(*device_);
      device_->AheadWorkers = workers[run];
      QStringList& order = ready[run];
      device_->OnTextReady = [&order](TBQRTFDevice&, TBQItem& item, TTextKind, QByteArray& text) {
        order << item.FNo().AsString();
        text.insert(text.lastIndexOf('}'), "\\par geprueft");
      };
      const bool blank = device_->Blank;
      documents[run] = without_shape_ids(Print(blank));
    }
    const QByteArray& serial = documents[0];
    EXPECT_TRUE(serial.contains("'Muster 7'"));
    EXPECT_TRUE(serial.contains("'Muster 57'"));
    EXPECT_TRUE(serial.contains("wie 02.0010, sonst"));
    EXPECT_TRUE(serial.contains("wie 01.0040, sonst"));
    EXPECT_TRUE(serial.contains("geprueft"));
    EXPECT_TRUE(rtfcheck::CheckGroups(serial).balanced);
    for (int run = 1; run < 3; ++run) {
      SCOPED_TRACE(testing::Message() << workers[run] << " workers");
      EXPECT_EQ(documents[run], serial);
      EXPECT_EQ(ready[run], ready[0]);
    }
  }
}

// The document is written only at the end: a run that fails keeps the old file.
TEST_F(LongPrintoutTest, FailedPrintKeepsTheOldFile) {
  testsupport::TempFolder folder;
  const QString file = folder.File(QStringLiteral("lv.rtf"));
  {
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("altes LV");
  }
  device_->SetFileName(file);
  device_->OnTextNeeded = [this](TBQRTFDevice&, TBQItem& item, TTextKind, QByteArray&) {
    if (&item == q10_) throw Exception(QStringLiteral("Text nicht lesbar"));
  };
  EXPECT_THROW(device_->WriteBQ(*root_), Exception);
  QFile check(file);
  ASSERT_TRUE(check.open(QIODevice::ReadOnly));
  EXPECT_EQ(check.readAll(), "altes LV");
  device_->OnTextNeeded = nullptr;
  device_->WriteBQ(*root_);
  check.close();
  ASSERT_TRUE(check.open(QIODevice::ReadOnly));
  EXPECT_TRUE(check.readAll().startsWith("{\\rtf1"));
}

// A long text that begins with the item's caption prints the caption once, in the heading; a text
// that only begins like it keeps its first paragraph, and so does the short text taken from it.
TEST_F(LongPrintoutTest, CaptionThatOpensTheTextPrintsOnce) {
  const auto text = [](TBQItem* item, const QByteArray& body) {
    item->FText().SetAsAnsiString("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\plain\\f0\\fs20 " +
                                  body + "}");
    item->Post();
  };
  text(p10_, "AUSHUB  \\par\\par Boden der Klasse 3 ausheben.\\par");  // the caption in other case and blanks
  text(p20_, "Boden abfahren und entsorgen\\par Auf Deponie.\\par");   // only the beginning
  text(s02_, "Mauerwerk\\par Abschnitt Mauerwerk.\\par");              // a section's text
  text(remark_, "Hinweis zum Aushub\\par");                            // nothing but the caption
  const QByteArray rtf = Print();
  EXPECT_EQ(rtf.count("AUSHUB"), 0);
  EXPECT_TRUE(rtf.contains("Boden der Klasse 3 ausheben."));
  EXPECT_TRUE(rtf.contains("Boden abfahren und entsorgen"));
  EXPECT_TRUE(rtf.contains("Abschnitt Mauerwerk."));
  // "Mauerwerk" stands in the section's heading, its sum line and the sums table only.
  const QByteArray heading = LineOf(rtf, "02\\tab ");
  EXPECT_TRUE(heading.contains("Mauerwerk")) << heading.constData();
  const qsizetype text_at = rtf.indexOf("Abschnitt Mauerwerk.");
  EXPECT_EQ(rtf.mid(rtf.indexOf("02\\tab "), text_at - rtf.indexOf("02\\tab ")).count("Mauerwerk"), 1);
  EXPECT_EQ(rtf.count("Hinweis zum Aushub"), 1);  // the remark's heading, no text below it

  Reset();
  device_->HidePosShortText = true;
  text(p10_, "Aushub\\par Boden der Klasse 3 ausheben.\\par");
  const QByteArray hidden = Print();
  EXPECT_TRUE(hidden.contains("Boden der Klasse 3 ausheben."));
  EXPECT_TRUE(rtfcheck::CheckGroups(hidden).balanced);
}

// An alternative group (a section that is not summed) of 850,00 with 3 % off: the printout said
// "(Summe 850,00 abzgl. 3,00 % Nachlass= 850,00)" and "(0,00)", offering it at nothing. It prints
// 25,50 off and 824,50, in brackets as a total that does not count in the BQ's. A surcharge (-5 %)
// prints with the figures it gives.
TEST_F(LongPrintoutTest, DiscountsOfAnAlternativeGroupAndASurchargePrintTheirTotals) {
  TBQItem* group = Section(root_, "04", "Pflaster alternativ");
  group->FBaseNo().SetAsInteger(2);
  group->FAlterNo().SetAsInteger(1);
  group->Post();
  TBQItem* stone = Position(group, "04.0010", "Pflaster", 10, "m2", "85");
  TBQItem* surcharge = Section(root_, "05", "Zuschlag");
  TBQItem* night = Position(surcharge, "05.0010", "Nachtarbeit", 1, "psch", "11520");
  for (TBQItem* item : {group, stone, surcharge, night}) Bid(item)->Assign(item->GetCalcData(TBQItem::ckEstimate));
  for (const auto& [section, percent] : {std::pair{group, 3.0}, std::pair{surcharge, -5.0}}) {
    Bid(section)->FDiscount().SetAsFloat(percent);
    Bid(section)->Post();
  }
  const QByteArray rtf = Print();
  EXPECT_EQ(LineOf(rtf, "{\\tab Summe Gliederungsstufe 04 Pflaster alternativ"),
            "{\\tab Summe Gliederungsstufe 04 Pflaster alternativ\\tab (824,50)\\par}\\pard\\plain");
  EXPECT_TRUE(rtf.contains("(Summe 850,00 abzgl. 3,00 % Nachlass= 25,50)")) << rtf.constData();
  EXPECT_EQ(LineOf(rtf, "{\\tab Summe Gliederungsstufe 05 Zuschlag"),
            "{\\tab Summe Gliederungsstufe 05 Zuschlag\\tab 12.096,00\\par}\\pard\\plain");
  EXPECT_TRUE(rtf.contains("Summe 11.520,00 abzgl. -5,00 % Nachlass= -576,00")) << rtf.constData();
  // The sums table alike.
  EXPECT_TRUE(rtf.contains("{\\b\\qr (824,50 EUR)\\cell}")) << rtf.constData();
  EXPECT_TRUE(rtf.contains("{\\b\\qr 12.096,00 EUR\\cell}")) << rtf.constData();
}

// Section 01 priced beyond the money range, each of its totals fitting: the printout showed 0,00 EUR
// for the section and a summary without it. Now the section's sum and every amount of the summary say
// "zu groß"; a blank printout shows none.
TEST_F(LongPrintoutTest, ATotalBeyondTheMoneyRangeIsPrintedAsTooLarge) {
  PriceSection01BeyondTheRange();
  ExpectTooLarge(Print(), 5);
  EXPECT_FALSE(Print(true).contains(kTooLargeRtf));
}

// The net of the bid fits the money range, its gross does not: the gross was printed empty, as if the
// bid had none. It says "zu groß"; a blank printout shows none.
TEST_F(LongPrintoutTest, AGrossBeyondTheMoneyRangeIsPrintedAsTooLarge) {
  PriceGrossBeyondTheRange();
  ExpectGrossTooLarge(Print());
  EXPECT_FALSE(Print(true).contains(kTooLargeRtf));
}

}  // namespace
