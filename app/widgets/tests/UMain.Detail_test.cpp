#include "app/widgets/UMain.Detail.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTextList>
#include <QTreeView>

#include "app/UGlobals.h"
#include "app/UProject.h"
#include "app/tests/FolderSettings.h"
#include "app/widgets/AlEdit.h"
#include "app/widgets/SbtEx.h"
#include "app/widgets/UMain.GridView.h"
#include "app/widgets/UMain.Tree.h"
#include "app/widgets/UStLEdit.h"
#include "app/widgets/tests/ItemEditInfos.h"
#include "app/widgets/tests/MainTestApp.h"
#include "app/widgets/tests/ModalTest.h"
#include "foundation/Stream.h"
#include "foundation/widgets/FormsEx.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "testsupport/TestSupport.h"
#include "text/RUZU.Lib.TextParams.h"
#include "text/RichDocument.h"
#include "text/widgets/QtRichEditor.h"
#include "text/widgets/RichTextControl.h"

using namespace Qt::StringLiterals;

namespace {

// ---- Which entries take typed values ----

TEST(DetailEditableTest, LockedItemsTakeNothingNotEvenComponents) {
  const ItemEditInfos k;
  struct Case {
    const char* what;
    TItemEditInfo info;
    bool bq_or_struct, write_test_failed;
    // quantity, UP, components, discount, discount kind, note
    bool expected[6];
  };
  const Case cases[] = {
      {"position", k.position, false, false, {0, 1, 0, 1, 0, 1}},
      {"free quantity", k.free_quantity, false, false, {1, 1, 0, 1, 0, 1}},
      {"split unit price", k.split, false, false, {0, 0, 1, 1, 0, 1}},
      {"markup item", k.markup, false, false, {1, 0, 0, 1, 0, 1}},
      {"section", k.section, true, false, {0, 0, 0, 1, 1, 1}},
      // Editable in the grid, not here: the detail view asks for a unit price too.
      {"sub-description with free quantity", k.sub_descr_free, false, false, {0, 0, 0, 0, 0, 1}},
      // Locked: removed (own or a parent's removal) or a failed write test.
      {"removed split position", k.Removed(k.split), false, false, {0, 0, 0, 0, 0, 0}},
      {"split position after a failed write test", k.split, false, true, {0, 0, 0, 0, 0, 0}},
      {"section after a failed write test", k.section, true, true, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TDetailEditable e = DetailEditable(c.info, c.bq_or_struct, true, c.write_test_failed);
    EXPECT_EQ(e.Quantity, c.expected[0]);
    EXPECT_EQ(e.UP, c.expected[1]);
    EXPECT_EQ(e.UPParts, c.expected[2]);
    EXPECT_EQ(e.Discount, c.expected[3]);
    EXPECT_EQ(e.DiscountKind, c.expected[4]);
    EXPECT_EQ(e.Notice, c.expected[5]);
  }
  EXPECT_FALSE(DetailEditable(k.position, false, false, false).Notice);
}

// ---- The view over a tender of its own ----

// Notes allowed for positions. BQ "LV-D" with %UPNAMES% unit-price component names. Section 01: 01.0010 (10 m, a long
// text of one paragraph and a bidder text addition "..."), 01.0020 (split unit price 8 + 5, 2.5 St), 01.0030 (free
// quantity 4 m2), 01.9000 markup on all. Section 02: 02.0010 (1 psch, hourly work and key item).
constexpr char kTender[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<GAEB xmlns="http://www.gaeb.de/GAEB_DA_XML/DA83/3.3">
  <GAEBInfo><Version>3.3</Version><VersDate>2021-05</VersDate><Date>2026-03-02</Date>
    <ProgSystem>Ausschreibung Test</ProgSystem></GAEBInfo>
  <PrjInfo><NamePrj>P-D</NamePrj><LblPrj>Detail</LblPrj><Cur>EUR</Cur><CurLbl>Euro</CurLbl>
    <BidCommPerm>Yes</BidCommPerm></PrjInfo>
  <Award>
    <DP>83</DP>
    <BoQ ID="BOQ1">
      <BoQInfo>
        <Name>LV-D</Name><LblBoQ>Rohbau und Ausbau</LblBoQ><Date>2026-03-01</Date><OutlCompl>AllTxt</OutlCompl>
        <BoQBkdn><Type>BoQLevel</Type><LblBoQBkdn>Titel</LblBoQBkdn><Length>2</Length><Num>Yes</Num></BoQBkdn>
        <BoQBkdn><Type>Item</Type><Length>4</Length><Num>Yes</Num></BoQBkdn>
        %UPNAMES%
      </BoQInfo>
      <BoQBody>
        <BoQCtgy ID="T01" RNoPart="01">
          <LblTx><p><span>Rohbau</span></p></LblTx>
          <BoQBody><Itemlist>
            <Item ID="I1" RNoPart="0010">
              <Qty>10</Qty><QU>m</QU>
              <Description><CompleteText>
                <DetailTxt>
                  <Text><p><span>Wand aus Gipskarton, doppelt beplankt mit Platten von 12,5 mm Dicke, Unterkonstruktion aus verzinktem Stahlblech, Fugen gespachtelt und geschliffen, Anschluesse an Decke und Boden mit Trennstreifen, Fabrikat:</span></p></Text>
                  <TextComplement Kind="Bidder" MarkLbl="1"><ComplBody><p><span>...</span></p></ComplBody></TextComplement>
                </DetailTxt>
                <OutlineText><OutlTxt><TextOutlTxt><p><span>Wand aus Gipskarton</span></p></TextOutlTxt></OutlTxt></OutlineText>
              </CompleteText></Description>
            </Item>
            <Item ID="I2" RNoPart="0020">
              <Qty>2.5</Qty><QU>St</QU><UPBkdn>Yes</UPBkdn><UPComp1>8.00</UPComp1><UPComp2>5.00</UPComp2>
              <Description><CompleteText>
                <OutlineText><OutlTxt><TextOutlTxt><p><span>Tuerzarge</span></p></TextOutlTxt></OutlTxt></OutlineText>
              </CompleteText></Description>
            </Item>
            <Item ID="I3" RNoPart="0030">
              <Qty>4</Qty><QU>m2</QU><QtyTBD>Yes</QtyTBD>
              <Description><CompleteText>
                <OutlineText><OutlTxt><TextOutlTxt><p><span>Estrich nach Aufmass</span></p></TextOutlTxt></OutlTxt></OutlineText>
              </CompleteText></Description>
            </Item>
            <MarkupItem ID="M1" RNoPart="9000">
              <MarkupType>AllInCat</MarkupType>
              <Description><CompleteText>
                <OutlineText><OutlTxt><TextOutlTxt><p><span>Zuschlag Winterbau</span></p></TextOutlTxt></OutlTxt></OutlineText>
              </CompleteText></Description>
            </MarkupItem>
          </Itemlist></BoQBody>
        </BoQCtgy>
        <BoQCtgy ID="T02" RNoPart="02">
          <LblTx><p><span>Ausbau</span></p></LblTx>
          <BoQBody><Itemlist>
            <Item ID="I4" RNoPart="0010">
              <Qty>1</Qty><QU>psch</QU><HourIt>Yes</HourIt><KeyIt>Yes</KeyIt>
              <Description><CompleteText>
                <OutlineText><OutlTxt><TextOutlTxt><p><span>Baustelle raeumen</span></p></TextOutlTxt></OutlTxt></OutlineText>
              </CompleteText></Description>
            </Item>
          </Itemlist></BoQBody>
        </BoQCtgy>
      </BoQBody>
    </BoQ>
  </Award>
</GAEB>
)";

// The main window with that tender open and the detail page showing; errors shown by the window's
// guard land in errors_. Verbs: Show (an item by number), Type (into an edit, with the focus),
// Leave (focus to the number edit), Bid (the current bidder's data of an item).
class DetailTest : public testing::Test {
 protected:
  DetailTest() {
    MainTestApp();
    apptest::UseFolderSettings(tmp_);
    saved_commands_ = MainCommands();
    MainCommands().StartVersionCheck = nullptr;
    TFormEx::SetErrorPresenter([this](QWidget*, const QString& message) { errors_ << message; });
    // As start-up registers them (other tests put pages of their own in their place).
    RegisterTreeAndGridPage();
    RegisterMainPage(MainPageKind::kDetail, [](TwnMain& main) { return std::make_unique<TMainDetail>(main); });
  }
  ~DetailTest() override {
    main_.reset();
    TFormEx::SetErrorPresenter(nullptr);
    MainCommands() = saved_commands_;
    TextParamsConfig().std_editor = saved_editor_;
    SetDiscountOverlapDialog(nullptr);
    SetSettingsLocation(ProgramSettingsLocation());
    FinalizeSettings();
  }

  // `long_text`, when given, replaces the "Text" element of 01.0010's long text.
  void Open(int up_names = 2, const QByteArray& long_text = {}) {
    QByteArray names;
    if (up_names > 0) {
      names = "<NoUPComps>" + QByteArray::number(up_names) + "</NoUPComps>";
      const char* const labels[] = {"Lohn", "Stoffe", "Geraete"};
      for (int i = 0; i < up_names; ++i)
        names += "<LblUPComp" + QByteArray::number(i + 1) + ">" + labels[i] + "</LblUPComp" +
                 QByteArray::number(i + 1) + ">";
    }
    QByteArray xml(kTender);
    xml.replace("%UPNAMES%", names);
    if (!long_text.isEmpty()) {
      const qsizetype from = xml.indexOf("<Text>");
      xml.replace(from, xml.indexOf("</Text>") + 7 - from, long_text);
    }
    OpenFile(tmp_.Write(u"d.X83"_s, xml));
  }
  // Opens the tender `file` in a new window on the detail page.
  void OpenFile(const QString& file) {
    main_ = std::make_unique<TwnMain>();
    page_ = dynamic_cast<TMainDetail*>(main_->Page(MainPageKind::kDetail));
    ASSERT_NE(page_, nullptr);
    main_->show();
    main_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main_.get()));
    main_->Proj().Load(file);
    tree_ = qobject_cast<TBQTreeModel*>(main_->Tree->model());
    if (tree_ == nullptr) {
      // Without the tree page the test gives the tree its model, as that page does after opening.
      tree_ = new TBQTreeModel(main_.get());
      tree_->Build(main_->Proj().Project());
      main_->Tree->setModel(tree_);
      main_->UpdateControls();
    }
    ASSERT_TRUE(main_->ActivatePage(main_->tbsPos));
  }

