#include "app/widgets/UMain.GridView.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMap>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPalette>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>
#include <QTreeView>

#include "app/UGlobals.h"
#include "app/tests/FolderSettings.h"
#include "app/widgets/UMain.Cover.h"
#include "app/widgets/UMain.Detail.h"
#include "app/widgets/UMain.Tree.h"
#include "app/widgets/tests/MainTestApp.h"
#include "foundation/widgets/FormsEx.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Head.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

// Grid rows of the tender calc-3.3.X83 (BQ "1" with the sections 01, 02 and 03).
enum Row : int {
  kBQ,
  kS01,
  kP0110,  // 10 m
  kP0120,  // 2.5 m2
  kMarkup,
  kSum01,
  kS02,
  kP0210,  // 1 psch
  kSum02,
  kS03,
  kP0310,  // base position, 3 St
  kP0320,  // its alternative, 1 St
  kSum03,
  kSumBQ,
  kVAT,
  kGross,
  kRowCount
};

struct CellCase {
  int row;
  int column;
  const char16_t* text;
};

// The main window on the tender, shown offscreen; keys go through QTest. Messages of the command
// guard and of the discount-overlap box are collected instead of shown.
class GridViewTest : public testing::Test {
 protected:
  GridViewTest() {
    MainTestApp();
    apptest::UseFolderSettings(tmp_);
    saved_commands_ = MainCommands();
    RegisterTreeAndGridPage();  // other tests may have emptied the window's commands
    MainCommands().StartVersionCheck = nullptr;
    TFormEx::SetErrorPresenter([this](QWidget*, const QString& message) { messages_ << message; });
    SetDiscountOverlapDialog([this](QWidget*, const QString& text) {
      overlaps_ << text;
      return keep_overlap_box_;
    });
    main_ = std::make_unique<TwnMain>();
    main_->resize(1200, 800);
    main_->show();
    QApplication::setActiveWindow(main_.get());
    main_->OpenGAEBFile(tmp_.Write(u"t.X83"_s, testsupport::ReadTestData(u"project/calc-3.3.X83"_s)));
    page_ = dynamic_cast<TTreeGridPage*>(main_->Page(MainPageKind::kTreeAndGrid));
  }
  ~GridViewTest() override {
    main_.reset();
    SetDiscountOverlapDialog(nullptr);
    ResetMainDialogs();
    TFormEx::SetErrorPresenter(nullptr);
    MainCommands() = saved_commands_;
    SetSettingsLocation(ProgramSettingsLocation());
    FinalizeSettings();
  }

  TItemGridView& Grid() { return *page_->Grid(); }
  TItemGridModel& Model() { return page_->GridModel(); }
  QString Cell(int row, int column) { return Model().data(Model().index(row, column)).toString(); }
  TBQBiddData* Bidd(int row) {
    return Model().GetRowItem(row)->BiddDataList()->GetBiddData(TBQBiddData::bdlkStandard, false,
                                                                main_->Proj().BidderID().Value());
  }
  // Makes the cell current with the grid focused, as a click would.
  void Select(int row, int column) {
    Grid().setFocus();
    Grid().setCurrentIndex(Model().index(row, column));
    QApplication::processEvents();
  }
  // Types `text` into the current cell: the first key opens the editor, the rest go to it.
  void TypeText(const QString& text) {
    QTest::keyClick(&Grid(), text.at(0).toLatin1());
    ASSERT_NE(Grid().Editor(), nullptr) << "no editor opened on typing";
    for (const QChar c : text.mid(1)) {
      if (c.unicode() < 128) {
        QTest::keyClick(Grid().Editor(), c.toLatin1());
      } else {  // a key of its own, such as "€" on a German keyboard
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(Grid().Editor(), &press);
      }
    }
  }
  void Enter(bool shift = false) {
    QWidget* target = Grid().Editor() != nullptr ? static_cast<QWidget*>(Grid().Editor()) : &Grid();
    QTest::keyClick(target, Qt::Key_Return, shift ? Qt::ShiftModifier : Qt::NoModifier);
    QApplication::processEvents();
  }
  // Selects the cell, types and presses Enter.
  void Enter(int row, int column, const QString& text) {
    Select(row, column);
    TypeText(text);
    Enter();
  }
  void ExpectCells(std::initializer_list<CellCase> cases) {
    for (const CellCase& c : cases) {
      EXPECT_EQ(Cell(c.row, c.column).toStdString(), QString::fromUtf16(c.text).toStdString())
          << "row " << c.row << ", column " << c.column;
    }
  }
  void SetDiscountKind(int row, TDiscountKind kind) {
    Bidd(row)->SetDiscountKind(kind);
    Bidd(row)->Post();
  }
  // The bid of the calculation example, typed into the grid.
  void EnterExampleBid() {
    main_->Proj().ProjHeader().LVInfo().VAT().SetValue(19);
    SetDiscountKind(kS01, dkAbsolute);
    SetDiscountKind(kS03, dkLumpSum);
    Enter(kP0110, igcUP, u"20"_s);
    Enter(kP0110, igcDiscount, u"3"_s);
    Enter(kP0120, igcUP, u"13"_s);
    Enter(kMarkup, igcQuantity, u"5"_s);
    Enter(kS01, igcDiscount, u"50"_s);
    Enter(kP0210, igcUP, u"1000"_s);
    Enter(kS02, igcDiscount, u"10"_s);
    Enter(kP0310, igcUP, u"150"_s);
    Enter(kP0320, igcUP, u"99"_s);
    Enter(kS03, igcDiscount, u"400"_s);
    Enter(kBQ, igcDiscount, u"2"_s);
  }

  testsupport::TempFolder tmp_;
  TMainCommands saved_commands_;
  std::unique_ptr<TwnMain> main_;
  TTreeGridPage* page_ = nullptr;
  QStringList messages_;
  QStringList overlaps_;
  bool keep_overlap_box_ = true;
};

TEST_F(GridViewTest, TheExampleBidTypedIntoTheGridGivesItsTotals) {
  ASSERT_NE(page_, nullptr);
  EnterExampleBid();
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
  ASSERT_EQ(Model().rowCount(), kRowCount);  // 16 rows below the header
  ExpectCells({
      // A position with its own discount.
      {kP0110, igcQuantity, u"10,00"},
      {kP0110, igcUP, u"20,00 €"},
      {kP0110, igcTotal, u"200,00 €"},
      {kP0110, igcDiscount, u"3,00 %"},
      {kP0110, igcAfterDiscount, u"194,00 €"},
      // The markup item: its percentage, the base and the markup.
      {kMarkup, igcQuantity, u"5,00"},
      {kMarkup, igcUP, u"226,50 €"},
      {kMarkup, igcTotal, u"11,33 €"},
      // Section 01 with an amount off.
      {kSum01, igcTotal, u"243,83 €"},
      {kSum01, igcDiscount, u"50,00 €"},
      {kSum01, igcAfterDiscount, u"187,83 €"},
      // The alternative has no total of its own: the model's rule for alternatives.
      {kP0320, igcTotal, u"nur EP"},
      {kP0320, igcUP, u"99,00 €"},
      // The BQ, its VAT and gross.
      {kSumBQ, igcTotal, u"1.693,83 €"},
      {kSumBQ, igcDiscount, u"2,00 %"},
      {kSumBQ, igcAfterDiscount, u"1.458,07 €"},
      {kVAT, igcRecognition, u"19,0 % MwSt."},
      {kVAT, igcTotal, u"321,83 €"},
      {kVAT, igcAfterDiscount, u"277,03 €"},
      {kGross, igcRecognition, u"Brutto"},
      {kGross, igcTotal, u"2.015,66 €"},
      {kGross, igcAfterDiscount, u"1.735,10 €"},
  });
}

TEST_F(GridViewTest, EnterPostsAndOpensTheNextPriceCellWithItsTextSelected) {
  EnterExampleBid();
  Select(kP0120, igcUP);
  TypeText(u"12,5"_s);
  EXPECT_TRUE(page_->EDModified());
  EXPECT_EQ(Cell(kP0120, igcTotal), u"32,50 €"_s);  // nothing posted while typing
  Enter();
  ExpectCells({
      {kP0120, igcTotal, u"31,25 €"},
      {kMarkup, igcUP, u"225,25 €"},
      {kMarkup, igcTotal, u"11,26 €"},
      {kSum01, igcTotal, u"242,51 €"},
      {kSum01, igcAfterDiscount, u"186,51 €"},
      {kSumBQ, igcTotal, u"1.692,51 €"},
      {kSumBQ, igcAfterDiscount, u"1.456,78 €"},
      {kGross, igcAfterDiscount, u"1.733,57 €"},
  });
  // The markup percentage is the next cell that takes a value; its editor is open, its text selected.
  EXPECT_EQ(Grid().currentIndex(), Model().index(kMarkup, igcQuantity));
  ASSERT_NE(Grid().Editor(), nullptr);
  EXPECT_EQ(Grid().Editor()->text(), u"5,00"_s);
  EXPECT_EQ(Grid().Editor()->selectedText(), u"5,00"_s);
  // Shift+Enter goes back to the unit price of 01.0020.
  Enter(true);
  EXPECT_EQ(Grid().currentIndex(), Model().index(kP0120, igcUP));
  ASSERT_NE(Grid().Editor(), nullptr);
  EXPECT_EQ(Grid().Editor()->selectedText(), u"12,50"_s);
}

TEST_F(GridViewTest, ShiftEnterOnTheFirstPriceCellDoesNothing) {
  Select(kP0110, igcUP);
  TypeText(u"7"_s);
  Enter(true);
  EXPECT_EQ(Grid().currentIndex(), Model().index(kP0110, igcUP));
  EXPECT_TRUE(page_->EDModified());  // still typed, not posted
  EXPECT_EQ(Cell(kP0110, igcUP), QString());
  // Moving on posts it.
  Select(kP0120, igcUP);
  EXPECT_EQ(Cell(kP0110, igcUP), u"7,00 €"_s);
}

