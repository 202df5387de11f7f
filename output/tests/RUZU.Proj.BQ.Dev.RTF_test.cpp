/*
 * Tests the RTF printout device for a project with one BQ, from the collection of its print infos
 * to the finished document. The fixture builds the project, the BQ root and a device whose
 * currency masks are set at once; each test adds the items it needs and then asks the device for
 * styles, prices, texts or rates. Tests of bids first complete the item tree, then copy the
 * estimate into a bidder and switch the device to that bidder. The last tests follow the device
 * from opening to closing, where the composer's sections are dropped and the document goes to a
 * stream or a file.
 */
#include "output/RUZU.Proj.BQ.Dev.RTF.h"

#include <optional>

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"
#include "foundation/Stream.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/tests/BQFixture.h"
#include "testsupport/TestSupport.h"

namespace {

// A printout device over a project with one BQ (German settings, EUR with two decimals, discounts
// with two to three decimals).
class RTFDeviceTest : public BQTest {
 protected:
  // The decimals are set before the masks are taken from the BQ, and the expected texts rest on
  // both: 10000 prints as "10.000,00" with two decimals.
  RTFDeviceTest() {
    Project().SetLoadedDecs(TProject::dkUP, TDecs(2, 2));
    Project().SetLoadedDecs(TProject::dkTP, TDecs(2, 2));
    Project().SetLoadedDecs(TProject::dkDiscount, TDecs(2, 3));
    root_ = NewBQ(QStringLiteral("1"));
    device_ = std::make_unique<TCustBQRTFDevice>(&Project());
    device_->SetCurrMasks(*root_);
  }

  // Writes to the estimate. In bidder mode the texts read the bid, so a discount set here shows
  // there once BidEverything has run.
  static void Discount(TBQItem* item, TDiscountKind kind, double value) {
    TBQCalcData* cd = item->GetCalcData(TBQItem::ckEstimate);
    cd->FDiscountKind().SetAsInteger(kind);
    cd->FDiscount().SetAsFloat(value);
    item->Post();
  }
  // The unit price comes as text and goes through Amount. A discount of 0 leaves the field
  // untouched instead of storing a zero, and no discount kind is set here: the tests expect such a
  // discount to read as a percentage.
  static TBQItem* Position(TBQItem* parent, double quantity, const char* up, double discount = 0) {
    TBQItem* item = Child(parent, ikPosition);
    TBQCalcData* cd = item->GetCalcData(TBQItem::ckEstimate);
    cd->FQuantity().SetAsFloat(quantity);
    cd->FUP().SetAsCurrency(Amount(up));
    if (discount != 0) cd->FDiscount().SetAsFloat(discount);
    item->Post();
    return item;
  }
  // Text that is no number gives 0 without any failure, so a typing error in a test's amount shows
  // up only as a wrong price.
  static Currency Amount(const char* text) { return Currency::FromExtended(std::strtold(text, nullptr)); }
  // A bidder who takes over every estimate value, with the device in bidder mode for that bidder.
  void BidEverything() {
    // The bidder is posted before its ID is read, since the ID is the key for both the bid data of
    // the items and the device.
    TBQBidder* bidder = root_->BQData()->Bidders()->Add();
    bidder->Post();
    const int64_t id = bidder->FID().AsLargeInt();
    // The walk covers the tree as it stands now. Items added after this call get no bid, so a test
    // builds and posts its whole tree first.
    root_->Enum(
        [id](TBQItem* item) {
          // Items without calculation data for the estimate are passed over.
          if (TBQCalcData* cd = item->GetCalcData(TBQItem::ckEstimate)) item->GetBiddData(id)->Assign(cd);
        },
        true);
    device_->SetDevCalcKind(TProjectDevice::dckBidder);
    device_->SetBidderID(id);
  }
  static QString Text(const QByteArray& rtf) { return QString::fromLatin1(rtf); }