  TBQItem* Find(const QString& no, TBQItem* parent = nullptr) {
    for (TBQItem* item : tree_->ChildrenOf(parent)) {
      // Numbers carry the tender's closing dot ("01.0010.").
      if (item->FNo().AsString() == no || item->FNo().AsString() == no + u'.') return item;
      if (TBQItem* found = Find(no, item)) return found;
    }
    return nullptr;
  }
  TBQItem* Show(const QString& no) {
    TBQItem* item = Find(no);
    EXPECT_NE(item, nullptr) << no.toStdString();
    main_->Tree->setCurrentIndex(tree_->IndexOf(item));
    return item;
  }
  void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }
  void Leave() { page_->edNr->setFocus(Qt::TabFocusReason); }

  TBQBiddData* Bid(TBQItem* item) {
    return item->BiddDataList()->GetBiddData(TBQBiddData::bdlkStandard, true, main_->Proj().BidderID().Value());
  }
  QString Money(double value) { return main_->Proj().FmtCurr(Currency::FromDouble(value), false, true); }

  testsupport::TempFolder tmp_;
  TMainCommands saved_commands_;
  TTextParamsEditProc saved_editor_ = TextParamsConfig().std_editor;
  std::unique_ptr<TwnMain> main_;
  TMainDetail* page_ = nullptr;
  TBQTreeModel* tree_ = nullptr;
  QStringList errors_;
};