TEST_F(GridViewTest, ATextThatIsNoNumberIsShownAndPutBackIntoItsCell) {
  Enter(kP0110, igcUP, u"20"_s);
  struct Case {
    const char* how;
    QString typed;
    bool by_enter;  // else by selecting another row
  };
  const Case cases[] = {
      {"grouping not by three, Enter", u"1.25,5"_s, true},
      {"point as decimal separator, Enter", u"12.5"_s, true},
      {"grouping not by three, other row", u"1.25,5"_s, false},
      {"point as decimal separator, other row", u"12.5"_s, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    messages_.clear();
    Select(kP0110, igcUP);
    TypeText(c.typed);
    if (c.by_enter) {
      Enter();
    } else {
      Select(kP0210, igcUP);
    }
    QApplication::processEvents();
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_[0], u"Position 01.0010., EP: \""_s + c.typed +
                                u"\" ist keine Zahl. Eine Zahl wird so geschrieben: 1.234,50"_s);
    // Nothing posted; the cell is current again with the typed text in its editor.
    EXPECT_EQ(Cell(kP0110, igcUP), u"20,00 €"_s);
    EXPECT_EQ(Grid().currentIndex(), Model().index(kP0110, igcUP));
    ASSERT_NE(Grid().Editor(), nullptr);
    EXPECT_EQ(Grid().Editor()->text(), c.typed);
    EXPECT_TRUE(page_->EDModified());
    // A command that posts stops, the page stays.
    EXPECT_FALSE(main_->PostAllEdits());
    EXPECT_FALSE(main_->ActivatePage(main_->tbsPos));
    EXPECT_EQ(main_->pcMain->currentWidget(), main_->tbsGrid);
    QApplication::processEvents();
    // Escape takes the text back.
    QTest::keyClick(Grid().Editor(), Qt::Key_Escape);
    EXPECT_FALSE(page_->EDModified());
    EXPECT_TRUE(main_->PostAllEdits());
  }
}

// Two spreadsheet cells pasted into a unit price became one number ("12,50<Tab>3": 12,503 EUR)
// without a word. A paste of several values is refused and the status bar names the cell; a copied
// cell with its line break is one value and is taken.
TEST_F(GridViewTest, APasteOfSeveralValuesIsRefusedAndTheCellNamed) {
  Enter(kP0110, igcUP, u"20"_s);
  const QString refused =
      u"Position 01.0010., EP: Der eingefügte Text \"12,50 | %1\" enthält mehr als einen "
      u"Wert und wurde nicht übernommen. Bitte einen Wert einfügen."_s;
  for (const auto& [pasted, second] : {std::pair{u"12,50\t3"_s, u"3"_s}, std::pair{u"12,50\r\n7\r\n"_s, u"7"_s}}) {
    SCOPED_TRACE(second.toStdString());
    Select(kP0110, igcUP);
    QTest::keyClick(&Grid(), Qt::Key_F2);
    auto* editor = qobject_cast<TPasteEdit*>(Grid().Editor());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    editor->Paste(pasted);
    EXPECT_EQ(editor->text(), u"20,00"_s);
    EXPECT_EQ(main_->StatusBar->currentMessage(), refused.arg(second));
    Enter();
    EXPECT_EQ(Cell(kP0110, igcUP), u"20,00 €"_s);
  }
  Select(kP0110, igcUP);
  QTest::keyClick(&Grid(), Qt::Key_F2);
  auto* editor = qobject_cast<TPasteEdit*>(Grid().Editor());
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  editor->Paste(u"12,50\r\n"_s);
  Enter();
  EXPECT_EQ(Cell(kP0110, igcUP), u"12,50 €"_s);
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
}

TEST_F(GridViewTest, ACommandPostsThePendingTextAndRenewsTheMarks) {
  TBQTreeModel& tree = page_->TreeModel();
  TBQItem* p0210 = Model().GetRowItem(kP0210);
  TBQItem* s02 = Model().GetRowItem(kS02);
  EXPECT_FALSE(tree.IsComplete(p0210));
  Select(kP0210, igcUP);
  TypeText(u"1000"_s);
  EXPECT_TRUE(main_->PostAllEdits());
  EXPECT_EQ(Cell(kP0210, igcTotal), u"1.000,00 €"_s);
  // The position is complete, and so is its section: it has no other child. The BQ is not.
  EXPECT_TRUE(tree.IsComplete(p0210));
  EXPECT_TRUE(tree.IsComplete(s02));
  EXPECT_FALSE(tree.IsComplete(Model().GetRowItem(kBQ)));
  // Reading a bid back renews the marks of the whole BQ, in slices from the event loop.
  tree.SetComplete(s02, false);
  page_->ProjectAfterOpen84();
  EXPECT_FALSE(tree.IsComplete(s02));
  for (int i = 0; i < 20 && !tree.IsComplete(s02); ++i) QApplication::processEvents();
  EXPECT_TRUE(tree.IsComplete(s02));
  // Clearing the price takes the marks away again.
  Select(kP0210, igcUP);
  QTest::keyClick(&Grid(), Qt::Key_F2);
  ASSERT_NE(Grid().Editor(), nullptr);
  Grid().Editor()->selectAll();
  QTest::keyClick(Grid().Editor(), Qt::Key_Delete);
  Enter();
  EXPECT_EQ(Cell(kP0210, igcUP), QString());
  EXPECT_FALSE(tree.IsComplete(p0210));
  EXPECT_FALSE(tree.IsComplete(s02));
}

TEST_F(GridViewTest, MarksAfterOpeningComeInSlicesChildrenBeforeTheirSections) {
  // Everything priced but 02.0010: section 02 and the BQ lack it, section 01 is complete.
  Enter(kP0110, igcUP, u"20"_s);
  Enter(kP0120, igcUP, u"13"_s);
  Enter(kMarkup, igcQuantity, u"5"_s);
  Enter(kP0310, igcUP, u"150"_s);
  Enter(kP0320, igcUP, u"99"_s);
  ASSERT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
  page_->ProjectAfterOpen();  // the tree built anew, no mark set yet
  TBQTreeModel& tree = page_->TreeModel();
  EXPECT_FALSE(tree.IsComplete(Model().GetRowItem(kS01)));
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  const struct {
    Row row;
    bool complete;
  } cases[] = {
      {kP0110, true},  {kP0120, true}, {kMarkup, true}, {kS01, true},
      {kP0210, false}, {kS02, false},  {kP0310, true},  {kBQ, false},
  };
  for (const auto& c : cases) EXPECT_EQ(tree.IsComplete(Model().GetRowItem(c.row)), c.complete) << "row " << c.row;
  // Section 03 follows its alternative position, whatever the check makes of that.
  EXPECT_EQ(tree.IsComplete(Model().GetRowItem(kS03)), tree.IsComplete(Model().GetRowItem(kP0320)));
}

// The labels of the sum, VAT and gross rows take the empty cells beside them up to the first that
// holds something from the grid's first paint on, not only once the amounts are read (which plan
// them again).
TEST_F(GridViewTest, SumLabelsTakeTheEmptyCellsBesideThemAsTheTenderOpens) {
  // Each label with the cells it takes.
  const auto spans = [this] {
    QStringList shown;
    for (int row : {kSum01, kSum02, kSum03, kSumBQ, kVAT, kGross}) {
      shown << u"%1:%2"_s.arg(Cell(row, igcRecognition)).arg(Grid().columnSpan(row, igcRecognition));
    }
    return shown.join(u", "_s).toStdString();
  };
  // Section 02 is left out ("Art" says so), section 03 has no number.
  TBQItem* s02 = Model().GetRowItem(kS02);
  s02->SetIsRemoved(TBQItem::ckEstimate, true);
  s02->Post();
  TBQItem* s03 = Model().GetRowItem(kS03);
  s03->FNo().SetAsString(QString());
  s03->Post();
  const std::string expected =
      "Sum. Abschnitt:2, Sum. Abschnitt:1, Sum. Abschnitt:3, Sum. LV:2, 19,0 % MwSt.:2, Brutto:2";
  page_->ProjectAfterOpen();  // the columns fitted, the amounts not read yet
  EXPECT_EQ(spans(), expected);
  page_->FinishAmounts();
  EXPECT_EQ(spans(), expected);
}

TEST_F(GridViewTest, LeavingTheGridPostsThePendingText) {
  Select(kP0110, igcUP);
  TypeText(u"8"_s);
  main_->Tree->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(Cell(kP0110, igcUP), u"8,00 €"_s);
  EXPECT_FALSE(page_->EDModified());
}

// Amounts typed as the grid shows them: thousands grouped by three and a trailing "€"; letters never
// reach the cell.
TEST_F(GridViewTest, NumbersAreTypedAsTheGridShowsThem) {
  struct Case {
    int row, column;
    QString typed;
    double stored;
  };
  const Case cases[] = {
      {kP0110, igcUP, u"1.250,50"_s, 1250.5},
      {kP0120, igcUP, u"1.250,50 €"_s, 1250.5},
      {kP0110, igcUP, u"12,5€"_s, 12.5},
      {kP0110, igcUP, u"1a2b,5x"_s, 12.5},  // letters refused as they are typed
      {kMarkup, igcQuantity, u"1.000,5"_s, 1000.5},
      {kS01, igcDiscount, u"1.000 €"_s, 1000},  // an amount taken off the section
  };
  main_->mniShowDiscountCols->trigger();
  SetDiscountKind(kS01, dkAbsolute);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    messages_.clear();
    Select(c.row, c.column);
    TypeText(c.typed);
    Enter();
    EXPECT_TRUE(messages_.isEmpty()) << messages_.value(0).toStdString();
    TBQBiddData& b = *Bidd(c.row);
    if (c.column == igcUP) {
      EXPECT_EQ(b.FUP().AsCurrency(), Currency::FromDouble(c.stored));
    } else if (c.column == igcQuantity) {
      EXPECT_DOUBLE_EQ(b.Quantity().AsFloat(), c.stored);
    } else {
      EXPECT_DOUBLE_EQ(b.FDiscount().AsFloat(), c.stored);
    }
  }
  EXPECT_EQ(Cell(kP0120, igcUP), u"1.250,50 €"_s);
}

