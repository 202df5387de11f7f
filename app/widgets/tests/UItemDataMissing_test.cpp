#include "app/widgets/UItemDataMissing.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QPointer>
#include <QTest>
#include <QTreeView>

#include "app/widgets/ElidedHeader.h"
#include "app/widgets/UMain.Commands.h"
#include "app/widgets/UMain.h"
#include "app/widgets/tests/MainWindowFixture.h"
#include "app/widgets/tests/TenderFixture.h"
#include "text/RUZU.Lib.TextParams.h"

using namespace Qt::StringLiterals;

namespace {

TEST(ItemDataMissing, NeededKindsInTheirOrderWithoutBlanks) {
  struct Case {
    TNeededItemDatas needed;
    QString text;
  };
  const Case cases[] = {
      {{nidEP, nidTextVar}, u"EP,Textergänzung"_s},
      {{nidTextVar, nidQuantity, nidZuschlag, nidEP}, u"EP,Zuschlag,Menge,Textergänzung"_s},
      {{nidQuantity}, u"Menge"_s},
      {{}, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(NeededItemDataText(c.needed), c.text);
  }
}

// The tender of the window tests with the main window's messages and navigation caught.
class ItemDataMissingTest : public TenderTest {
 protected:
  ItemDataMissingTest() {
    MainDialogs().Inform = [this](QWidget*, const QString& text) { messages_ << text; };
    proj_.OnNavigate = [this](TDProject&, TBQItem* item) {
      navigated_ << (item != nullptr ? item->FNo().AsString() : QString());
      return true;
    };
  }
  ~ItemDataMissingTest() override {
    TwnItemDataMissing::HandleClose(proj_);
    ResetMainDialogs();
  }
  static std::vector<QStringList> Rows(const TwnItemDataMissing& window) {
    std::vector<QStringList> rows;
    const QAbstractItemModel* model = window.lvItems->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      rows.push_back({model->index(row, 0).data().toString(), model->index(row, 1).data().toString()});
    }
    return rows;
  }
  // Fills every bidder entry of the item's text.
  void FillTextAdditions(const QString& no, const QString& value) {
    TBQItem* item = Item(no);
    std::unique_ptr<TTextParams> params;
    TTextEntryKinds kinds;
    (void)proj_.GetText(item, params, false, kinds);
    ASSERT_NE(params, nullptr);
    for (int i = 0; i < params->EntryCount(); ++i) {
      if (params->GetIsBidderEntry(i)) params->SetEntry(i, value);
    }
    TBQBiddData& bid = Bid(no);
    bid.WriteParams(params.get());
    bid.Post();
  }
  // The bidder's name and postcode, which the save asks for (the tender carries a currency).
  void FillCoverSheet() {
    proj_.ProjHeader().AN().SetName1(u"Maler Schmidt GmbH"_s);
    proj_.ProjHeader().AN().SetPLZ(u"12345"_s);
  }
  // The tender opened with everything a bid needs filled in.
  void OpenComplete() {
    Open();
    FillCoverSheet();
    Price(u"01.0010"_s, 10);
    Price(u"01.0020"_s, 20);
    Price(u"02.0010"_s, 1);
    TBQBiddData& markup = Bid(u"01.9000"_s);
    markup.FQuantity_().SetAsFloat(5);
    markup.Post();
    FillTextAdditions(u"01.0010"_s, u"Knauf"_s);
  }

  QStringList messages_;
  QStringList navigated_;
};

TEST_F(ItemDataMissingTest, OneWindowPerProjectListingWhatEachItemLacks) {
  Open();
  FillCoverSheet();
  Price(u"01.0020"_s, 20);
  TwnItemDataMissing::HandleShow(proj_);
  QPointer<TwnItemDataMissing> window = TwnItemDataMissing::Find(proj_);
  ASSERT_FALSE(window.isNull());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(Rows(*window),
            (std::vector<QStringList>{
                {u"01.0010."_s, u"EP,Textergänzung"_s}, {u"01.9000."_s, u"Zuschlag"_s}, {u"02.0010."_s, u"EP"_s}}));
  // Shown with rows: the first is current, and the main window went to its item.
  EXPECT_EQ(window->lvItems->currentIndex().row(), 0);
  EXPECT_EQ(navigated_, QStringList{u"01.0010."_s});

  window->lvItems->setCurrentIndex(window->lvItems->model()->index(2, 0));
  EXPECT_EQ(navigated_, (QStringList{u"01.0010."_s, u"02.0010."_s}));

  TwnItemDataMissing::HandleShow(proj_);  // brought forward, no second window
  EXPECT_EQ(TwnItemDataMissing::Find(proj_), window.data());
  int windows = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) windows += qobject_cast<TwnItemDataMissing*>(w) != nullptr;
  EXPECT_EQ(windows, 1);
  EXPECT_TRUE(messages_.isEmpty());