TEST_F(DetailTest, ShowsTheItemAndWhichEntriesItTakes) {
  Open();
  struct Case {
    const char* no;
    const char* kennung_not_empty;  // nullptr: no check
    const char* quantity;
    bool quantity_editable, up_editable, parts_visible, discount_editable, kind_enabled;
    const char* quantity_caption;
    bool markup_button;
  };
  const Case cases[] = {
      {"01.0010", nullptr, "10,00", false, true, false, true, false, "Menge", false},
      {"01.0020", nullptr, "2,50", false, false, true, true, false, "Menge", false},
      {"01.0030", nullptr, "4,00", true, true, false, true, false, "Menge", false},
      {"01.9000", nullptr, "", true, false, false, true, false, "Zuschlag", true},
      {"01", "x", "", false, false, false, true, true, "Menge", false},
      {"LV-D", "x", "", false, false, false, true, true, "Menge", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.no);
    TBQItem* item = Show(QString::fromLatin1(c.no));
    EXPECT_EQ(page_->ShownItem(), item);
    EXPECT_EQ(page_->edNr->text(), item->FNo().AsString());
    EXPECT_EQ(page_->edKennung->text(), item->FKindStr().AsString());
    EXPECT_EQ(page_->meBez->toPlainText(), item->CapFull());
    EXPECT_EQ(page_->edMenge->text(), QString::fromUtf8(c.quantity));
    EXPECT_EQ(!page_->edMenge->isReadOnly(), c.quantity_editable);
    EXPECT_EQ(!page_->edEP->isReadOnly(), c.up_editable);
    EXPECT_EQ(page_->paEPParts->isVisibleTo(main_->tbsPos), c.parts_visible);
    EXPECT_EQ(!page_->edDiscount->isReadOnly(), c.discount_editable);
    EXPECT_EQ(page_->cbDVDiscount->isEnabled(), c.kind_enabled);
    EXPECT_EQ(page_->lbDVQuantity->text(), QString::fromUtf8(c.quantity_caption));
    EXPECT_EQ(page_->sbtInfoZuschlag->isEnabled(), c.markup_button);
  }
  TBQItem* hourly = Show(u"02.0010"_s);
  EXPECT_EQ(page_->lbArt->text(), u"Stundenlohnposition\r\nSchwerpunktposition"_s);
  // A removed section: its position shows its values, the removal, and takes nothing.
  hourly->ParentItem()->SetIsRemoved(TBQItem::ckEstimate, true);
  Show(u"01.0010"_s);
  Show(u"02.0010"_s);
  EXPECT_EQ(page_->edGP->text(), u"Entfällt"_s);
  EXPECT_TRUE(page_->lbArt->text().startsWith(u"Entfällt\r\n"_s));
  EXPECT_TRUE(page_->edEP->isReadOnly());
  EXPECT_TRUE(page_->edDiscount->isReadOnly());
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
}

TEST_F(DetailTest, TypedUnitPriceIsRoundedCommerciallyPostedAndTotalled) {
  Open();
  TBQItem* item = Show(u"01.0010"_s);
  // Three unit-price places: a tie rounds away from zero, not to the even digit.
  Type(page_->edEP, u"12,3445"_s);
  QTest::keyClick(page_->edEP, Qt::Key_Return);
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
  EXPECT_EQ(Bid(item)->FUP().AsCurrency(), Currency::FromDouble(12.345));
  EXPECT_EQ(page_->edGP->text(), Money(123.45));
  // Enter posted and stays on the item, the value in the edit form, all of it selected.
  EXPECT_EQ(page_->ShownItem(), item);
  EXPECT_TRUE(page_->edEP->hasFocus());
  EXPECT_EQ(page_->edEP->text(), u"12,345"_s);
  EXPECT_EQ(page_->edEP->selectedText(), u"12,345"_s);
  // Leaving shows the display form; Enter without a change goes to the next item.
  Leave();
  EXPECT_EQ(page_->edEP->text(), main_->Proj().FmtEPCurr(Currency::FromDouble(12.345), false, true));
  page_->edEP->setFocus(Qt::TabFocusReason);
  QTest::keyClick(page_->edEP, Qt::Key_Return);
  EXPECT_EQ(page_->ShownItem(), Find(u"01.0020"_s));
  // An emptied price is null, not 0.
  Show(u"01.0010"_s);
  Type(page_->edEP, QString());
  Leave();
  EXPECT_TRUE(Bid(item)->FUP().IsNull());
  EXPECT_EQ(page_->edGP->text(), QString());
}