// The columns fit the tender and the window: no number is cut, and at 1024 x 700 with the tree
// beside the grid the unit price and the total are on screen; the short text takes the rest.
TEST_F(GridViewTest, ColumnsFitTheNumbersAndTheWindow) {
  main_->setWindowState(Qt::WindowNoState);  // the first start maximised it
  main_->resize(1024, 700);
  QApplication::processEvents();
  ASSERT_GT(main_->Tree->width(), 100);
  const QFontMetrics metrics(Grid().font());
  for (int row = 0; row < Model().rowCount(); ++row) {
    SCOPED_TRACE(row);
    EXPECT_GT(Grid().columnWidth(igcNo), metrics.horizontalAdvance(Cell(row, igcNo)) + 4);
  }
  // The grid's room at 1024 x 700 beside a tree of a quarter of the window (the offscreen screen is
  // smaller than that; the screen test checks the window itself): every column but the short text
  // fits with room left for a readable short text.
  constexpr int kGridRoomAt1024 = 1024 * 3 / 4 - 40;
  int others = 0;
  for (int c = 0; c < kItemGridColumnCount; ++c)
    others += c == igcCaption || Grid().isColumnHidden(c) ? 0 : Grid().columnWidth(c);
  EXPECT_LE(others + 120, kGridRoomAt1024);
  // The room kept for larger totals gives way to the short text where the window lacks it; the
  // totals themselves show whole.
  for (int row = 0; row < Model().rowCount(); ++row)
    EXPECT_EQ(Grid().ShownText(Model().index(row, igcTotal)), Cell(row, igcTotal)) << row;
  // A wider window gives the room to the short text; a width the user dragged stays.
  const int caption = Grid().columnWidth(igcCaption);
  Grid().horizontalHeader()->resizeSection(igcNo, 150);
  main_->resize(1300, 800);
  QApplication::processEvents();
  EXPECT_EQ(Grid().columnWidth(igcNo), 150);
  EXPECT_GT(Grid().columnWidth(igcCaption), caption);
  EXPECT_TRUE(page_->UserSizedColumns().test(igcNo));
  EXPECT_FALSE(page_->UserSizedColumns().test(igcCaption));
}

TEST_F(GridViewTest, AUnitPriceIsStoredAsShownWithTwoDecimals) {
  // The tender allows two unit-price decimals: the third is rounded commercially.
  Enter(kP0110, igcUP, u"12,345"_s);
  EXPECT_EQ(Bidd(kP0110)->FUP().AsCurrency(), Currency::FromDouble(12.35));
  EXPECT_EQ(Cell(kP0110, igcUP), u"12,35 €"_s);
}

TEST_F(GridViewTest, AnAmountOffASectionIsTypedAsAnAmount) {
  EnterExampleBid();
  Enter(kS01, igcDiscount, u"60"_s);
  EXPECT_EQ(Cell(kSum01, igcDiscount), u"60,00 €"_s);
  EXPECT_EQ(Cell(kSum01, igcAfterDiscount), u"177,83 €"_s);
}

TEST_F(GridViewTest, OverlappingDiscountsAreToldUntilTheBoxIsTickedOff) {
  Enter(kP0110, igcUP, u"20"_s);
  Enter(kS01, igcDiscount, u"5"_s);
  EXPECT_TRUE(overlaps_.isEmpty());  // a section's own discount overlaps nothing
  Enter(kP0110, igcDiscount, u"3"_s);
  ASSERT_EQ(overlaps_.size(), 1);
  EXPECT_TRUE(overlaps_[0].startsWith(u"Die Position \"01.0010.\" wird bereits über die Gliederungsstufe "_s))
      << overlaps_[0].toStdString();
  // Each posting tells it again, until the user clears the check box.
  keep_overlap_box_ = false;
  Enter(kP0110, igcDiscount, u"4"_s);
  EXPECT_EQ(overlaps_.size(), 2);
  Enter(kP0110, igcDiscount, u"6"_s);
  EXPECT_EQ(overlaps_.size(), 2);
  EXPECT_EQ(Cell(kP0110, igcDiscount), u"6,00 %"_s);
}

TEST_F(GridViewTest, WithoutVATTheGrossIsTheSum) {
  main_->Proj().SetVAT(TDouble());  // as the cover sheet clears it: the header's and the bidder's
  Enter(kP0110, igcUP, u"20"_s);
  EXPECT_EQ(Cell(kVAT, igcTotal), u"0,00 €"_s);
  EXPECT_EQ(Cell(kGross, igcTotal), Cell(kSumBQ, igcTotal));
  EXPECT_EQ(Cell(kGross, igcTotal), u"200,00 €"_s);
}

TEST_F(GridViewTest, TreeAndGridStayOnTheSameItem) {
  QTreeView& tree = *main_->Tree;
  TBQTreeModel& nodes = page_->TreeModel();
  // After opening: the first node is selected and expanded, the grid on the BQ's row.
  EXPECT_EQ(nodes.ItemOf(tree.currentIndex()), Model().GetRowItem(kBQ));
  EXPECT_TRUE(tree.isExpanded(tree.currentIndex()));
  // A grid row selects its node.
  Select(kP0210, igcUP);
  EXPECT_EQ(nodes.ItemOf(tree.currentIndex()), Model().GetRowItem(kP0210));
  EXPECT_EQ(GetCurrentItem(*main_), Model().GetRowItem(kP0210));
  // A sum row leaves the tree alone; the current item is the section it totals.
  Select(kSum02, igcTotal);
  EXPECT_EQ(nodes.ItemOf(tree.currentIndex()), Model().GetRowItem(kP0210));
  EXPECT_EQ(GetCurrentItem(*main_), Model().GetRowItem(kS02));
  // A node chosen in the tree (the grid not focused) moves the grid to the item's row.
  tree.setFocus();
  tree.setCurrentIndex(nodes.IndexOf(Model().GetRowItem(kP0310)));
  EXPECT_EQ(Grid().currentIndex().row(), int(kP0310));
  EXPECT_EQ(GetCurrentItem(*main_), Model().GetRowItem(kP0310));
  // Next and previous node in tree order, also into collapsed sections.
  tree.collapseAll();
  EXPECT_TRUE(SelectNextNode(*main_, true));
  EXPECT_EQ(nodes.ItemOf(tree.currentIndex()), Model().GetRowItem(kP0320));
  EXPECT_FALSE(SelectNextNode(*main_, true));  // the last node
  EXPECT_TRUE(SelectNextNode(*main_, false));
  EXPECT_TRUE(SelectNextNode(*main_, false));
  EXPECT_EQ(nodes.ItemOf(tree.currentIndex()), Model().GetRowItem(kS03));
  EXPECT_TRUE(SelectNextNode(*main_, false));
  EXPECT_EQ(nodes.ItemOf(tree.currentIndex()), Model().GetRowItem(kP0210));
}

TEST_F(GridViewTest, AltWithAMovingKeyMovesTheTreeFromAnywhereButTheGrid) {
  QTreeView& tree = *main_->Tree;
  TBQTreeModel& nodes = page_->TreeModel();
  const auto node = [&](Row row) { return nodes.IndexOf(Model().GetRowItem(row)); };
  QWidget& elsewhere = *main_->pcMain->tabBar();
  elsewhere.setFocus();
  QApplication::processEvents();
  const auto press = [&](QWidget& target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::AltModifier) {
    QTest::keyClick(&target, key, modifiers);
    QApplication::processEvents();
  };
  // After opening the BQ is selected and open, its sections folded.
  struct Case {
    const char* what;
    Qt::Key key;
    Row current;
    bool expanded;  // the current node
  };
  const Case cases[] = {
      {"End: the last node shown", Qt::Key_End, kS03, false},
      {"Right unfolds it", Qt::Key_Right, kS03, true},
      {"Right again: its first child", Qt::Key_Right, kP0310, false},
      {"Backspace: the parent", Qt::Key_Backspace, kS03, true},
      {"Left folds it", Qt::Key_Left, kS03, false},
      {"Home: the first node", Qt::Key_Home, kBQ, true},
      {"Page Down: the last node of the page", Qt::Key_PageDown, kS03, false},
      {"Page Up: the first", Qt::Key_PageUp, kBQ, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    press(elsewhere, c.key);
    EXPECT_EQ(tree.currentIndex(), node(c.current));
    EXPECT_EQ(tree.isExpanded(tree.currentIndex()), c.expanded);
    EXPECT_EQ(QApplication::focusWidget(), &elsewhere);
  }
  // Other modifiers with it, or the grid as the active control: the key stays where it was typed.
  press(elsewhere, Qt::Key_End, Qt::AltModifier | Qt::ShiftModifier);
  press(elsewhere, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(tree.currentIndex(), node(kBQ));
  Select(kP0110, igcUP);
  press(Grid(), Qt::Key_End);
  EXPECT_EQ(tree.currentIndex(), node(kP0110));
}

TEST_F(GridViewTest, PreviousAndNextItemAreEnabledWhereTheTreeCanMove) {
  QAction& previous = *main_->acPosGotoPrevious;
  QAction& next = *main_->acPosGotoNext;
  QTreeView& tree = *main_->Tree;
  TBQTreeModel& nodes = page_->TreeModel();
  tree.setFocus();
  QApplication::processEvents();
  struct Case {
    const char* what;
    Row row;
    bool previous, next;
  };
  const Case cases[] = {
      {"the first node", kBQ, false, true},
      {"a node between", kP0210, true, true},
      {"the last node, in a folded section", kP0320, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree.setCurrentIndex(nodes.IndexOf(Model().GetRowItem(c.row)));
    EXPECT_EQ(previous.isEnabled(), c.previous);
    EXPECT_EQ(next.isEnabled(), c.next);
  }
  // The grid active: neither moves the tree.
  Select(kP0210, igcUP);
  EXPECT_FALSE(previous.isEnabled());
  EXPECT_FALSE(next.isEnabled());
  // Back in the tree: "Nächste Position" goes on to the next node.
  tree.setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(next.isEnabled());
  next.trigger();
  QApplication::processEvents();
  EXPECT_EQ(tree.currentIndex(), nodes.IndexOf(Model().GetRowItem(kS03)));
  // Nothing open: neither.
  main_->Proj().Close();
  EXPECT_FALSE(previous.isEnabled());
  EXPECT_FALSE(next.isEnabled());
}

// In the detail view the tree's moves come with Alt, as the menu shows them; each key moves one node.
TEST_F(GridViewTest, AltAndAnArrowMoveThroughThePositionsFromTheDetailView) {
  EXPECT_EQ(main_->acPosGotoNext->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Down));
  EXPECT_EQ(main_->acPosGotoPrevious->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Up));
  QTreeView& tree = *main_->Tree;
  TBQTreeModel& nodes = page_->TreeModel();
  tree.setCurrentIndex(nodes.IndexOf(Model().GetRowItem(kP0110)));
  ASSERT_TRUE(main_->ActivatePage(main_->tbsPos));
  auto* price = main_->findChild<QLineEdit*>(u"edEP"_s);
  ASSERT_NE(price, nullptr);
  price->setFocus();
  QApplication::processEvents();
  QTest::keyClick(price, Qt::Key_Down, Qt::AltModifier);
  QApplication::processEvents();
  EXPECT_EQ(tree.currentIndex(), nodes.IndexOf(Model().GetRowItem(kP0120)));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up, Qt::AltModifier);
  QApplication::processEvents();
  EXPECT_EQ(tree.currentIndex(), nodes.IndexOf(Model().GetRowItem(kP0110)));
}