  TwnItemDataMissing::HandleClose(proj_);
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(TwnItemDataMissing::Find(proj_), nullptr);
}

TEST_F(ItemDataMissingTest, CompleteDataShowOnlyTheMessage) {
  OpenComplete();
  TwnItemDataMissing::HandleShow(proj_);
  EXPECT_EQ(TwnItemDataMissing::Find(proj_), nullptr);
  EXPECT_EQ(messages_, QStringList{u"Alle notwendigen Daten wurden ausgefüllt."_s});
}

// The list named the missing unit prices but not the bidder's name and postcode that the save then
// asked for. Every datum the save asks for is listed, the cover sheet's first; its row shows the
// cover sheet. With every item complete the list still opens for the cover sheet.
TEST_F(ItemDataMissingTest, TheCoverSheetDataTheSaveAsksForComeFirst) {
  struct Case {
    const char* what;
    bool items_complete;
    std::vector<QStringList> rows;
  };
  const Case cases[] = {
      {"items missing too",
       false,
       {{u"Deckblatt"_s, u"Bietername,Bieter-PLZ"_s},
        {u"01.0010."_s, u"EP,Textergänzung"_s},
        {u"01.0020."_s, u"EP"_s},
        {u"01.9000."_s, u"Zuschlag"_s},
        {u"02.0010."_s, u"EP"_s}}},
      {"items complete", true, {{u"Deckblatt"_s, u"Bietername,Bieter-PLZ"_s}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open();
    if (c.items_complete) {
      for (const QString& no : {u"01.0010"_s, u"01.0020"_s, u"02.0010"_s}) Price(no, 10);
      TBQBiddData& markup = Bid(u"01.9000"_s);
      markup.FQuantity_().SetAsFloat(5);
      markup.Post();
      FillTextAdditions(u"01.0010"_s, u"Knauf"_s);
    }
    ASSERT_EQ(NeededDataNames(proj_.IsDataNeeded()), (QStringList{u"Bietername"_s, u"Bieter-PLZ"_s}))
        << "what the save asks for";
    int cover_shown = 0;
    navigated_.clear();
    TwnItemDataMissing::HandleShow(proj_, std::nullopt, [&] { ++cover_shown; });
    QPointer<TwnItemDataMissing> window = TwnItemDataMissing::Find(proj_);
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(Rows(*window), c.rows);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'|').toStdString();
    // Shown with its first row current: the cover sheet came to the front, no item was shown.
    EXPECT_EQ(cover_shown, 1);
    EXPECT_TRUE(navigated_.isEmpty());
    if (c.rows.size() > 1) {
      window->lvItems->setCurrentIndex(window->lvItems->model()->index(1, 0));
      EXPECT_EQ(navigated_, QStringList{u"01.0010."_s});
      window->lvItems->setCurrentIndex(window->lvItems->model()->index(0, 0));
      EXPECT_EQ(cover_shown, 2);
    }
    TwnItemDataMissing::HandleClose(proj_);
    proj_.Close();
  }
}

TEST_F(ItemDataMissingTest, ClosingEndsTheWindowAndANarrowRectangleKeepsItsWidth) {
  Open();
  const QRect narrow(100, 120, 50, 400);
  TwnItemDataMissing::HandleShow(proj_, narrow);
  QPointer<TwnItemDataMissing> window = TwnItemDataMissing::Find(proj_);
  ASSERT_FALSE(window.isNull());
  EXPECT_EQ(window->geometry().height(), 400);
  EXPECT_GT(window->geometry().width(), 50);

  window->mniClose->trigger();  // "&Schließen" (Escape): closed and freed
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(TwnItemDataMissing::Find(proj_), nullptr);
}

// A discount no bid can mean, held by an earlier project or a bid read back (typing refuses it),
// went unnamed: "Alle notwendigen Daten wurden ausgefüllt." and a bid with a section of less than
// nothing. The list names the item and the discount as the grid shows it; a discount in range says
// nothing, nor does a surcharge (a discount below 0), which bids carry. A lump sum beyond the money
// range is named as the discount it is.
TEST_F(ItemDataMissingTest, ADiscountNoBidCanMeanIsNamedWithItsValue) {
  struct Discount {
    const char* no;  // empty: the BQ
    TDiscountKind kind;
    double value;
  };
  struct Case {
    const char* what;
    std::vector<Discount> discounts;
    std::vector<QStringList> rows;
  };
  const Case cases[] = {
      {"percent above 100",
       {{"01", dkPercent, 150}},
       {{u"Titel 01."_s, u"Nachlass 150,00 %: ein Nachlass in Prozent beträgt höchstens 100 %"_s}}},
      {"a lump sum beyond the money range",
       {{"02", dkLumpSum, 1e17}},
       {{u"Titel 02."_s,
         u"Nachlass 100.000.000.000.000.000,00: er oder die Summe nach ihm übersteigt "
         u"922.337.203.685.477,58, den größten Betrag, den das Programm rechnen kann"_s}}},
      {"more taken off than the section costs",
       {{"02", dkAbsolute, 5000}},
       {{u"Titel 02."_s, u"Nachlass 5.000,00 €: die Summe 120,00 € wird damit negativ"_s}}},
      {"a lump sum below 0",
       {{"", dkLumpSum, -100}},
       {{u"LV LV-43"_s, u"Nachlass -100,00 €: die Summe 450,75 € wird damit negativ"_s}}},
      {"in range",
       {{"01", dkPercent, 100}, {"02", dkAbsolute, 10}, {"", dkLumpSum, 0}, {"01.0020", dkPercent, -5}},
       {}},
      {"surcharges", {{"01", dkPercent, -5}, {"02", dkAbsolute, -1000}, {"", dkPercent, -2.5}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenComplete();
    for (const Discount& d : c.discounts) {
      TBQBiddData& bid =
          d.no[0] == 0 ? *proj_.BQ()->GetBiddData(proj_.BidderID().Value()) : Bid(QString::fromLatin1(d.no));
      bid.SetDiscountKind(d.kind);
      bid.FDiscount().SetAsFloat(d.value);
      bid.Post();
    }
    messages_.clear();
    navigated_.clear();
    TwnItemDataMissing::HandleShow(proj_);
    QPointer<TwnItemDataMissing> window = TwnItemDataMissing::Find(proj_);
    if (c.rows.empty()) {
      EXPECT_TRUE(window.isNull());
      EXPECT_EQ(messages_, QStringList{u"Alle notwendigen Daten wurden ausgefüllt."_s});
    } else {
      ASSERT_FALSE(window.isNull());
      EXPECT_EQ(Rows(*window), c.rows);
      EXPECT_EQ(navigated_.size(), 1);  // the row shows its item
    }
    TwnItemDataMissing::HandleClose(proj_);
    proj_.Close();
  }
}

TEST(ItemDataMissingWindow, MainWindowFreesItWhenTheProjectCloses) {
  MainTestApp();
  testsupport::TempFolder tmp;
  apptest::UseFolderSettings(tmp);
  QPointer<TwnItemDataMissing> window;
  {
    TwnMain main;
    main.Proj().Load(tmp.Write(u"t.X83"_s, testsupport::ReadTestData(u"project/tender-3.3.X83"_s)));
    MainCommands().CheckComplete(main);
    window = TwnItemDataMissing::Find(main.Proj());
    ASSERT_FALSE(window.isNull());
    main.Proj().Close();  // its rows borrow the tender's items
    EXPECT_TRUE(window.isNull());

    main.Proj().Load(tmp.File(u"t.X83"_s));
    MainCommands().CheckComplete(main);
    window = TwnItemDataMissing::Find(main.Proj());
    ASSERT_FALSE(window.isNull());
  }  // the main window goes: so does its project's list
  EXPECT_TRUE(window.isNull());
  SetSettingsLocation(ProgramSettingsLocation());
  FinalizeSettings();
}

}  // namespace

namespace {

// The list on the X display beside the main window, as "Eingaben überprüfen" opens it.
class ItemDataMissingScreenTest : public MainWindowFixture {
 protected:
  ItemDataMissingScreenTest() {
    RegisterMainCommands();  // other tests may have emptied the window's commands
    MainCommands().StartVersionCheck = nullptr;
    Main().setGeometry(40, 40, 1024, 700);
    ShowActive();
    Main().OpenGAEBFile(PutTender());
  }
};

// Its menu gives Escape to "Schließen", yet Escape left the window open: the list opened beside the
// main window without the focus, so the key went to the main window. It takes the focus now.
TEST_F(ItemDataMissingScreenTest, EscapeClosesTheListRightAfterItOpened) {
  Main().mniCheckComplete->trigger();
  QPointer<TwnItemDataMissing> window = TwnItemDataMissing::Find(Main().Proj());
  ASSERT_FALSE(window.isNull());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
  EXPECT_TRUE(QTest::qWaitForWindowActive(window.data()));
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget()->window(), window.data());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QTest::qWait(50);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(TwnItemDataMissing::Find(Main().Proj()), nullptr);
}

// "Eingaben überprüfen" listed the missing unit prices, and the save then asked for the bidder's name
// and postcode. The list names what the save asks for, first, and its row shows the cover sheet.
TEST_F(ItemDataMissingScreenTest, TheListNamesWhatTheSaveAsksFor) {
  Main().mniGAEBDA84save->trigger();
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_EQ(messages_[0], u"Folgende Daten werden noch benötigt:\n\nBietername\nBieter-PLZ"_s);
  ASSERT_TRUE(Main().ActivatePage(Main().tbsGrid));

  Main().mniCheckComplete->trigger();
  QPointer<TwnItemDataMissing> window = TwnItemDataMissing::Find(Main().Proj());
  ASSERT_FALSE(window.isNull());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
  const QAbstractItemModel& rows = *window->lvItems->model();
  ASSERT_GE(rows.rowCount(), 2);
  EXPECT_EQ(rows.index(0, 0).data().toString(), u"Deckblatt"_s);
  EXPECT_EQ(rows.index(0, 1).data().toString(), u"Bietername,Bieter-PLZ"_s);
  EXPECT_EQ(rows.index(1, 0).data().toString(), u"01.0010."_s);
  EXPECT_EQ(Main().pcMain->currentWidget(), Main().tbsBidderData) << "its first row shows the cover sheet";
  window->lvItems->setCurrentIndex(rows.index(1, 0));
  EXPECT_EQ(Main().pcMain->currentWidget(), Main().tbsGrid) << "an item's row shows the item";
  window->close();
}

// "Eingaben überprüfen" opened the list over the tree and as narrow as the tree: at 1024 x 700 and
// 800 x 600 the title "benötigte Daten" read "benöt", cut at the list's edge without a mark. Beside a
// tree narrower than half the list the window keeps its own width, the needed data reach to the list's
// edge, and a title reads whole, or, in a window the user made narrow, cut with "…".
TEST_F(ItemDataMissingScreenTest, TheTitlesReadWholeOrCutWithAnEllipsis) {
  // Whole, or its first characters and "…", inside the list.
  const auto expect_titles_read = [](TwnItemDataMissing& window) {
    const auto* header = dynamic_cast<const TElidedHeader*>(window.lvItems->header());
    ASSERT_NE(header, nullptr);
    for (int c = 0; c < 2; ++c) {
      SCOPED_TRACE(c);
      const QString title = window.lvItems->model()->headerData(c, Qt::Horizontal).toString();
      const QString shown = header->ShownTitle(c);
      EXPECT_TRUE(shown == title || (shown.endsWith(u'…') && title.startsWith(shown.chopped(1))))
          << shown.toStdString();
      EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c), header->viewport()->width());
    }
  };
  for (const QSize size : {QSize(1024, 700), QSize(800, 600)}) {
    SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
    Main().resize(size);
    QTest::qWait(100);
    Main().mniCheckComplete->trigger();
    QPointer<TwnItemDataMissing> window = TwnItemDataMissing::Find(Main().Proj());
    ASSERT_FALSE(window.isNull());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
    const auto* header = dynamic_cast<const TElidedHeader*>(window->lvItems->header());
    ASSERT_NE(header, nullptr);
    std::printf("[ figures  ] missing data at %d x %d: tree %d px, list %d px, columns %d %d\n", size.width(),
                size.height(), Main().Tree->width(), window->width(), header->sectionSize(0), header->sectionSize(1));
    expect_titles_read(*window);
    EXPECT_EQ(header->ShownTitle(1), u"benötigte Daten"_s);
    // Made narrow by the user.
    window->resize(180, window->height());
    QTest::qWait(50);
    expect_titles_read(*window);
    EXPECT_TRUE(header->ShownTitle(1).endsWith(u'…')) << header->ShownTitle(1).toStdString();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