// A unit price or a component typed with more places than the project takes was rounded without a
// word. The status bar says what was taken, naming the component by its name; places that change
// nothing say nothing.
TEST_F(DetailTest, ARoundedUnitPriceIsNamedInTheStatusBar) {
  Open();
  struct Case {
    const char* no;
    int component;  // -1: the unit price
    QString typed;
    QString note;  // empty: the status bar shows the open files
  };
  const Case cases[] = {
      {"01.0010", -1, u"12,3456"_s,
       u"Position 01.0010.: Der Wert \"12,3456\" (EP) hat mehr Nachkommastellen als das Projekt und wurde als 12,346 "
       u"übernommen."_s},
      {"01.0010", -1, u"12,3450"_s, QString()},
      // Rounded once from the digits typed, not to four places first (12,3455) and then to three.
      {"01.0010", -1, u"12,34549"_s,
       u"Position 01.0010.: Der Wert \"12,34549\" (EP) hat mehr Nachkommastellen als das Projekt und wurde als "
       u"12,345 übernommen."_s},
      {"01.0020", 1, u"6,1255"_s,
       u"Position 01.0020.: Der Wert \"6,1255\" (Stoffe) hat mehr Nachkommastellen als das Projekt und wurde als "
       u"6,126 übernommen."_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    Show(QString::fromLatin1(c.no));
    main_->UpdateStatusBar();
    const QString files = main_->StatusBar->currentMessage();
    QLineEdit* edit = c.component < 0 ? static_cast<QLineEdit*>(page_->edEP) : page_->FUPEdits[c.component].Edit;
    Type(edit, c.typed);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
    EXPECT_EQ(main_->StatusBar->currentMessage(), c.note.isEmpty() ? files : c.note);
  }
}

// A discount of 150 % on a position was taken, and the bid's gross went negative. It is refused where
// it is typed, naming the position and the value as typed; the edit keeps it and the focus. A surcharge
// (a discount below 0) is taken.
TEST_F(DetailTest, ADiscountNoBidCanMeanIsRefusedWhereItIsTyped) {
  Open();
  TBQItem* item = Show(u"01.0010"_s);
  Type(page_->edDiscount, u"150"_s);
  EXPECT_FALSE(main_->PostAllEdits());
  EXPECT_EQ(errors_, QStringList{u"Position 01.0010.: Der Nachlass \"150\" wurde nicht übernommen: ein Nachlass in "
                                 u"Prozent beträgt höchstens 100 %."_s});
  EXPECT_TRUE(Bid(item)->FDiscount().IsNull());
  EXPECT_EQ(page_->edDiscount->text(), u"150"_s);
  EXPECT_TRUE(page_->edDiscount->hasFocus());
  Type(page_->edDiscount, u"15"_s);
  EXPECT_TRUE(main_->PostAllEdits());
  EXPECT_EQ(Bid(item)->FDiscount().AsFloat(), 15.0);
  Type(page_->edDiscount, u"-5"_s);
  EXPECT_TRUE(main_->PostAllEdits()) << errors_.join(u'\n').toStdString();
  EXPECT_EQ(Bid(item)->FDiscount().AsFloat(), -5.0);
}

// A markup rate typed with three places (7,125) was used as 7,13 without a word; the status bar says
// so where it is typed, and the rate stored is the one used.
TEST_F(DetailTest, AMarkupRateOfMorePlacesIsRoundedWithANote) {
  Open();
  TBQItem* item = Show(u"01.9000"_s);
  Type(page_->edMenge, u"7,125"_s);
  EXPECT_TRUE(main_->PostAllEdits());
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
  EXPECT_EQ(Bid(item)->Quantity().AsFloat(), 7.13);
  EXPECT_EQ(main_->StatusBar->currentMessage(),
            u"Zuschlagsposition 01.9000.: Der Wert \"7,125\" (Zuschlag) hat mehr Nachkommastellen als das Projekt "
            u"und wurde als 7,13 übernommen."_s);
}

// A free quantity typed with more places than the project takes was stored as typed and rounded
// later without a word; the status bar says so where it is typed, and the quantity stored is the one
// used.
TEST_F(DetailTest, AFreeQuantityOfMorePlacesIsRoundedWithANote) {
  Open();
  TBQItem* item = Find(u"01.0010"_s);
  item->SetIsOptSet(TBQItem::ioFreeQuantity, true);
  item->Post();
  Show(u"01.0010"_s);
  ASSERT_FALSE(page_->edMenge->isReadOnly());
  Type(page_->edMenge, u"3,14159"_s);
  EXPECT_TRUE(main_->PostAllEdits());
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
  EXPECT_EQ(Bid(item)->Quantity().AsFloat(), 3.142);
  EXPECT_EQ(main_->StatusBar->currentMessage(),
            u"Position 01.0010.: Der Wert \"3,14159\" (Menge) hat mehr Nachkommastellen als das Projekt und wurde "
            u"als 3,142 übernommen."_s);
}

// A GAEB 90 bid contradicted itself: record 30 holds unit-price components with two places, so Lohn
// typed as 20,005 was written as 20,01 while records 23 and 99 took the unit price and the totals of
// 20,005; read back, the same file gave another unit price and total. A GAEB 90 tender takes a
// component on two places where it is typed, says why, and its bid reads back to the cent.
TEST_F(DetailTest, AGaeb90ComponentIsTakenOnTheTwoPlacesOfItsRecordAndTheBidReadsBackAlike) {
  OpenFile(tmp_.Write(u"t.d83"_s, testsupport::ReadTestData(u"gaeb90/tender.d83"_s)));
  ASSERT_FALSE(main_->Proj().WriteTestFailed());
  TBQItem* item = Show(u"01.02.0010"_s);
  ASSERT_TRUE(item->IsUPSplitt());
  ASSERT_TRUE(page_->FUPEdits[0].Edit->isVisible());
  ASSERT_EQ(page_->FUPEdits[0].Lable->text(), u"Lohn"_s);
  Type(page_->FUPEdits[0].Edit, u"20,005"_s);
  Leave();
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
  EXPECT_EQ(main_->StatusBar->currentMessage(),
            u"Position 01.02.0010.: Der Wert \"20,005\" (Lohn) hat mehr Nachkommastellen, als die Angebotsdatei "
            u"aufnimmt, und wurde als 20,01 übernommen."_s);
  Currency lohn;
  ASSERT_TRUE(Bid(item)->GetUPVal_(ukUP1, lohn));
  EXPECT_EQ(lohn, Currency::FromDouble(20.01));
  const Currency up = Bid(item)->FUP().AsCurrency();
  const Currency tp = Bid(item)->FTP().AsCurrency();
  const Currency total = Bid(item->Root())->FTotalSum().AsCurrency();
  // Saved and read back: the same unit price and totals.
  const QString bid = tmp_.File(u"t.D84"_s);
  ASSERT_TRUE(main_->Proj().Save84As(bid));
  main_->Proj().Load84(bid);
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
  EXPECT_EQ(Bid(item)->FUP().AsCurrency(), up);
  EXPECT_EQ(Bid(item)->FTP().AsCurrency(), tp);
  EXPECT_EQ(Bid(item->Root())->FTotalSum().AsCurrency(), total);
}

TEST_F(DetailTest, TextThatIsNoNumberIsRefusedAndKeptInItsEdit) {
  Open();
  TBQItem* item = Show(u"01.0010"_s);
  // What the numeric edit lets through but is no number.
  for (const QString& text : {u"1,2,3"_s, u"-"_s}) {
    SCOPED_TRACE(text.toStdString());
    errors_.clear();
    Type(page_->edEP, text);
    QTest::keyClick(page_->edEP, Qt::Key_Return);
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_EQ(errors_[0],
              u"Position 01.0010., EP: \""_s + text + u"\" ist keine Zahl. Eine Zahl wird so geschrieben: 1.234,50"_s);
    EXPECT_TRUE(Bid(item)->FUP().IsNull());
    EXPECT_EQ(page_->edEP->text(), text);
    EXPECT_TRUE(page_->edEP->hasFocus());
    // Another node cannot be chosen while the text stands: the tree goes back to the item.
    errors_.clear();
    Show(u"01.0020"_s);
    EXPECT_EQ(errors_.size(), 1);
    EXPECT_EQ(tree_->ItemOf(main_->Tree->currentIndex()), item);
    EXPECT_EQ(page_->ShownItem(), item);
    EXPECT_EQ(page_->edEP->text(), text);
    // Neither can the page be left.
    errors_.clear();
    EXPECT_FALSE(main_->ActivatePage(main_->tbsGrid));
    EXPECT_EQ(errors_.size(), 1);
    EXPECT_EQ(main_->pcMain->currentWidget(), main_->tbsPos);
  }
  Type(page_->edEP, u"7"_s);
  EXPECT_TRUE(main_->PostAllEdits());
  EXPECT_EQ(Bid(item)->FUP().AsCurrency(), Currency::FromDouble(7));
}

// A price typed on the detail page whose total the money range cannot hold was taken: the position
// lost its total and dropped out of the sums in silence, while the grid refused it. It is refused
// here too, with the grid's message; the values before stay and the edit keeps what was typed. The
// message named no position and gave the price without the grouping every view shows it with
// ("461168601842738,80"): it names the position, and the price and quantity read as shown.
TEST_F(DetailTest, APriceWhoseTotalOverflowsIsRefusedAndTheValuesBeforeStay) {
  Open();
  struct Case {
    const char* no;
    int component;  // -1: the unit price; -2: the quantity
    const char* before;
    QString typed;
    QString message;
  };
  const Case cases[] = {
      {"01.0010", -1, "20", u"461.168.601.842.738,80"_s,
       u"Position 01.0010.: Der EP 461.168.601.842.738,80 ergibt mit der Menge 10,00 einen zu großen Gesamtpreis "
       u"und wurde nicht übernommen."_s},
      {"01.0020", 1, "5", u"922.337.203.685.477"_s,
       u"Position 01.0020.: Der EP 922.337.203.685.485,00 ergibt mit der Menge 2,50 einen zu großen Gesamtpreis "
       u"und wurde nicht übernommen."_s},
      {"01.0030", -2, "4", u"1.000.000.000"_s,
       u"Position 01.0030.: Der EP 1.000.000,00 ergibt mit der Menge 1.000.000.000,00 einen zu großen Gesamtpreis "
       u"und wurde nicht übernommen."_s},
  };
  TBQItem* free_quantity = Show(u"01.0030"_s);
  Type(page_->edEP, u"1000000"_s);
  Show(u"01.0010"_s);
  Type(page_->edEP, u"20"_s);
  ASSERT_TRUE(main_->PostAllEdits()) << errors_.join(u'\n').toStdString();
  const QString bq_total = Bid(free_quantity->Root())->FTotalSum().AsString();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    TBQItem* item = Show(QString::fromLatin1(c.no));
    QLineEdit* edit = c.component == -1   ? static_cast<QLineEdit*>(page_->edEP)
                      : c.component == -2 ? static_cast<QLineEdit*>(page_->edMenge)
                                          : page_->FUPEdits[c.component].Edit;
    errors_.clear();
    Type(edit, c.typed);
    EXPECT_FALSE(main_->PostAllEdits());
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_EQ(errors_[0], c.message);
    EXPECT_EQ(edit->text(), c.typed);
    EXPECT_TRUE(edit->hasFocus());
    const double before = std::atof(c.before);
    if (c.component == -2) {
      EXPECT_DOUBLE_EQ(Bid(item)->Quantity().AsFloat(), before);
    } else if (c.component >= 0) {
      Currency value;
      ASSERT_TRUE(Bid(item)->GetUPVal_(static_cast<TUPKind>(ukUP1 + c.component), value));
      EXPECT_EQ(value, Currency::FromDouble(before));
    } else {
      EXPECT_EQ(Bid(item)->FUP().AsCurrency(), Currency::FromDouble(before));
    }
    EXPECT_EQ(Bid(item->Root())->FTotalSum().AsString(), bq_total);
    // Put right, the entry is taken.
    Type(edit, QString::fromLatin1(c.before));
    EXPECT_TRUE(main_->PostAllEdits()) << errors_.join(u'\n').toStdString();
  }
}