// The table of contents folds the tree onto the section of the grid's row; the grid and the long
// text below it follow to that section.
TEST_F(GridViewTest, TheTableOfContentsTakesGridAndLongTextAlong) {
  Select(kP0320, igcUP);
  main_->mniContents->trigger();
  QApplication::processEvents();
  TBQItem* section = Model().GetRowItem(kS03);
  EXPECT_EQ(main_->Tree->currentIndex(), page_->TreeModel().IndexOf(section));
  EXPECT_EQ(Grid().currentIndex().row(), int(kS03));
  EXPECT_EQ(page_->GetCurrentItem(), section);
  // Moving on in the tree moves the grid row too.
  main_->Tree->setCurrentIndex(page_->TreeModel().IndexOf(Model().GetRowItem(kS02)));
  EXPECT_EQ(Grid().currentIndex().row(), int(kS02));
}

// A remark without short text shows the first line of its long text, greyed, in tree and grid.
TEST_F(GridViewTest, ARemarkWithoutShortTextShowsItsFirstLineGreyed) {
  main_->OpenGAEBFile(tmp_.Write(u"halle.X83"_s, testsupport::ReadTestData(u"project/window-3.3.X83"_s)));
  int remark = -1;
  for (int row = 0; row < Model().rowCount(); ++row) {
    if (Model().GetRowItem(row)->Kind() == ikRemark) remark = row;
  }
  ASSERT_GE(remark, 0);
  const QString line = u"Arbeiten nur werktags zwischen 7 und 18 Uhr"_s;
  EXPECT_EQ(Cell(remark, igcCaption), line);
  const QBrush grey = QApplication::palette().brush(QPalette::PlaceholderText);
  EXPECT_EQ(Model().data(Model().index(remark, igcCaption), Qt::ForegroundRole).value<QBrush>(), grey);
  const QModelIndex node = page_->TreeModel().IndexOf(Model().GetRowItem(remark));
  EXPECT_TRUE(node.data().toString().endsWith(line)) << node.data().toString().toStdString();
  EXPECT_EQ(node.data(Qt::ForegroundRole).value<QBrush>(), grey);
  // A position keeps its short text in the normal colour.
  EXPECT_EQ(Cell(remark + 1, igcCaption), u"Baustelle einrichten"_s);
  EXPECT_FALSE(Model().data(Model().index(remark + 1, igcCaption), Qt::ForegroundRole).isValid());
}

TEST_F(GridViewTest, TheNodeUnderTheMouseIsDrawnAsALink) {
  QTreeView& tree = *main_->Tree;
  TBQTreeModel& nodes = page_->TreeModel();
  const QRect s01 = tree.visualRect(nodes.IndexOf(Model().GetRowItem(kS01)));
  const QRect s02 = tree.visualRect(nodes.IndexOf(Model().GetRowItem(kS02)));
  // The mouse as the window system reports it to a widget that asks for hover events (the offscreen
  // platform has no pointer of its own).
  QPoint mouse(-1, -1);
  const auto hover = [&](const QRect& row) {
    ASSERT_TRUE(tree.viewport()->testAttribute(Qt::WA_Hover));
    QHoverEvent event(QEvent::HoverMove, row.center(), tree.viewport()->mapToGlobal(row.center()), mouse);
    QApplication::sendEvent(tree.viewport(), &event);
    mouse = row.center();
  };
  // Pixels of the link colour in a node's row (its underline is drawn in it).
  const auto link_pixels = [&](const QRect& row) {
    const QImage image = tree.viewport()->grab(row).toImage();
    const QRgb link = tree.palette().color(QPalette::Link).rgb();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == link ? 1 : 0;
    }
    return count;
  };
  EXPECT_EQ(link_pixels(s01), 0);
  hover(s01);
  EXPECT_GT(link_pixels(s01), 0);
  EXPECT_EQ(link_pixels(s02), 0);
  hover(s02);
  EXPECT_EQ(link_pixels(s01), 0);
  EXPECT_GT(link_pixels(s02), 0);
}

TEST_F(GridViewTest, DiscountColumnsFollowTheBidUntilTheUserSwitchesThem) {
  QAction& toggle = *main_->mniShowDiscountCols;
  // No discount in the tender: hidden, the design caption stands.
  EXPECT_TRUE(Grid().isColumnHidden(igcDiscount));
  EXPECT_TRUE(Grid().isColumnHidden(igcAfterDiscount));
  EXPECT_EQ(toggle.text(), u"Nachlassspalten anzeigen"_s);
  // The user's toggle replaces the caption.
  toggle.trigger();
  EXPECT_FALSE(Grid().isColumnHidden(igcDiscount));
  // The design's widths; the last column gives way to the short text where the grid lacks room
  // (the offscreen screen is 800 pixels wide).
  EXPECT_EQ(Grid().columnWidth(igcDiscount), 60);
  EXPECT_GT(Grid().columnWidth(igcAfterDiscount), 60);
  EXPECT_LE(Grid().columnWidth(igcAfterDiscount), 105);
  EXPECT_EQ(toggle.text(), u"Nachlassspalten nicht anzeigen"_s);
  EXPECT_FALSE(toggle.isCheckable()) << "no tick beside a caption that says what happens";
  Select(kP0110, igcAfterDiscount);
  toggle.trigger();
  EXPECT_TRUE(Grid().isColumnHidden(igcAfterDiscount));
  EXPECT_EQ(toggle.text(), u"Nachlassspalten anzeigen"_s);
  EXPECT_EQ(Grid().currentIndex().column(), int(igcTotal));  // the nearest visible column to the left
  // Switched off by the user: a discount in the bid shows them at the next update.
  Bidd(kBQ)->FDiscount().SetAsFloat(2);
  Bidd(kBQ)->Post();
  main_->UpdateControls();
  EXPECT_FALSE(Grid().isColumnHidden(igcDiscount));
}

// The discount-columns button read "Nachlassspalten anzeigen" while the bid's discount showed the
// columns, also after a restart with such a bid; a click then left them shown, the next hid them until
// the next update showed them again under a button that still said "anzeigen". The button and the
// menu command say what a click does to the columns as they are shown; a click hides shown columns,
// and they stay hidden while the discount lasts.
TEST_F(GridViewTest, TheDiscountButtonSaysWhatAClickDoesToTheColumnsShown) {
  MainDialogs().Confirm = [](QWidget*, const QString&) { return true; };
  MainDialogs().Inform = [](QWidget*, const QString&) {};
  MainCommands().ShowProjectErrors = [](TwnMain&, TItemErrors&) {};
  const auto expect_button_agrees = [this](const char* step, bool shown) {
    SCOPED_TRACE(step);
    EXPECT_EQ(!Grid().isColumnHidden(igcDiscount), shown);
    EXPECT_EQ(!Grid().isColumnHidden(igcAfterDiscount), shown);
    const QString says = shown ? u"Nachlassspalten nicht anzeigen"_s : u"Nachlassspalten anzeigen"_s;
    EXPECT_EQ(main_->mniShowDiscountCols->text(), says);
    EXPECT_EQ(main_->sbtMTBShowDiscountCols->toolTip(), says);
  };
  const auto click = [this] {
    main_->mniShowDiscountCols->trigger();
    main_->UpdateControls();  // as a posting or an opened file runs it
  };
  expect_button_agrees("no discount", false);
  Bidd(kBQ)->FDiscount().SetAsFloat(2);
  Bidd(kBQ)->Post();
  main_->UpdateControls();
  expect_button_agrees("the bid's discount shows them", true);
  click();
  expect_button_agrees("hidden by a click", false);
  click();
  expect_button_agrees("shown by a click", true);
  click();
  expect_button_agrees("hidden again", false);

  // The bid saved, the program closed (the columns were not switched on) and started again.
  main_->Proj().ProjHeader().AN().SetName1(u"Maler Schmidt GmbH"_s);
  main_->Proj().ProjHeader().AN().SetPLZ(u"12345"_s);
  const QString bid = tmp_.File(u"t.X84"_s);
  ASSERT_TRUE(main_->Proj().Save84As(bid));
  QCloseEvent close;
  QCoreApplication::sendEvent(main_.get(), &close);
  ASSERT_TRUE(close.isAccepted());
  main_ = std::make_unique<TwnMain>();
  main_->show();
  page_ = dynamic_cast<TTreeGridPage*>(main_->Page(MainPageKind::kTreeAndGrid));
  expect_button_agrees("restarted", false);
  main_->OpenGAEBFile(tmp_.File(u"t.X83"_s));
  main_->OpenDA84File(bid);
  expect_button_agrees("restarted with the discounted bid", true);
  click();
  expect_button_agrees("restarted, hidden by a click", false);
}

// The discount columns fit their values; a width the user drags them to stays theirs while the
// window lives, a width they were given otherwise never does.
TEST_F(GridViewTest, ADiscountColumnKeepsTheWidthTheUserDragsItTo) {
  main_->mniShowDiscountCols->trigger();
  QApplication::processEvents();
  QHeaderView& header = *Grid().horizontalHeader();
  header.resizeSection(igcDiscount, 140);  // as a stored layout or a stretch gives it
  const QPoint edge(header.sectionViewportPosition(igcAfterDiscount) + header.sectionSize(igcAfterDiscount) - 1, 5);
  QTest::mousePress(header.viewport(), Qt::LeftButton, Qt::NoModifier, edge);
  header.resizeSection(igcAfterDiscount, 150);  // the drag
  QTest::mouseRelease(header.viewport(), Qt::LeftButton, Qt::NoModifier, edge);
  EXPECT_FALSE(page_->UserSizedColumns().test(igcDiscount));
  EXPECT_TRUE(page_->UserSizedColumns().test(igcAfterDiscount));
  page_->FitColumns();
  // The design's width, less where the grid lacks room, its title whole: never the width it was given.
  EXPECT_LE(Grid().columnWidth(igcDiscount), 60);
  EXPECT_EQ(Grid().ShownTitle(igcDiscount), u"Nachlass"_s);
}

