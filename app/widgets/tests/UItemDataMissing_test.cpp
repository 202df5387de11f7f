#include "app/widgets/UItemDataMissing.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTreeView>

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

  QStringList messages_;
  QStringList navigated_;
};

TEST_F(ItemDataMissingTest, OneWindowPerProjectListingWhatEachItemLacks) {
  Open();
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
  Open();
  Price(u"01.0010"_s, 10);
  Price(u"01.0020"_s, 20);
  Price(u"02.0010"_s, 1);
  TBQBiddData& markup = Bid(u"01.9000"_s);
  markup.FQuantity_().SetAsFloat(5);
  markup.Post();
  FillTextAdditions(u"01.0010"_s, u"Knauf"_s);
  TwnItemDataMissing::HandleShow(proj_);
  EXPECT_EQ(TwnItemDataMissing::Find(proj_), nullptr);
  EXPECT_EQ(messages_, QStringList{u"Alle notwendigen Daten wurden ausgefüllt."_s});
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

}  // namespace