// A typed price beyond the money range was refused as if it were no number: it is named as too large.
TEST_F(DetailTest, APriceBeyondTheMoneyRangeIsNamedAsTooLarge) {
  Open();
  TBQItem* item = Show(u"01.0010"_s);
  Type(page_->edEP, u"922337203685478"_s);
  Leave();
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_EQ(errors_[0], u"Der Wert \"922337203685478\" (EP) ist zu groß und wurde nicht übernommen."_s);
  EXPECT_TRUE(Bid(item)->FUP().IsNull());
  EXPECT_TRUE(page_->edEP->hasFocus());
}

TEST_F(DetailTest, DiscountShowsPercentWhenLeftAndClearsToNull) {
  Open();
  TBQItem* item = Show(u"01.0010"_s);
  Type(page_->edDiscount, u"3"_s);
  Leave();
  EXPECT_DOUBLE_EQ(Bid(item)->FDiscount().AsFloat(), 3.0);
  EXPECT_EQ(page_->edDiscount->text(), u"3,00 %"_s);
  page_->edDiscount->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(page_->edDiscount->text(), u"3,00"_s);
  Type(page_->edDiscount, QString());
  Leave();
  EXPECT_TRUE(Bid(item)->FDiscount().IsNull());
  EXPECT_EQ(page_->edDiscount->text(), QString());
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
}

TEST_F(DetailTest, SectionDiscountKindChangeKeepsTheNumber) {
  Open();
  TBQItem* section = Show(u"01"_s);
  Type(page_->edDiscount, u"50"_s);
  Leave();
  EXPECT_EQ(page_->edDiscount->text(), u"50,00 %"_s);
  page_->cbDVDiscount->setFocus(Qt::TabFocusReason);
  page_->cbDVDiscount->setCurrentIndex(1);  // "Absolut"
  Leave();
  EXPECT_EQ(Bid(section)->DiscountKind(), dkAbsolute);
  EXPECT_DOUBLE_EQ(Bid(section)->FDiscount().AsFloat(), 50.0);
  EXPECT_EQ(page_->edDiscount->text(), u"50,00"_s);
  EXPECT_EQ(page_->cbDVDiscount->currentIndex(), 1);
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
}