TEST_F(GridViewTest, RowsAreFixedAndTheSplitUnitPriceHintIsATip) {
  EXPECT_EQ(Grid().verticalHeader()->defaultSectionSize(), kItemGridRowHeight);
  EXPECT_EQ(Grid().rowHeight(kP0110), kItemGridRowHeight);
  TBQItem* item = Model().GetRowItem(kP0110);
  EXPECT_FALSE(Model().data(Model().index(kP0110, igcUP), Qt::ToolTipRole).isValid());
  item->SetUPComponents(TUPcomponents{ukUP1, ukUP2});  // wages and material
  item->Post();
  EXPECT_EQ(Model().data(Model().index(kP0110, igcUP), Qt::ToolTipRole).toString(),
            u"Aufteilung der Einheitspreise siehe Detailansicht"_s);
  EXPECT_FALSE(Model().data(Model().index(kP0110, igcTotal), Qt::ToolTipRole).isValid());
  // Typing opens no editor on it.
  Select(kP0110, igcUP);
  QTest::keyClick(&Grid(), '5');
  EXPECT_EQ(Grid().Editor(), nullptr);
}

}  // namespace

namespace {

// The grid on the X display: keys and clicks reach the widget that has the focus, as the user's do.
class GridScreenTest : public GridViewTest {
 protected:
  GridScreenTest() {
    QApplication::setActiveWindow(main_.get());
    main_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(main_.get()));
  }
  // Types `text` key by key into whatever has the focus.
  static void Keys(const QString& text) {
    for (const QChar c : text) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
  }
  static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    QApplication::processEvents();
  }
};

// A price typed while the row's text cell is current: the digits went nowhere, and Enter moved on as
// if the price had been taken. Now a digit, sign or separator typed on a cell that takes no value
// starts the entry in the row's price cell (unit price, else the free quantity), as Enter picks it.
TEST_F(GridScreenTest, APriceTypedOnTheRowsTextGoesIntoItsPriceCell) {
  struct Case {
    const char* what;
    Row row;
    int column;     // the cell current while typing
    QString typed;  // the first key opens the entry, the rest goes into it
    int entered;    // the cell that takes it
    QString shown;
  };
  const Case cases[] = {
      {"short text of a position", kP0120, igcCaption, u"12,5"_s, igcUP, u"12,50 €"_s},
      {"number of a position", kP0110, igcNo, u"1.250,5"_s, igcUP, u"1.250,50 €"_s},
      {"a minus first", kP0310, igcTotal, u"-3"_s, igcUP, u"-3,00 €"_s},
      {"a separator first", kP0320, igcUnit, u",75"_s, igcUP, u"0,75 €"_s},
      {"the markup item's text: its percentage", kMarkup, igcCaption, u"5"_s, igcQuantity, u"5,00"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Select(c.row, c.column);
    Keys(c.typed.left(1));
    EXPECT_EQ(Grid().currentIndex(), Model().index(c.row, c.entered));
    ASSERT_NE(Grid().Editor(), nullptr);
    EXPECT_EQ(Grid().Editor()->text(), c.typed.left(1));
    Keys(c.typed.mid(1));
    Key(Qt::Key_Return);
    EXPECT_EQ(Cell(c.row, c.entered), c.shown);
  }
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
}

// On a row that takes no price the key is refused where the user sees it: the status bar says so and
// the current cell stays (the grid's search by first letter would have jumped to another row).
TEST_F(GridScreenTest, APriceTypedOnARowWithoutPriceCellIsRefusedInTheStatusBar) {
  for (const auto& [row, column] : {std::pair{kS01, int(igcCaption)}, std::pair{kSum01, int(igcTotal)}}) {
    SCOPED_TRACE(row);
    main_->UpdateStatusBar();
    Select(row, column);
    Keys(u"1"_s);
    EXPECT_EQ(Grid().Editor(), nullptr);
    EXPECT_EQ(Grid().currentIndex(), Model().index(row, column));
    EXPECT_TRUE(main_->StatusBar->currentMessage().contains(u"kein Preis"_s))
        << main_->StatusBar->currentMessage().toStdString();
  }
}

// From the tree, Tab went to the page tabs: the keyboard had no way to the price. It reaches the grid
// on the tree's item now, and typing there enters the price.
TEST_F(GridScreenTest, TabFromTheTreeReachesTheGridOnTheTreesItem) {
  QTreeView& tree = *main_->Tree;
  tree.setFocus();
  tree.setCurrentIndex(page_->TreeModel().IndexOf(Model().GetRowItem(kP0120)));
  QApplication::processEvents();
  Key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), &Grid());
  EXPECT_EQ(Grid().currentIndex().row(), int(kP0120));
  Keys(u"9"_s);
  Key(Qt::Key_Return);
  EXPECT_EQ(Cell(kP0120, igcUP), u"9,00 €"_s);
}

// A quantity of 12.345.678,012 m2 showed as "12.345.67…" beside a short text with room to spare: the
// bidder read 12.345,67. Amount columns fit their longest value when the tender opens and when a
// posting makes a sum longer; a column made too narrow shows a mark that holds no digit, and the
// whole value in its tool tip.
TEST_F(GridScreenTest, AnAmountIsShownWholeOrAsAMarkNeverInPart) {
  QByteArray tender = testsupport::ReadTestData(u"project/calc-3.3.X83"_s);
  ASSERT_TRUE(tender.contains("<Qty>2.5</Qty>"));
  tender.replace("<Qty>2.5</Qty>", "<Qty>12345678.012</Qty>");
  main_->OpenGAEBFile(tmp_.Write(u"big.X83"_s, tender));
  QTest::qWait(100);
  const QString value = Cell(kP0120, igcQuantity);
  ASSERT_TRUE(value.startsWith(u"12.345.678,01"_s)) << value.toStdString();
  const QFontMetrics metrics(Grid().font());
  EXPECT_GE(Grid().columnWidth(igcQuantity), metrics.horizontalAdvance(value) + 4);
  // The total of a price grows beyond the column's first width: the column follows.
  Select(kP0120, igcUP);
  Keys(u"1000"_s);
  Key(Qt::Key_Return);
  const QString total = Cell(kP0120, igcTotal);
  ASSERT_EQ(total, u"12.345.678.012,00 €"_s);
  EXPECT_GE(Grid().columnWidth(igcTotal), metrics.horizontalAdvance(total) + 4);
  for (int c : {int(igcQuantity), int(igcUP), int(igcTotal)}) {
    EXPECT_LE(Grid().columnViewportPosition(c) + Grid().columnWidth(c), Grid().viewport()->width()) << c;
  }

  // The total as the screen shows it, for the unit price `up`.
  const QModelIndex cell = Model().index(kP0120, igcTotal);
  const auto shown = [&](int up) {
    TBQBiddData& bid = *Bidd(kP0120);
    bid.FUP().SetAsCurrency(Currency::FromInt(up));
    bid.Post();
    Grid().viewport()->update();
    QTest::qWait(50);
    const QRect rect = Grid().visualRect(cell).adjusted(1, 1, -1, -1);
    const QPoint origin = Grid().viewport()->mapToGlobal(rect.topLeft());
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, origin.x(), origin.y(), rect.width(), rect.height())
        .toImage();
  };
  // Wide enough, other digits show as other pixels.
  const QImage whole_1000 = shown(1000);
  EXPECT_NE(whole_1000, shown(8000));
  // Made narrow by the user: both show the same mark, no part of either number.
  Grid().horizontalHeader()->resizeSection(igcTotal, 80);
  QTest::qWait(50);
  const QImage narrow_1000 = shown(1000);
  EXPECT_EQ(narrow_1000, shown(8000));
  // The tool tip holds the whole value.
  ASSERT_EQ(Cell(kP0120, igcTotal), u"98.765.424.096,00 €"_s);
  const QPoint at = Grid().visualRect(cell).center();
  QHelpEvent tip(QEvent::ToolTip, at, Grid().viewport()->mapToGlobal(at));
  QApplication::sendEvent(Grid().viewport(), &tip);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), Cell(kP0120, igcTotal));
  QToolTip::hideText();
}

// Puts the window at `size` and lets its queued layout work run.
void SettleAt(TwnMain& main, QSize size) {
  main.setWindowState(Qt::WindowNoState);
  main.resize(size);
  for (int i = 0; i < 5; ++i) QTest::qWait(30);
}

// The LV's number "442 Neubau" showed as "######" in the Nr. column on its own row and on the rows
// "Sum. LV", "MwSt." and "Brutto", even with hundreds of spare pixels in "Bez.": it was measured in the
// plain font but drawn semi-bold, and hidden as an amount would be. A BQ's number is text: shown
// whole where the window has room, cut as a text where it has not, never as the mark; the numbers of
// sections and positions stay whole.
TEST_F(GridScreenTest, TheLVsNumberIsShownAsText) {
  QByteArray tender = testsupport::ReadTestData(u"project/calc-3.3.X83"_s);
  ASSERT_TRUE(tender.contains("<Name>1</Name>"));
  tender.replace("<Name>1</Name>", "<Name>442 Neubau</Name>");
  main_->OpenGAEBFile(tmp_.Write(u"neubau.X83"_s, tender));
  struct Case {
    const char* what;
    QSize window;
    bool discount_columns;
    bool whole;  // the LV's number shown whole
  };
  for (const Case& c : {Case{"room to spare", QSize(1200, 800), false, true},
                        Case{"small window, discount columns on", QSize(1024, 700), true, false}}) {
    SCOPED_TRACE(c.what);
    if (page_->DiscountColsVisible() != c.discount_columns) page_->ToggleDiscountCols();
    SettleAt(*main_, c.window);
    for (int row = 0; row < Model().rowCount(); ++row) {
      SCOPED_TRACE(row);
      const QString shown = Grid().ShownText(Model().index(row, igcNo));
      EXPECT_FALSE(shown.contains(u'#')) << shown.toStdString();
      if (!Model().NumberIsText(row)) {
        EXPECT_EQ(shown, Cell(row, igcNo));
      } else if (c.whole) {
        EXPECT_EQ(shown, u"442 Neubau"_s);
      } else {
        EXPECT_TRUE(shown.startsWith(u"44"_s)) << shown.toStdString();
      }
    }
  }
}