  TBQItem* root_;
  // As a member of the derived fixture, the device is destroyed before the BQTest base. Locals of
  // a test body die earlier still, so streams and callbacks handed to the device must not be used
  // after the body ends.
  std::unique_ptr<TCustBQRTFDevice> device_;
};

// ---- Print infos and styles -------------------------------------------------------------------

TEST_F(RTFDeviceTest, PrintInfosCountKindsAndLevelsInTheirOrder) {
  TBQItem* s1 = Child(root_, ikStruct, QStringLiteral("01"));
  Child(s1, ikRemark);
  TBQItem* s11 = Child(s1, ikStruct, QStringLiteral("01.01"));
  TBQItem* p1 = Child(s11, ikPosition, QStringLiteral("01.01.0010"));
  Child(p1, ikSubDescr);
  Child(s11, ikPosition, QStringLiteral("01.01.0020"));

  struct Row {
    TItemKind kind;
    int level;
    int count;
    const char* heading;  // the style name without kind texts
  };
  // The infos are ordered by kind, not by place in the tree: the remark was added before the
  // positions but follows them. The BQ and the two section levels take headings 1 to 3, positions
  // and remarks share heading 4 below them, and the sub-description gets 5.
  const Row expected[] = {
      {ikBQ, 0, 1, "heading 1"},       {ikStruct, 1, 1, "heading 2"}, {ikStruct, 2, 1, "heading 3"},
      {ikPosition, 0, 2, "heading 4"}, {ikRemark, 0, 1, "heading 4"}, {ikSubDescr, 0, 1, "heading 5"},
  };
  // The order of the passes matters: the device stays on numbered headings after the loop, and the
  // checks of "heading 4" below need that.
  for (const bool rtf3 : {true, false}) {
    SCOPED_TRACE(rtf3 ? "kind texts" : "numbered headings");
    device_->RTF_3 = rtf3;
    device_->CollectPrintInfos(*root_);
    // One BQ, two sections, one remark, two positions and one sub-description make 7. The second
    // pass expects 7 again, so collecting starts afresh and does not add up.
    EXPECT_EQ(device_->MaxProgress, 7);
    const std::vector<TPrintInfo>& infos = device_->PrintInfos();
    // An assertion and not an expectation, because the loop indexes both lists by the same
    // counter.
    ASSERT_EQ(infos.size(), std::size(expected));
    for (size_t i = 0; i < infos.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(infos[i].Kind, expected[i].kind);
      EXPECT_EQ(infos[i].Level, expected[i].level);
      EXPECT_EQ(infos[i].Count, expected[i].count);
      EXPECT_EQ(infos[i].Style, rtf3 ? infos[i].KindStr : QString::fromLatin1(expected[i].heading));
    }
  }
  EXPECT_EQ(device_->PrintInfos()[1].KindStr, TBQItem::GetKindStr(ikStruct, 1, s1));
  EXPECT_EQ(device_->IndexOfPrintInfo(ikStruct, 2), 2);
  EXPECT_EQ(device_->IndexOfPrintInfo(ikPosition, 5), 3);  // the level counts for sections only
  EXPECT_EQ(device_->IndexOfPrintInfo(ikStruct, 3), -1);

  // A kind that is not in the list sets Kind to ikUnknown and leaves the other field checked here
  // alone: Count keeps its 9.
  TPrintInfo missing;
  missing.Count = 9;
  device_->GetPrintInfo(ikMarkup, 0, missing);
  EXPECT_EQ(missing.Kind, ikUnknown);
  EXPECT_EQ(missing.Count, 9);
  // A heading style is made in the composer on first use, with the list's defaults.
  EXPECT_EQ(device_->ItemStyleRTF(*p1), "\\s1 \\widctlpar\\adjustright \\f0\\fs20\\lang1031 ");
  EXPECT_EQ(device_->RTFFiler().Styles().Find("heading 4"), 1);
  // A remark shares heading 4 with the position, so it gets the style that already exists and the
  // same control words.
  EXPECT_EQ(device_->KindStyleRTF(ikRemark, 0), device_->ItemStyleRTF(*p1));
  EXPECT_EQ(TCustBQRTFDevice::StyleSheetRTF(nullptr), "");
}

TEST_F(RTFDeviceTest, DefaultsAndPageSetUp) {
  EXPECT_TRUE(device_->RTF_3);
  EXPECT_TRUE(device_->WriteTLK);
  EXPECT_EQ(device_->DefFont.Name, "Arial");
  EXPECT_EQ(device_->DefFont.TMMHeight, 4065);
  EXPECT_EQ(device_->HeaderHeight, -1);
  EXPECT_EQ(device_->Page(), (TPageRect{25000, 15000, 10000, 10000, 297000, 210000}));
  // A negative start page is raised to 0.
  device_->SetStartPage(-3);
  EXPECT_EQ(device_->StartPage(), 0);
  device_->SetFileName(QStringLiteral("/tmp/x.rtf"));
  EXPECT_EQ(device_->RTFFiler().FileName(), QStringLiteral("/tmp/x.rtf"));
  const TProjectDeviceClass& cls = TCustBQRTFDevice::ClassType();
  EXPECT_TRUE(cls.Supports(pdkWriteCascade));
  for (TProjDevKind kind : {pdkReadLV, pdkReadCascade, pdkRead, pdkWrite}) EXPECT_FALSE(cls.Supports(kind));
  // Even a stream that starts like RTF is declined, in keeping with a class that supports writing
  // only.
  MemoryStream stream(QByteArray("{\\rtf1}"));
  EXPECT_FALSE(TCustBQRTFDevice::ClassType().SupportsStream(stream));
}

TEST_F(RTFDeviceTest, PageMarginsMoveIntoThePrintersBand) {
  const TPageRect page{25000, 15000, 10000, 10000, 297000, 210000};  // left, right, top, bottom, height, width
  struct Case {
    const char* what;
    std::optional<TPrinterArea> printer;
    int32_t top, bottom;
  };
  // The printer's area is its start and its height. With {12000, 270000} the top margin moves to
  // 12000; the band ends at 282000, which leaves 15000 of the 297000 page height, and the expected
  // bottom margin is 200 more, 15200. With {4000, 270000} the top stays at 10000 and the bottom
  // becomes 297000 - 274000 + 200 = 23200.
  const Case cases[] = {
      {"no printer", std::nullopt, 10000, 10000},
      {"a band of 235 mm tells nothing", TPrinterArea{20000, 235000}, 10000, 10000},
      {"the band starts below the margin and ends above it", TPrinterArea{12000, 270000}, 12000, 15200},
      {"the band covers the margins", TPrinterArea{5000, 287000}, 10000, 10000},
      {"only the bottom", TPrinterArea{4000, 270000}, 10000, 23200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The adjustment changes the device's own page, so each case has to start from the original
    // margins again.
    device_->SetPage(page);
    device_->AdjustPageToPrinter(c.printer ? &*c.printer : nullptr);
    TPageRect expected = page;
    expected.Top = c.top;
    expected.Bottom = c.bottom;
    EXPECT_EQ(device_->Page(), expected);
  }
}

// ---- Prices and discounts ---------------------------------------------------------------------

TEST_F(RTFDeviceTest, PricesFollowTheMasksOrPrintBlank) {
  struct Case {
    const char* name;
    bool blank;
    bool is_null;
    int width;
    bool unit_price;
    bool sign;
    QByteArray expected;
  };
  const Case cases[] = {
      {"total", false, false, 18, false, false, "10.000,00"},
      {"unit price", false, false, 15, true, false, "10.000,00"},
      {"null", false, true, 18, false, false, ""},
      {"blank total, even null", true, true, 18, false, false, QByteArray(18, '_')},
      {"blank unit price", true, false, 15, true, true, QByteArray(15, '_')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device_->Blank = c.blank;
    // Blank wins over null: the result is then a line of underscores as long as the width, whereas
    // a null price in a normal printout gives empty text.
    EXPECT_EQ(device_->FormatPrice(c.is_null, c.width, Amount("10000"), c.unit_price, c.sign), c.expected);
  }
  device_->Blank = false;
  // Only the start is compared, which leaves open what follows the number when the sign is asked
  // for.
  EXPECT_TRUE(device_->FormatPrice(false, 18, Amount("-1234.5"), false, true).startsWith("-1.234,50"));
}

// The printouts run in bidder mode: the texts read the bid, which applies every discount.
TEST_F(RTFDeviceTest, DiscountTextsOfSectionsAndPositions) {
  TBQItem* percent = Child(root_, ikStruct, QStringLiteral("01"));
  Position(percent, 1, "10000");
  Discount(percent, dkPercent, 3);
  TBQItem* absolute = Child(root_, ikStruct, QStringLiteral("02"));
  Position(absolute, 1, "10000");
  Discount(absolute, dkAbsolute, 500);
  TBQItem* lump = Child(root_, ikStruct, QStringLiteral("03"));
  Discount(lump, dkLumpSum, 400);
  // This section lies inside one with a lump sum, so its own 3 % does not change the price. The
  // text is still printed, but in parentheses.
  TBQItem* inner = Child(lump, ikStruct, QStringLiteral("03.01"));
  Position(inner, 1, "10000");
  Discount(inner, dkPercent, 3);
  // Its 50 must stay out of the section's sum: the expected text for the enclosing section says
  // 10.000,00 and a discount of 300,00. Having no total, the position's own text names the
  // percentage alone.
  TBQItem* no_tp = Position(inner, 1, "50", 3);
  no_tp->SetPriceKinds(TBQItem::ckEstimate, TItemPriceKinds{ipkProvisNoTP});
  no_tp->Post();
  TBQItem* positions = Child(root_, ikStruct, QStringLiteral("04"));
  TBQItem* position = Position(positions, 1, "1000", 3);
  TBQItem* plain = Position(positions, 1, "50");
  TBQItem* remark = Child(positions, ikRemark);
  // Has to follow the last Post above, so that the bid takes over the finished estimate, discounts
  // and price kinds included.
  BidEverything();

  struct Case {
    const char* name;
    TBQItem* item;
    bool no_caption;
    QString expected;
  };
  const Case cases[] = {
      {"percentage", percent, false, QStringLiteral("Summe 10.000,00 abzgl. 3,00 % Nachlass= 300,00")},
      {"without caption", percent, true, QStringLiteral("10.000,00 abzgl. 3,00 % Nachlass= 300,00")},
      {"not price-effective", inner, false, QStringLiteral("(Summe 10.000,00 abzgl. 3,00 % Nachlass= 300,00)")},
      {"absolute", absolute, false, QStringLiteral("Summe 10.000,00 abzgl. 500,00 Nachlass")},
      {"lump sum", lump, false, QStringLiteral("pauschal")},
      {"position", position, false, QStringLiteral("GP: 1.000,00 abzgl. 3,00 % Nachlass= 30,00")},
      {"position without total", no_tp, false, QStringLiteral("abzgl. 3,00 % Nachlass")},
      {"no discount", plain, false, QString()},
      {"not discountable", remark, false, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Text(device_->DiscountText(*c.item, c.no_caption, false)), c.expected);
  }
  // The euro sign lies outside the code page: escaped as a Unicode character.
  EXPECT_EQ(device_->DiscountText(*position, false, true),
            "GP: 1.000,00 {\\uc0\\u8364} abzgl. 3,00 % Nachlass= 30,00 {\\uc0\\u8364}");
  // Outside bidder mode the estimate's values count.
  device_->SetDevCalcKind(TProjectDevice::dckItem);
  EXPECT_EQ(Text(device_->DiscountText(*position, false, false)),
            QStringLiteral("GP: 1.000,00 abzgl. 3,00 % Nachlass= 30,00"));
}

// ---- Descriptions and VAT ---------------------------------------------------------------------

TEST_F(RTFDeviceTest, DescriptionCarriesTheTLKNumber) {
  TBQItem* position = Child(root_, ikPosition, QStringLiteral("0010"));
  position->SetTLKNo(QStringLiteral("123"));
  position->Post();
  const QString descr = position->GetDescrStr(TBQItem::ckEstimate);
  // The number is set off by two blanks from a description and stands alone when there is none.
  EXPECT_EQ(device_->ItemDescr(*position),
            descr.isEmpty() ? QStringLiteral("TLK: 123") : descr + QStringLiteral("  TLK: 123"));
  device_->WriteTLK = false;
  EXPECT_EQ(device_->ItemDescr(*position), descr);
  // Base and alternative numbers give the position a description of its own. The assertion below
  // makes sure it is not empty, so the joined form is tested for certain.
  position->FBaseNo().SetAsInteger(1);
  position->FAlterNo().SetAsInteger(1);
  position->Post();
  device_->WriteTLK = true;
  const QString alternative = position->GetDescrStr(TBQItem::ckEstimate);
  ASSERT_FALSE(alternative.isEmpty());
  EXPECT_EQ(device_->ItemDescr(*position), alternative + QStringLiteral("  TLK: 123"));
}

TEST_F(RTFDeviceTest, VATComesFromTheBidderTheBQOrTheProject) {
  TBQItem* position = Child(root_, ikPosition);
  Project().FVAT().SetAsFloat(16);
  // The rates are added from the weakest source to the strongest, so each check shows that the new
  // one overrides the last: 16 from the project, then 19 from the BQ.
  EXPECT_EQ(device_->GetVAT(*position), TDouble(16));
  root_->BQData()->Props()->FVAT().SetAsFloat(19);
  EXPECT_EQ(device_->GetVAT(*position), TDouble(19));

  TBQBidder* without = root_->BQData()->Bidders()->Add();
  without->Post();
  TBQBidder* with = root_->BQData()->Bidders()->Add();
  with->FVAT().SetAsFloat(7);
  with->Post();
  device_->SetDevCalcKind(TProjectDevice::dckBidder);
  device_->SetBidderID(without->FID().AsLargeInt());
  // In bidder mode a bidder without a rate yields null; the 19 of the BQ and the 16 of the project
  // do not step in.
  EXPECT_TRUE(device_->GetVAT(*position).IsNull());
  device_->SetBidderID(with->FID().AsLargeInt());
  EXPECT_EQ(device_->GetVAT(*position), TDouble(7));
  device_->ContractID = QStringLiteral("42");  // no contract step: nothing in the program sets one
  EXPECT_EQ(device_->GetVAT(*position), TDouble(7));
}

// The printouts took the bidder's rate, the grid, the sums window, the export and the files the
// header's: one rule now for all of them (ApplicableVAT), the header's rate first, rounded to the
// places of VAT rates.
TEST_F(RTFDeviceTest, VATOfTheHeaderComesFirstAsInEveryOtherView) {
  TBQItem* position = Child(root_, ikPosition);
  TBQBidder* bidder = root_->BQData()->Bidders()->Add();
  bidder->FVAT().SetAsFloat(7);
  bidder->Post();
  device_->SetDevCalcKind(TProjectDevice::dckBidder);
  device_->SetBidderID(bidder->FID().AsLargeInt());
  // 16.125 is exact in binary, so the expected 16.13 shows a true half being rounded up at two
  // places.
  device_->LVInfo().VAT().SetValue(16.125);
  EXPECT_EQ(device_->GetVAT(*position), TDouble(16.13));
  EXPECT_EQ(device_->GetVAT(*position), ApplicableVAT(*device_, position, device_->BidderID(), &Project()));
  // Once the header's rate is cleared, the bidder's 7 counts again, so the header's rate hides it
  // without replacing it.
  device_->LVInfo().VAT().Clear();
  EXPECT_EQ(device_->GetVAT(*position), TDouble(7));
}

// ---- State and failures -----------------------------------------------------------------------

TEST_F(RTFDeviceTest, BodyAndHeaderNeedTheirSectionAndAnOpenComposer) {
  struct Expectation {
    const char* name;
    std::function<void()> call;
    QString message;
  };
  // The fixture never opens the device or assigns a section, so all three calls meet a fresh
  // device and must throw.
  const Expectation cases[] = {
      {"header while inactive", [this] { device_->CheckActive(); }, QStringLiteral("Datei ist nicht geöffnet!")},
      {"body without section", [this] { (void)device_->GetDataSection(); },
       QStringLiteral("Datensektion wurde nicht zugewiesen!")},
      {"document while inactive", [this] { device_->WriteDocument(); }, QStringLiteral("Datei ist nicht geöffnet!")},
  };
  for (const Expectation& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST_F(RTFDeviceTest, OpeningAndClosingReportProgressAndDropTheSections) {
  std::vector<TProgAction> actions;
  device_->OnProgress = [&actions](TProjectDevice&, TProgAction action, int, int) { actions.push_back(action); };
  device_->SetActive(true);
  // Opening an open device does nothing: the list of actions at the end holds a single paOpen.
  device_->SetActive(true);
  // The pointer refers to a section kept by the composer. Closing empties the composer, so it must
  // reset this pointer as well, or it would dangle.
  device_->DataSection = &device_->RTFFiler().Add();
  EXPECT_NO_THROW(device_->CheckActive());
  device_->SetActive(false);
  EXPECT_EQ(device_->DataSection, nullptr);
  EXPECT_EQ(device_->RTFFiler().Count(), 0);
  EXPECT_EQ(actions, (std::vector<TProgAction>{paOpen, paClose}));
}

TEST_F(RTFDeviceTest, WritesTheDocumentToTheStreamOrTheFile) {
  QStringList messages;
  device_->OnMessage = [&messages](TProjectDevice&, const QString& text) { messages << text; };
  testsupport::TempFolder folder;
  device_->SetFileName(folder.File(QStringLiteral("lv.rtf")));
  device_->SetActive(true);
  device_->RTFFiler().Add().Write("Hallo");
  // Taken before writing, because WriteDocument closes the device and closing drops the sections.
  const QByteArray expected = device_->RTFFiler().AsString();
  MemoryStream preview;
  // A stream takes precedence over the file name, though the message still names the file.
  device_->SetStream(&preview);
  device_->WriteDocument();
  EXPECT_EQ(preview.Bytes(), expected);
  EXPECT_FALSE(device_->Active());
  // Compared before the second run, whose messages would be appended to the same list.
  EXPECT_EQ(messages, (QStringList{QStringLiteral("Datei \"%1\" schreiben").arg(folder.File(QStringLiteral("lv.rtf"))),
                                   QStringLiteral("Fertig")}));

  // Without a stream the document goes to the named file. The device was closed by the first run,
  // so it is opened again and given the same text, which must produce the same bytes.
  device_->SetStream(nullptr);
  device_->SetActive(true);
  device_->RTFFiler().Add().Write("Hallo");
  device_->WriteDocument();
  QFile file(folder.File(QStringLiteral("lv.rtf")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), expected);
}

}  // namespace