TEST_F(DetailTest, OverlappingDiscountIsToldUntilTheCheckBoxIsCleared) {
  Open();
  TBQItem* section = Find(u"01"_s);
  Bid(section)->FDiscount().SetAsFloat(3);
  section->PostWithOwnObjects();
  QStringList shown;
  bool keep = true;
  SetDiscountOverlapDialog([&](QWidget*, const QString& text) {
    shown << text;
    return keep;
  });
  Show(u"01.0010"_s);
  Type(page_->edDiscount, u"5"_s);
  Leave();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].startsWith(u"Die Position \"01.0010.\" wird bereits über die Gliederungsstufe \"Titel 01.\""_s))
      << shown[0].toStdString();
  keep = false;  // the check box cleared
  Type(page_->edDiscount, u"6"_s);
  Leave();
  EXPECT_EQ(shown.size(), 2);
  Type(page_->edDiscount, u"7"_s);
  Leave();
  EXPECT_EQ(shown.size(), 2);
  EXPECT_DOUBLE_EQ(Bid(Find(u"01.0010"_s))->FDiscount().AsFloat(), 7.0);
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
}

TEST_F(DetailTest, ChangedComponentReplacesTheWholeListAndTheUnitPriceFollows) {
  Open();
  TBQItem* item = Show(u"01.0020"_s);
  ASSERT_TRUE(page_->paEPParts->isVisibleTo(main_->tbsPos));
  EXPECT_TRUE(page_->edEP->isReadOnly());
  EXPECT_EQ(page_->FUPEdits[0].Lable->text(), u"Lohn"_s);
  EXPECT_EQ(page_->FUPEdits[1].Lable->text(), u"Stoffe"_s);
  EXPECT_FALSE(page_->FUPEdits[2].Edit->isVisibleTo(main_->tbsPos));
  EXPECT_EQ(page_->FUPEdits[0].Edit->text(), main_->Proj().FmtEPCurr(Currency::FromDouble(8), false, true));
  Type(page_->FUPEdits[1].Edit, u"6,125"_s);
  QTest::keyClick(page_->FUPEdits[1].Edit, Qt::Key_Return);
  const std::vector<TUP> ups = Bid(item)->UPs();
  ASSERT_EQ(ups.size(), 2u);
  EXPECT_EQ(ups[0].Kind, ukUP1);
  EXPECT_EQ(ups[0].Value, Currency::FromDouble(8));
  EXPECT_EQ(ups[1].Kind, ukUP2);
  EXPECT_EQ(ups[1].Value, Currency::FromDouble(6.125));
  EXPECT_EQ(Bid(item)->FUP().AsCurrency(), Currency::FromDouble(14.125));
  EXPECT_EQ(page_->edGP->text(), Money(35.31));  // 2,5 x 14,125 = 35,3125
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
}

TEST_F(DetailTest, OneComponentNameShowsNoComponentEdits) {
  Open(1);
  Show(u"01.0020"_s);
  EXPECT_FALSE(page_->paEPParts->isVisibleTo(main_->tbsPos));
}

TEST_F(DetailTest, LongTextShowsTheLegendInTheEntryColours) {
  Open();
  Show(u"01.0010"_s);
  EXPECT_TRUE(page_->paTableTextLegend_D->isVisibleTo(main_->tbsPos));
  EXPECT_FALSE(page_->lbTVBV_AG_D->isVisibleTo(main_->tbsPos));
  EXPECT_TRUE(page_->lbTVBV_ANempty_D->isVisibleTo(main_->tbsPos));
  EXPECT_FALSE(page_->lbTVBV_AN_D->isVisibleTo(main_->tbsPos));
  EXPECT_TRUE(page_->reText->Editor().Text().contains(u"Fabrikat"_s));
  struct Case {
    QLabel* label;
    QColor colour;
  };
  const Case cases[] = {
      {page_->lbTVBV_AG, QColor(255, 255, 153)},      {page_->lbTVBV_AG_D, QColor(255, 255, 153)},
      {page_->lbTVBV_ANempty, QColor(153, 204, 255)}, {page_->lbTVBV_ANempty_D, QColor(153, 204, 255)},
      {page_->lbTVBV_AN, QColor(221, 221, 221)},      {page_->lbTVBV_AN_D, QColor(221, 221, 221)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label->objectName().toStdString());
    EXPECT_EQ(c.label->palette().color(QPalette::Window), c.colour);
  }
  // Below the grid: the same text and legend.
  ASSERT_TRUE(main_->ActivatePage(main_->tbsGrid));
  EXPECT_TRUE(page_->reTableText->Editor().Text().contains(u"Fabrikat"_s));
  EXPECT_TRUE(page_->lbTVBV_ANempty->isVisibleTo(main_->tbsGrid));
  // A position without text parameters has no legend.
  ASSERT_TRUE(main_->ActivatePage(main_->tbsPos));
  Show(u"01.0030"_s);
  EXPECT_FALSE(page_->paTableTextLegend_D->isVisibleTo(main_->tbsPos));
}

TEST_F(DetailTest, EnterOnATextAdditionEditsItEnterElsewhereSelectsTheWord) {
  int calls = 0;
  TextParamsConfig().std_editor = [&calls](TTextParams& params, const QString&, int idx, int) {
    ++calls;
    params.SetEntry(idx, u"Knauf"_s);
    return true;
  };
  Open();
  TBQItem* item = Show(u"01.0010"_s);
  TRTFEditor& editor = page_->reText->Editor();
  QTextEdit* edit = page_->reText->Engine()->Edit();
  // On a word outside the addition: the word is selected, no editor opens.
  editor.SetSelPosLen(editor.Text().indexOf(u"Gipskarton"_s) + 2, 0);
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(editor.SelText(), u"Gipskarton"_s);
  EXPECT_EQ(calls, 0);
  // On the addition: the editor opens, the entry is stored for the bidder and shown edited.
  const int gap = editor.Text().indexOf(u"..."_s);
  ASSERT_GE(gap, 0);
  editor.SetSelPosLen(gap + 1, 0);
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
  std::unique_ptr<TTextParams> stored = Bid(item)->CreateParams();
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->GetPlainEntry(0), u"Knauf"_s);
  EXPECT_TRUE(editor.Text().contains(u"Knauf"_s));
  EXPECT_EQ(editor.SelText(), u"Knauf"_s);  // the edited entry stays selected
  EXPECT_TRUE(page_->lbTVBV_AN_D->isVisibleTo(main_->tbsPos));
  EXPECT_FALSE(page_->lbTVBV_ANempty_D->isVisibleTo(main_->tbsPos));
}