// A posting that made a sum longer widened its column past the window's right edge: the cell on
// screen read "12.193.262.221.880,8" for 12.193.262.221.880,81 EUR, and with the discount columns on
// at 1024 x 700 "nach Nachl." lost its "€". The room comes from the text columns: every amount column
// stays whole in view, its values shown whole.
TEST_F(GridScreenTest, AnAmountColumnThatGrowsStaysWholeInView) {
  struct Case {
    const char* what;
    QSize window;
    bool discount_columns;
    QString price;  // of 10 m
    QString total;
  };
  const Case cases[] = {
      {"1100 x 800", QSize(1100, 800), false, u"1.219.326.222.188,08"_s, u"12.193.262.221.880,80 €"_s},
      {"1024 x 700", QSize(1024, 700), false, u"1.219.326.222.188,08"_s, u"12.193.262.221.880,80 €"_s},
      {"1024 x 700, discount columns on", QSize(1024, 700), true, u"1.219.326,22"_s, u"12.193.262,20 €"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Columns only widen while a tender is open: each case opens it anew.
    main_->OpenGAEBFile(tmp_.File(u"t.X83"_s));
    SettleAt(*main_, c.window);
    // Switched on, and prices posted, in a window that keeps its size.
    if (page_->DiscountColsVisible() != c.discount_columns) page_->ToggleDiscountCols();
    Enter(kP0110, igcUP, c.price);
    Enter(kP0110, igcDiscount, u"3"_s);
    QTest::qWait(100);
    ASSERT_EQ(main_->size(), c.window);
    ASSERT_EQ(Cell(kP0110, igcTotal), c.total);
    for (int c2 : {int(igcQuantity), int(igcUP), int(igcTotal), int(igcDiscount), int(igcAfterDiscount)}) {
      if (Grid().isColumnHidden(c2)) continue;
      SCOPED_TRACE(c2);
      EXPECT_LE(Grid().columnViewportPosition(c2) + Grid().columnWidth(c2), Grid().viewport()->width());
      for (int row : {int(kP0110), int(kSum01), int(kSumBQ), int(kVAT), int(kGross)}) {
        EXPECT_EQ(Grid().ShownText(Model().index(row, c2)), Cell(row, c2)) << "row " << row;
      }
    }
    EXPECT_EQ(Grid().horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
  }
}

// A unit price with more places than the project takes was rounded without a word. The status bar
// says what was taken, as the read-back of a bid names it; a price that loses nothing says nothing.
TEST_F(GridScreenTest, AUnitPriceRoundedToTheProjectsPlacesIsNamedInTheStatusBar) {
  struct Case {
    QString typed;
    QString stored;  // as the grid shows it
    QString note;    // empty: the status bar shows the open files
  };
  const Case cases[] = {
      {u"12,345"_s, u"12,35 €"_s,
       u"Position 01.0010.: Der Wert \"12,345\" (EP) hat mehr Nachkommastellen als das Projekt und wurde als 12,35 "
       u"übernommen."_s},
      {u"1.250,5049"_s, u"1.250,50 €"_s,
       u"Position 01.0010.: Der Wert \"1.250,5049\" (EP) hat mehr Nachkommastellen als das Projekt und wurde als "
       u"1250,50 übernommen."_s},
      {u"12,3400"_s, u"12,34 €"_s, QString()},
      {u"7"_s, u"7,00 €"_s, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    main_->UpdateStatusBar();
    const QString files = main_->StatusBar->currentMessage();
    Enter(kP0110, igcUP, c.typed);
    EXPECT_EQ(Cell(kP0110, igcUP), c.stored);
    EXPECT_EQ(main_->StatusBar->currentMessage(), c.note.isEmpty() ? files : c.note);
  }
}

// The sequence after which the program once ended unseen: a negative unit price committed with
// Enter, Escape, then Ctrl+Z, all in the grid. The price stays, the window stays and takes the next
// price.
TEST_F(GridScreenTest, ANegativePriceThenEscapeAndUndoKeepTheWindowAndThePrice) {
  Select(kP0110, igcUP);
  Keys(u"-5"_s);
  Key(Qt::Key_Return);
  EXPECT_EQ(Cell(kP0110, igcUP), u"-5,00 €"_s);
  Key(Qt::Key_Escape);
  Key(Qt::Key_Z, Qt::ControlModifier);
  QTest::qWait(100);
  EXPECT_EQ(Cell(kP0110, igcUP), u"-5,00 €"_s);
  EXPECT_EQ(Cell(kP0110, igcTotal), u"-50,00 €"_s);
  EXPECT_TRUE(main_->isVisible());
  // The grid still takes prices.
  Select(kP0210, igcUP);
  Keys(u"7"_s);
  Key(Qt::Key_Return);
  EXPECT_EQ(Cell(kP0210, igcUP), u"7,00 €"_s);
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
}

}  // namespace

namespace {

// A tender like the one of a photovoltaic roof: short texts of 50 to 80 characters, two section
// levels named "Bauabschnitt" and "Leistungsbereich", prices typed, a discount on the LV.
class CaptionRoomScreenTest : public GridScreenTest {
 protected:
  CaptionRoomScreenTest() {
    main_->OpenGAEBFile(tmp_.Write(u"pv.X83"_s, testsupport::ReadTestData(u"project/pv-3.3.X83"_s)));
    const QString prices[] = {u"2.850"_s, u"189,50"_s, u"4,85"_s, u"48.500"_s, u"6,20"_s, u"1.250"_s, u"78"_s};
    size_t next = 0;
    for (int row = 0; row < Model().rowCount() && next < std::size(prices); ++row) {
      if (Model().Items()[size_t(row)].Kind == iekItem && Model().GetRowItem(row)->IsUPAble()) {
        if (first_position_ < 0) first_position_ = row;
        Enter(row, igcUP, prices[next++]);
      }
    }
    Enter(0, igcDiscount, u"3"_s);
  }
  // The window at 1024 x 700 with its layout work done and the amounts read.
  void Settle() {
    SettleAt(*main_, QSize(1024, 700));
    page_->FinishAmounts();
    for (int i = 0; i < 3; ++i) QTest::qWait(30);
  }
  // The widths of the columns, hidden ones -1, as the closing note of a change lists them.
  QString Widths() {
    QStringList widths;
    for (int c = 0; c < kItemGridColumnCount; ++c)
      widths << QString::number(Grid().isColumnHidden(c) ? -1 : Grid().columnWidth(c));
    return widths.join(u' ');
  }
  // Every amount shown whole, every amount column whole in view, or brought into view whole by the
  // scroll bar where the grid scrolls across.
  void ExpectAmountsWhole() {
    for (int c : {int(igcQuantity), int(igcUP), int(igcTotal), int(igcDiscount), int(igcAfterDiscount)}) {
      if (Grid().isColumnHidden(c)) continue;
      SCOPED_TRACE(c);
      Grid().scrollTo(Model().index(first_position_, c));
      EXPECT_GE(Grid().columnViewportPosition(c), 0);
      EXPECT_LE(Grid().columnViewportPosition(c) + Grid().columnWidth(c), Grid().viewport()->width());
      for (int row = 0; row < Model().rowCount(); ++row)
        EXPECT_EQ(Grid().ShownText(Model().index(row, c)), Cell(row, c)) << "row " << row;
    }
    Grid().horizontalScrollBar()->setValue(0);
  }
  int first_position_ = -1;
};

// At 1024 x 700 with the discount columns on, "Bez." showed one letter and an ellipsis while "Kennung"
// kept its width and the last column, stretched once, kept 185 px; later it kept about 16 characters
// while "Art" and "Einheit" held room their titles and values did not need (each title had 18 px of
// air beyond what the header draws it with). The short text shows its first 20 characters on every
// position; "Kennung" gives way first, every other title stays whole, and a width a column was given
// is never its own.
TEST_F(CaptionRoomScreenTest, TheShortTextKeepsItsRoomWhileOthersCanGiveWay) {
  for (const bool discount_columns : {false, true}) {
    SCOPED_TRACE(discount_columns ? "discount columns on" : "discount columns off");
    if (page_->DiscountColsVisible() != discount_columns) page_->ToggleDiscountCols();
    // The last column as a stretch or a stored layout had left it.
    if (discount_columns) Grid().setColumnWidth(igcAfterDiscount, 185);
    Settle();
    ASSERT_EQ(main_->size(), QSize(1024, 700));
    std::printf("[ figures  ] 1024 x 700, discount columns %s: tree %d px, columns %s\n",
                discount_columns ? "on" : "off", main_->Tree->width(), qPrintable(Widths()));
    ExpectAmountsWhole();
    EXPECT_FALSE(Grid().horizontalScrollBar()->isVisible());
    EXPECT_GE(main_->Tree->width(), 120);
    // Room for 20 characters as wide as the positions' short texts have them on average, and the
    // ellipsis: most positions show their first 20 characters, the others nearly as many.
    const QFontMetrics metrics(Grid().font());
    QString firsts;
    int positions = 0;
    int twenty = 0;
    for (int row = 0; row < Model().rowCount(); ++row) {
      if (Model().Items()[size_t(row)].Kind != iekItem || !Model().GetRowItem(row)->IsUPAble()) continue;
      ++positions;
      const QString text = Cell(row, igcCaption);
      ASSERT_GT(text.size(), 40);
      firsts += text.left(20);
      const QString shown = Grid().ShownText(Model().index(row, igcCaption));
      EXPECT_TRUE(shown.startsWith(text.left(18))) << "row " << row << ": " << shown.toStdString();
      if (shown.startsWith(text.left(20))) ++twenty;
    }
    ASSERT_EQ(positions, 7);
    EXPECT_GE(2 * twenty, positions);
    const int margin = Grid().style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &Grid()) + 1;
    const int room = Grid().visualRect(Model().index(first_position_, igcCaption)).width() - 2 * margin;
    EXPECT_GE(room, metrics.horizontalAdvance(firsts) / positions + metrics.horizontalAdvance(u"…"_s));
    for (int c = 0; c < kItemGridColumnCount; ++c) {
      if (c == igcRecognition || Grid().isColumnHidden(c)) continue;
      EXPECT_EQ(Grid().ShownTitle(c), Model().headerData(c, Qt::Horizontal).toString()) << "column " << c;
    }
  }
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
}

// An amount column that grew for a large total kept its width when the total got small again: the
// short text stayed squeezed. A column narrows again when what it held gets shorter.
TEST_F(CaptionRoomScreenTest, AnAmountColumnNarrowsAgainWhenItsValuesGetShorter) {
  if (!page_->DiscountColsVisible()) page_->ToggleDiscountCols();
  Settle();
  const int total = Grid().columnWidth(igcTotal);
  const int after_discount = Grid().columnWidth(igcAfterDiscount);
  const int caption = Grid().columnWidth(igcCaption);
  Enter(first_position_, igcUP, u"300.000"_s);
  Settle();
  ExpectAmountsWhole();
  EXPECT_GT(Grid().columnWidth(igcTotal), total);
  EXPECT_GT(Grid().columnWidth(igcAfterDiscount), after_discount);
  Enter(first_position_, igcUP, u"2.850"_s);
  Settle();
  EXPECT_EQ(Grid().columnWidth(igcTotal), total);
  EXPECT_EQ(Grid().columnWidth(igcAfterDiscount), after_discount);
  EXPECT_EQ(Grid().columnWidth(igcCaption), caption);
}

}  // namespace

namespace {

// The texts a widget draws as it paints, each with the box it takes (from its left end at the
// baseline: its advance, its ascent above): what a style makes of a title, clipped or not.
class DrawnTexts final : public QPaintDevice {
 public:
  struct Text {
    QString text;
    QRectF box;  // in the painted widget's coordinates
  };
  // Paints `widget` (and its children) and records its texts.
  explicit DrawnTexts(QWidget& widget) : size_(widget.size()) { widget.render(this); }
  [[nodiscard]] const QList<Text>& Texts() const { return engine_.texts; }
  QPaintEngine* paintEngine() const override { return &engine_; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return int(devicePixelRatioFScale());
      case PdmDepth:
        return 32;
      default:
        return 0;
    }
  }

 private:
  class Engine final : public QPaintEngine {
   public:
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
      const QRectF box(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
      texts.append({item.text(), painter()->combinedTransform().mapRect(box)});
    }
    Type type() const override { return QPaintEngine::User; }
    QList<Text> texts;
  };
  QSize size_;
  mutable Engine engine_;
};

// The photovoltaic tender with the discount columns on, the tree at the width stored for it, 19 %
// VAT. Its positions: 01.01.0010 to 0030, 01.02.0010 (1 psch) and 0020, 02.01.0010 (1 psch) and 0020.
class WidthPlanScreenTest : public GridScreenTest {
 protected:
  WidthPlanScreenTest() {
    main_->OpenGAEBFile(tmp_.Write(u"pv.X83"_s, testsupport::ReadTestData(u"project/pv-3.3.X83"_s)));
    main_->Proj().ProjHeader().LVInfo().VAT().SetValue(19);
    if (!page_->DiscountColsVisible()) page_->ToggleDiscountCols();
    for (int row = 0; row < Model().rowCount(); ++row) {
      if (Model().Items()[size_t(row)].Kind == iekItem && Model().GetRowItem(row)->IsUPAble()) positions_ << row;
    }
  }
  ~WidthPlanScreenTest() override { BQDiscountDialog() = saved_dialog_; }
  // Types the prices of the positions, `lump_sum` for 01.02.0010 (1 psch): it decides the digits of
  // the totals.
  void PriceAll(const QString& lump_sum) {
    const QString prices[] = {u"2.850"_s, u"189,50"_s, u"4,85"_s, lump_sum, u"6,20"_s, u"1.250"_s, u"78"_s};
    for (qsizetype i = 0; i < positions_.size(); ++i) Enter(positions_[i], igcUP, prices[i]);
  }
  // Types a section's discount of `kind` (the index in "Prozent", "Absolut", "Pauschal") in the detail
  // view, then goes back to the grid.
  void DetailDiscount(const QString& section, int kind, const QString& typed) {
    auto& detail = dynamic_cast<TMainDetail&>(*main_->Page(MainPageKind::kDetail));
    ASSERT_TRUE(main_->ActivatePage(main_->tbsPos));
    main_->Tree->setCurrentIndex(page_->TreeModel().IndexOf(Model().GetRowItem(Row(section))));
    QApplication::processEvents();
    detail.cbDVDiscount->setFocus(Qt::TabFocusReason);
    detail.cbDVDiscount->setCurrentIndex(kind);
    detail.edDiscount->setFocus(Qt::TabFocusReason);
    detail.edDiscount->selectAll();
    QTest::keyClick(detail.edDiscount, Qt::Key_Delete);
    QTest::keyClicks(detail.edDiscount, typed);
    detail.edNr->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(main_->ActivatePage(main_->tbsGrid));
  }
  // The LV's discount given in the "%" dialog.
  void DialogDiscount(double percent) {
    BQDiscountDialog() = [percent](QWidget*, const QString&, TDouble& value) {
      value = TDouble(percent);
      return true;
    };
    main_->acBQDiscountEdit->trigger();
  }
  // The tree's width as the settings keep it, restored as at a start.
  void StoreTreeWidth(int width) {
    WriteSetting({main_->objectName(), u"Tree"_s}, u"W"_s, QString::number(width));
    main_->Page(MainPageKind::kRecentAndLayout)->LoadLayout();
    if (!page_->DiscountColsVisible()) page_->ToggleDiscountCols();
  }
  void Settle(QSize window) {
    SettleAt(*main_, window);
    page_->FinishAmounts();
    for (int i = 0; i < 3; ++i) QTest::qWait(30);
  }
  int Row(const QString& no, TItemEntryKind kind = iekItem) {
    for (int row = 0; row < Model().rowCount(); ++row) {
      if (Model().Items()[size_t(row)].Kind == kind && Model().GetRowItem(row)->FNo().AsString() == no) return row;
    }
    ADD_FAILURE() << "no row " << no.toStdString();
    return 0;
  }
  // The widths as the closing note of a change lists them: the tree, the columns (hidden ones -1),
  // the titles of "Kennung" and "EP" and the labels of the LV's sum rows as drawn.
  QString Figures() {
    QStringList widths;
    for (int c = 0; c < kItemGridColumnCount; ++c)
      widths << QString::number(Grid().isColumnHidden(c) ? -1 : Grid().columnWidth(c));
    return u"tree %1 px, columns %2, titles \"%3\" \"%4\", labels %5, scrolls %6 px"_s.arg(main_->Tree->width())
        .arg(widths.join(u' '), Grid().ShownTitle(igcRecognition), Grid().ShownTitle(igcUP),
             LabelsShown().join(u" | "_s))
        .arg(std::max(Grid().horizontalHeader()->length() - Grid().viewport()->width(), 0));
  }
  // The titles as the header draws them, by column: each drawn text goes to the column its middle is
  // in; a column in view should get exactly one.
  QMap<int, QList<DrawnTexts::Text>> TitlesDrawn() {
    QHeaderView& header = *Grid().horizontalHeader();
    const DrawnTexts drawn(header);
    QMap<int, QList<DrawnTexts::Text>> titles;
    for (const DrawnTexts::Text& text : drawn.Texts()) {
      const QPoint middle = header.viewport()->mapFrom(&header, text.box.center().toPoint());
      titles[header.logicalIndexAt(middle.x())] << text;
    }
    return titles;
  }
  // Every node of the tree shows its number whole beside its image (sections in their semi-bold).
  void ExpectTreeShowsItsNumbers() {
    QTreeView& tree = *main_->Tree;
    tree.expandAll();
    QApplication::processEvents();
    const int margin = tree.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &tree) + 1;
    QFont bold = tree.font();
    bold.setWeight(QFont::DemiBold);
    const TBQTreeModel& nodes = page_->TreeModel();
    for (TBQTreeModel::NodeId node = 0; node < nodes.NodeCount(); ++node) {
      TBQItem* item = nodes.ItemAt(node);
      const QRect rect = tree.visualRect(nodes.IndexOf(item));
      const QString number = item->FNo().AsString();
      const QFontMetrics metrics(item->IsBQorStruct() ? bold : tree.font());
      EXPECT_LE(rect.left() + tree.iconSize().width() + 2 * margin + metrics.horizontalAdvance(number),
                tree.viewport()->width())
          << number.toStdString() << ": tree " << tree.width() << " px";
    }
  }
  QStringList LabelsShown() {
    QStringList labels;
    for (int row = 0; row < Model().rowCount(); ++row) {
      if (Model().Items()[size_t(row)].Kind != iekItem && Model().GetRowItem(row)->IsBQ())
        labels << Grid().ShownText(Model().index(row, igcRecognition));
    }
    return labels;
  }

  BQDiscountDialogFunc saved_dialog_ = BQDiscountDialog();
  QList<int> positions_;
};