// A value typed into the addition editor took the background the window marks an addition with, and
// printed on it: the editor started from the window's marked text. The value the bidder types carries
// nothing of the window's marking, in the bid and on paper; in a building-data text (A) and in an
// ordinary one beside an addition of the tendering party (B).
TEST_F(DetailTest, ATypedAdditionCarriesNoMarkingOfTheWindow) {
  OpenFile(tmp_.Write(u"t.X83"_s, testsupport::ReadTestData(u"gaebxml/bidder-additions-3.3.X83"_s)));
  const struct {
    const char* no;
    QString value;
  } cases[] = {{"01.0020", u"Recyclingschotter"_s}, {"01.0010", u"Klinker rot"_s}};
  // No run of the text holding `word` has a background.
  const auto unmarked = [](const QByteArray& rtf, const QString& word) {
    RichDocument doc;
    doc.LoadRTF(rtf);
    bool found = false;
    for (const Paragraph& p : doc.paragraphs) {
      for (const Inline& in : p.inlines) {
        if (!in.text.contains(word)) continue;
        found = true;
        if (in.format.back_color != clNone) return testing::AssertionFailure() << "background " << in.format.back_color;
      }
    }
    if (!found) return testing::AssertionFailure() << "no run holds the value";
    return testing::AssertionSuccess();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.no);
    TBQItem* item = Show(QString::fromLatin1(c.no));
    ASSERT_NE(item, nullptr);
    TRTFEditor& editor = page_->reText->Editor();
    const QString text = editor.Text();
    const qsizetype dots = text.lastIndexOf(u"....."_s);
    ASSERT_GE(dots, 0);
    // The editor counts a line break as one character.
    editor.SetSelPosLen(static_cast<int>(dots - text.left(dots).count(u'\r')) + 2, 0);
    WhenModal<TwnStLEdit>([&c](TwnStLEdit& form) {
      QTest::keyClicks(form.reVar->Engine()->Edit(), c.value);
      form.btOk->click();
    });
    QTest::keyClick(page_->reText->Engine()->Edit(), Qt::Key_Return);
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
    std::unique_ptr<TTextParams> stored = Bid(item)->CreateParams();
    ASSERT_NE(stored, nullptr);
    QString entry;
    for (int i = 0; i < stored->EntryCount(); ++i)
      if (stored->GetIsBidderEntry(i)) entry = stored->GetEntry(i);
    EXPECT_TRUE(unmarked(entry.toLatin1(), c.value)) << "the bid";
    MemoryStream printout;
    main_->Proj().Print(QString(), &printout, TDProject::TPrintOpts{TDProject::poGraphics});
    EXPECT_TRUE(unmarked(printout.Bytes(), c.value)) << "the long printout";
  }
}

TEST_F(DetailTest, PageChangePostsTheEntries) {
  Open();
  TBQItem* item = Show(u"01.0030"_s);
  Type(page_->edMenge, u"1234,5"_s);
  Type(page_->edEP, u"2"_s);
  ASSERT_TRUE(main_->ActivatePage(main_->tbsGrid));
  EXPECT_DOUBLE_EQ(Bid(item)->Quantity().AsFloat(), 1234.5);
  EXPECT_EQ(Bid(item)->FUP().AsCurrency(), Currency::FromDouble(2));
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
}

TEST_F(DetailTest, NoteIsTakenWhereTheItemMayCarryOne) {
  Open();
  TBQItem* item = Show(u"01.0010"_s);
  ASSERT_FALSE(page_->reNotiz->Editor().ReadOnly());
  const int tab = main_->pcMain->indexOf(main_->tbsPos);
  EXPECT_TRUE(main_->pcMain->tabIcon(tab).isNull());
  QTextEdit* edit = page_->reNotiz->Engine()->Edit();
  edit->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(edit, u"Lieferzeit 3 Wochen"_s);
  ASSERT_TRUE(main_->PostAllEdits());
  const QString stored = Bid(item)->FNotice().AsString();
  EXPECT_TRUE(TRTFContainer::RTFToText(stored, true).contains(u"Lieferzeit 3 Wochen"_s)) << stored.toStdString();
  // Shown again with the item; the detail tab tells that the item carries a note.
  Show(u"01.0020"_s);
  EXPECT_TRUE(page_->reNotiz->Editor().Text().isEmpty());
  Show(u"01.0010"_s);
  EXPECT_TRUE(page_->reNotiz->Editor().Text().contains(u"Lieferzeit 3 Wochen"_s));
  EXPECT_FALSE(main_->pcMain->tabIcon(tab).isNull());
  // A markup item carries no note in this tender: cleared from view and read-only.
  Show(u"01.9000"_s);
  EXPECT_TRUE(page_->reNotiz->Editor().ReadOnly());
  EXPECT_TRUE(page_->reNotiz->Editor().Text().isEmpty());
  // Emptied: null again.
  Show(u"01.0010"_s);
  page_->reNotiz->Editor().Clear();
  page_->reNotiz->Editor().SetModified(true);
  ASSERT_TRUE(main_->PostAllEdits());
  EXPECT_TRUE(Bid(item)->FNotice().IsNull());
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
}