// At 1024 x 700 with the discount columns on, once a total had 9 digits "Bez." dropped to one or two
// letters while the tree kept its width (or grew past the one stored for it), "Kennung" read "Kenn"
// without an ellipsis, the labels of "Sum. LV", VAT and gross read "S…", "1…", "B…"; a tender without
// prices had an EP column of 19 px; a discount typed in the detail view or the "%" dialog showed as
// "#####" at any window size until the file was opened again. With 12 and 15 digits "Bez." still
// shrank to its title, "Kennung" was drawn "Kennu" and the VAT label read "19,0 …". Now the tree
// (never wider than stored), the room kept for larger amounts and "Kennung" give way first, the short
// text keeps its 20 characters, every title is whole or cut with an ellipsis, the labels take the
// empty cell beside them, the EP column holds its title and a usual price, and a value changed
// outside the grid fits its column as after opening. Where that is more than the grid has, it scrolls
// across, to every amount column and to the next price with Enter, and its labels read whole.
TEST_F(WidthPlanScreenTest, TheShortTextLabelsAndAmountsStayReadableAsTotalsGrow) {
  struct Case {
    const char* what;
    QSize window;
    int stored_tree;                 // the tree's width as the settings keep it
    QString lump_sum;                // the price of 01.02.0010; empty: none typed
    std::function<void()> discount;  // entered after the prices
    int total_digits;                // of the LV's gross; 0: no total
    // The grid is wider than its view. From 8 digits on the three amount columns, "Nr.", the titles and
    // the short text's 20 characters take more than the grid has beside a tree that shows its numbers.
    bool scrolls;
  };
  const QSize small(1024, 700);
  const Case cases[] = {
      {"no prices", small, 256, QString(), nullptr, 0, false},
      {"6 digits", small, 256, u"48.500"_s, nullptr, 6, false},
      {"6 digits, the tree stored narrower than its numbers need", small, 180, u"48.500"_s, nullptr, 6, false},
      {"8 digits", small, 256, u"12.000.000"_s, nullptr, 8, true},
      {"9 digits", small, 256, u"183.996.880,54"_s, nullptr, 9, true},
      {"12 digits", small, 256, u"123.456.789.012,34"_s, nullptr, 12, true},
      {"15 digits", small, 256, u"123.456.789.012.345,67"_s, nullptr, 15, true},
      {"a section's Absolut in the detail view", small, 256, u"48.500"_s,
       [this] { DetailDiscount(u"01.01."_s, 1, u"20.000"_s); }, 6, true},
      {"a section's Pauschal in the detail view, 1920 px", QSize(1920, 1040), 256, u"48.500"_s,
       [this] { DetailDiscount(u"01."_s, 2, u"200.000"_s); }, 6, false},
      {"the LV's 3,125 % in the \"%\" dialog", small, 256, u"48.500"_s, [this] { DialogDiscount(3.125); }, 6, false},
  };
  constexpr int kAmounts[] = {igcQuantity, igcUP, igcTotal, igcDiscount, igcAfterDiscount};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    main_->OpenGAEBFile(tmp_.File(u"pv.X83"_s));
    main_->Proj().ProjHeader().LVInfo().VAT().SetValue(19);
    StoreTreeWidth(c.stored_tree);
    Settle(QSize(1200, 800));
    if (!c.lump_sum.isEmpty()) PriceAll(c.lump_sum);
    if (c.discount) c.discount();
    Settle(c.window);
    ASSERT_EQ(main_->size(), c.window);
    std::printf("[ figures  ] %s: %s\n", c.what, qPrintable(Figures()));
    const int gross = Model().rowCount() - 1;
    if (c.total_digits > 0) {
      EXPECT_EQ(Cell(gross, igcTotal).section(u',', 0, 0).count(QRegularExpression(u"\\d"_s)), c.total_digits)
          << Cell(gross, igcTotal).toStdString();
    }

    // Every amount whole, the discounts typed outside the grid too; every amount column in view, or
    // brought into view by the scroll bar.
    QScrollBar& across = *Grid().horizontalScrollBar();
    EXPECT_EQ(across.isVisible(), c.scrolls);
    for (int col : kAmounts) {
      SCOPED_TRACE(col);
      for (int row = 0; row < Model().rowCount(); ++row)
        EXPECT_EQ(Grid().ShownText(Model().index(row, col)), Cell(row, col)) << "row " << row;
      Grid().scrollTo(Model().index(gross, col));
      const QRect cell = Grid().visualRect(Model().index(gross, col));
      EXPECT_GE(cell.left(), 0);
      EXPECT_LE(cell.right(), Grid().viewport()->width());
    }
    across.setValue(0);
    // As the grid opens no column is cut at the view's edge.
    for (int col = 0; col < kItemGridColumnCount; ++col) {
      const int left = Grid().columnViewportPosition(col);
      const int right = left + Grid().columnWidth(col);
      EXPECT_TRUE(right <= Grid().viewport()->width() || left >= Grid().viewport()->width())
          << "column " << col << " from " << left << " to " << right;
    }
    // Every title in view drawn whole, or cut with an ellipsis, inside its column.
    const QMap<int, QList<DrawnTexts::Text>> titles = TitlesDrawn();
    const QHeaderView& header = *Grid().horizontalHeader();
    for (int col = 0; col < kItemGridColumnCount; ++col) {
      const int left = header.sectionViewportPosition(col);
      if (left >= header.viewport()->width()) continue;
      SCOPED_TRACE(testing::Message() << "title of column " << col);
      const QList<DrawnTexts::Text> texts = titles.value(col);
      ASSERT_EQ(texts.size(), 1);
      const DrawnTexts::Text& drawn = texts.front();
      const QString title = Model().headerData(col, Qt::Horizontal).toString();
      if (drawn.text != title) {
        EXPECT_TRUE(drawn.text.endsWith(u'…') && title.startsWith(drawn.text.chopped(1))) << drawn.text.toStdString();
      }
      const QRect section =
          QRect(left, 0, header.sectionSize(col), header.height()).translated(header.viewport()->pos());
      EXPECT_GE(drawn.box.left(), section.left()) << drawn.text.toStdString();
      EXPECT_LE(drawn.box.right(), section.right() + 1) << drawn.text.toStdString();
    }
    // "Kennung" is cut before "Bez." gives way; the other titles stay whole.
    for (int col = igcKind; col < kItemGridColumnCount; ++col)
      EXPECT_EQ(Grid().ShownTitle(col), Model().headerData(col, Qt::Horizontal).toString()) << "column " << col;
    // The EP column holds a usual price before the first one is typed.
    const QFontMetrics metrics(Grid().font());
    const int margin = Grid().style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &Grid()) + 1;
    EXPECT_GE(Grid().columnWidth(igcUP) - 2 * margin, metrics.horizontalAdvance(u"1.234,56 €"_s));
    // The tree never grows past its stored width; it gives way before the short text does, which
    // keeps room for 20 characters as wide as the tender's have them.
    EXPECT_LE(main_->Tree->width(), c.stored_tree);
    ExpectTreeShowsItsNumbers();
    const int caption_room = Grid().columnWidth(igcCaption) - 2 * margin;
    QString firsts;
    for (int row : positions_) firsts += Cell(row, igcCaption).left(20);
    EXPECT_GE(caption_room,
              metrics.horizontalAdvance(firsts) / int(positions_.size()) + metrics.horizontalAdvance(u"…"_s));
    // The labels of the LV's sum, VAT and gross rows read whole; those of its sections too, or, where
    // the grid lacks room, are cut with an ellipsis after "Sum.".
    EXPECT_EQ(LabelsShown(), (QStringList{u"Sum. LV"_s, u"19,0 % MwSt."_s, u"Brutto"_s}));
    for (int row = 0; row < Model().rowCount(); ++row) {
      if (Model().Items()[size_t(row)].Kind == iekItem) continue;
      const QString label = Cell(row, igcRecognition);
      const QString shown = Grid().ShownText(Model().index(row, igcRecognition));
      if (shown == label) continue;
      EXPECT_TRUE(shown.startsWith(u"Sum. "_s) && shown.endsWith(u'…') && label.startsWith(shown.chopped(1)))
          << "row " << row << ": " << shown.toStdString();
    }
    // Enter walks to the next price and the grid brings it into view, from the far end of the row too.
    if (c.scrolls) {
      Select(positions_[0], igcAfterDiscount);
      EXPECT_GT(across.value(), 0);
      QTest::keyClick(&Grid(), Qt::Key_Return);
      QApplication::processEvents();
      const QModelIndex price = Model().index(positions_[1], igcUP);
      EXPECT_EQ(Grid().currentIndex(), price);
      const QRect cell = Grid().visualRect(price);
      EXPECT_GE(cell.left(), 0);
      EXPECT_LE(cell.right(), Grid().viewport()->width());
      Grid().LeaveEditor();
    }
  }
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
}

}  // namespace

namespace {

// The photovoltaic tender of WidthPlanScreenTest with the LV named "442 Neubau", as a bidder's LVs
// are named: its number is wider than those of its positions.
class GiveWayScreenTest : public WidthPlanScreenTest {
 protected:
  GiveWayScreenTest() {
    QByteArray tender = testsupport::ReadTestData(u"project/pv-3.3.X83"_s);
    EXPECT_TRUE(tender.contains("<Name>1</Name>"));
    tender.replace("<Name>1</Name>", "<Name>442 Neubau</Name>");
    file_ = tmp_.Write(u"neubau.X83"_s, tender);
  }
  QString file_;
};

// Once the grid scrolled across (totals of 12 or 15 digits at 1024 px, or an 800 px window), "Nr."
// gave way down to the numbers of the positions and the LV's number read "442 …" on its row and its
// sum rows, while "Kennung" kept the width of "Sum. Leistungsbereich"; the tree gave way down to
// 120 px, where its positions showed their images and no number. "Kennung" gives way first (the
// labels of the sections then cut after "Sum. ", those of the LV whole), a number stands whole, and
// the tree keeps room for the numbers of its positions: the grid scrolls instead.
TEST_F(GiveWayScreenTest, KennungGivesWayBeforeANumberAndTheTreeKeepsItsNumbers) {
  struct Case {
    const char* what;
    QSize window;
    QString lump_sum;  // the price of 01.02.0010; empty: none typed
    bool discount_columns;
  };
  const Case cases[] = {
      {"1024 x 700, 12 digits", QSize(1024, 700), u"123.456.789.012,34"_s, true},
      {"1024 x 700, 15 digits", QSize(1024, 700), u"123.456.789.012.345,67"_s, true},
      {"800 x 600, no prices", QSize(800, 600), QString(), false},
      {"800 x 600, 6 digits", QSize(800, 600), u"48.500"_s, true},
      {"640 x 480, 6 digits", QSize(640, 480), u"48.500"_s, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    main_->OpenGAEBFile(file_);
    main_->Proj().ProjHeader().LVInfo().VAT().SetValue(19);
    StoreTreeWidth(256);
    if (page_->DiscountColsVisible() != c.discount_columns) page_->ToggleDiscountCols();
    Settle(QSize(1200, 800));
    if (!c.lump_sum.isEmpty()) PriceAll(c.lump_sum);
    Settle(c.window);
    ASSERT_EQ(main_->size(), c.window);
    std::printf("[ figures  ] %s: %s\n", c.what, qPrintable(Figures()));
    const bool scrolls = Grid().horizontalScrollBar()->isVisible();

    // Every number whole: the LV's on its own row and on its sum rows too.
    for (int row = 0; row < Model().rowCount(); ++row)
      EXPECT_EQ(Grid().ShownText(Model().index(row, igcNo)), Cell(row, igcNo)) << "row " << row;
    // "Kennung" gave way before the grid scrolls: the labels of the sections are cut after "Sum. ",
    // those of the LV read whole.
    EXPECT_EQ(LabelsShown(), (QStringList{u"Sum. LV"_s, u"19,0 % MwSt."_s, u"Brutto"_s}));
    for (int row = 0; row < Model().rowCount(); ++row) {
      if (Model().Items()[size_t(row)].Kind != iekSum || Model().GetRowItem(row)->IsBQ()) continue;
      const QString label = Cell(row, igcRecognition);
      const QString shown = Grid().ShownText(Model().index(row, igcRecognition));
      if (!scrolls && shown == label) continue;
      EXPECT_TRUE(shown.startsWith(u"Sum. "_s) && shown.endsWith(u'…') && label.startsWith(shown.chopped(1)))
          << "row " << row << ": " << shown.toStdString();
    }
    ExpectTreeShowsItsNumbers();
  }
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
}

}  // namespace