TEST_F(DetailTest, ReferenceAndLanguageChangeKeepWhatIsShown) {
  Open();
  TBQItem* target = Find(u"01.0010"_s);
  TBQItem* item = Find(u"01.0030"_s);
  EXPECT_EQ(GetRefText(item), QString());
  item->SetRefPosition(target);
  EXPECT_EQ(GetRefText(item), u"Wiederholungsbeschreibung zu 01.0010., jedoch"_s);
  Show(u"01.0030"_s);
  EXPECT_TRUE(page_->lbRepeatD->isVisibleTo(main_->tbsPos));
  EXPECT_EQ(page_->lbRepeatD->text(), GetRefText(item));
  // The discount kinds are filled anew and the chosen one stays chosen.
  Show(u"01"_s);
  page_->cbDVDiscount->setCurrentIndex(2);
  page_->LanguageChanged();
  ASSERT_EQ(page_->cbDVDiscount->count(), 3);
  EXPECT_EQ(page_->cbDVDiscount->currentText(), u"Pauschal"_s);
  EXPECT_EQ(Bid(Find(u"01"_s))->DiscountKind(), dkLumpSum);
}

// A tender text's bulleted and numbered lists: each item shows its bullet or number once (drawn by
// the list, none left in the text), in front of text indented as a list, with no wide gap between.
// Measured on the drawn pane: ink left of a line's text is the marker.
TEST_F(DetailTest, TenderListsShowEachMarkerOnceInFrontOfIndentedText) {
  Open(2,
       "<Text><p><span>Wand:</span></p><ul><li>Erster Punkt</li><li>Zweiter Punkt</li></ul>"
       "<ol><li>Nummer eins</li><li>Nummer zwei</li></ol></Text>");
  Show(u"01.0010"_s);
  QTextEdit* edit = page_->reText->Engine()->Edit();
  edit->resize(500, 400);
  QTest::qWait(20);
  const QImage shot = edit->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const double scale = shot.devicePixelRatio();
  const QPoint scroll(edit->horizontalScrollBar()->value(), edit->verticalScrollBar()->value());
  QTextDocument& doc = *edit->document();
  // Where the first line's text starts and the columns with ink left of it (device pixels).
  struct Line {
    int text_x = 0;
    std::vector<int> ink;
  };
  const auto measure = [&](const QTextBlock& b) {
    const QRectF block = doc.documentLayout()->blockBoundingRect(b);
    const QTextLine line = b.layout()->lineAt(0);
    Line out;
    out.text_x = qRound((block.x() + line.naturalTextRect().x() - scroll.x()) * scale);
    const int top = qRound((block.y() + line.y() - scroll.y()) * scale);
    const int bottom = qRound((block.y() + line.y() + line.height() - scroll.y()) * scale);
    for (int x = 0; x < std::min(out.text_x, shot.width()); ++x) {
      for (int y = std::max(top, 0); y < std::min(bottom, shot.height()); ++y) {
        if (qGray(shot.pixel(x, y)) < 128) {
          out.ink.push_back(x);
          break;
        }
      }
    }
    return out;
  };
  const QTextBlock plain = doc.begin();
  ASSERT_EQ(plain.text(), u"Wand:"_s);
  const Line plain_line = measure(plain);
  EXPECT_TRUE(plain_line.ink.empty()) << "nothing is drawn in front of a paragraph of no list";
  const struct {
    const char16_t* text;
    const char16_t* number;  // nullptr: a bullet
  } items[] = {
      {u"Erster Punkt", nullptr}, {u"Zweiter Punkt", nullptr}, {u"Nummer eins", u"1."}, {u"Nummer zwei", u"2."}};
  QTextBlock b = plain.next();
  const int em = qRound(QFontMetricsF(edit->font()).height() * scale);
  for (const auto& item : items) {
    SCOPED_TRACE(QString::fromUtf16(item.text).toStdString());
    ASSERT_TRUE(b.isValid());
    EXPECT_EQ(b.text(), QString::fromUtf16(item.text)) << "the text carries no marker of its own";
    ASSERT_NE(b.textList(), nullptr);
    if (item.number != nullptr) {
      EXPECT_EQ(b.textList()->itemText(b), QString::fromUtf16(item.number));
    }
    const Line line = measure(b);
    EXPECT_GT(line.text_x, plain_line.text_x) << "indented as a list";
    ASSERT_FALSE(line.ink.empty()) << "the marker is drawn where it can be seen";
    EXPECT_GE(line.ink.front(), plain_line.text_x - 1) << "the marker stands in the text's column, not cut off";
    EXPECT_LE(line.text_x - line.ink.back(), em) << "no wide gap after the marker";
    b = b.next();
  }
}

// On a real X server (the README's test command runs CTest under xvfb-run), at the sizes a bidder's window
// has: the long text the bidder reads and fills in takes at least half its pane and what the legend
// leaves; the legend gets what its captions need, no more. Below the grid the same.
class DetailScreenTest : public DetailTest {};

TEST_F(DetailScreenTest, TextToFillInTakesThePaneTheLegendWhatItsCaptionsNeed) {
  ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s) << "needs an X display: run under xvfb-run";
  Open();
  struct Pane {
    QWidget* page;
    text::widgets::RichTextControl* text;
    QWidget* legend;
  };
  const Pane panes[] = {{main_->tbsPos, page_->reText, page_->paTableTextLegend_D},
                        {main_->tbsGrid, page_->reTableText, page_->paTableTextLegend}};
  for (const QSize size : {QSize(1024, 768), QSize(1280, 1024)}) {
    main_->resize(size);
    for (const Pane& pane : panes) {
      SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height() << ", "
                                      << pane.page->objectName().toStdString());
      ASSERT_TRUE(main_->ActivatePage(pane.page));
      main_->Tree->setFocus();
      Show(u"01.0010"_s);
      QTest::qWait(50);
      ASSERT_TRUE(pane.legend->isVisible());
      const int text = pane.text->width();
      const int legend = pane.legend->width();
      EXPECT_GE(text, (text + legend) / 2);
      EXPECT_LE(legend, (text + legend) / 2);
      // The captions show whole, wrapped where the legend is narrow.
      for (QLabel* label : pane.legend->findChildren<QLabel*>()) {
        if (label->isVisible()) {
          EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        }
      }
      // The long text's first line holds far more than the 50 characters the narrow column took.
      const QTextEdit* edit = pane.text->Engine()->Edit();
      const QTextLayout* layout = edit->document()->firstBlock().layout();
      ASSERT_GT(layout->lineCount(), 0);
      EXPECT_GT(layout->lineAt(0).textLength(), 65) << "text " << text << ", legend " << legend;
    }
  }
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
}

}  // namespace
