#include "app/widgets/UMain.Cover.h"

#include <functional>

#include <gtest/gtest.h>

#include <QDir>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>

#include "app/widgets/AlEdit.h"
#include "app/widgets/SbtEx.h"
#include "app/widgets/tests/MainWindowFixture.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Head.h"
#include "gaeb/Utils.HierPars.GAEB2000.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"

using namespace Qt::StringLiterals;

namespace {

// The cover sheet of a window with a tender open, shown and active.
class CoverSheetTest : public MainWindowFixture {
 protected:
  CoverSheetTest() { RegisterCoverSheet(); }            // other tests may have taken the page away
  ~CoverSheetTest() override { RegisterCoverSheet(); }  // the dialog again
  CoverSheetPage& Cover() { return *dynamic_cast<CoverSheetPage*>(Main().Page(MainPageKind::kBidderData)); }
  THeadedProjObj& Header() { return Main().Proj().ProjHeader(); }
  // Opens the tender (by default the DA XML one) and shows the cover sheet.
  void Open(const QString& test_data = u"project/tender-3.3.X83"_s, const QString& name = u"t.X83"_s) {
    ShowActive();
    Main().OpenGAEBFile(Put(test_data, name));
    ASSERT_TRUE(Main().ActivatePage(Main().tbsBidderData));
    ASSERT_FALSE(Main().Proj().IsModified());
  }
  // Types `text` into the edit as the user does (replacing what it shows), then leaves it.
  void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty()) {
      QTest::keyClick(edit, Qt::Key_Delete);
    } else {
      QTest::keyClicks(edit, text);
    }
  }
  void Leave() { Cover().sbtBDAN->setFocus(); }
  void ShowContractor() { Cover().sbtBDAN->click(); }
  [[nodiscard]] bool Editable(QWidget* w) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) return !line->isReadOnly();
    if (auto* grid = qobject_cast<QTableWidget*>(w)) return grid->editTriggers() != QAbstractItemView::NoEditTriggers;
    return false;
  }
};

TEST_F(CoverSheetTest, TypedBidderNameIsPostedOnLeavingAndShownInTheAddress) {
  Open();
  Type(Cover().edBidderName, u"Muster Bau GmbH"_s);
  EXPECT_FALSE(Main().Proj().IsModified()) << "nothing posted while the edit has the focus";
  Leave();
  EXPECT_EQ(Header().AN().Name1(), u"Muster Bau GmbH"_s);
  EXPECT_TRUE(Main().Proj().IsModified());
  ShowContractor();
  EXPECT_EQ(Cover().pcBidderData->currentWidget(), Cover().tbsBDAN);
  EXPECT_EQ(Cover().edANName1->text(), u"Muster Bau GmbH"_s);
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
}

TEST_F(CoverSheetTest, LeavingWithoutAChangeKeepsTheProjectUnmodified) {
  Open();
  Header().AN().SetName1(u"Muster Bau GmbH"_s);
  Cover().ShowBidderData();
  // Focus in and out; then the same text typed again over the old one.
  Cover().edBidderName->setFocus();
  Leave();
  EXPECT_FALSE(Main().Proj().IsModified());
  Type(Cover().edBidderName, u"Muster Bau GmbH"_s);
  ASSERT_TRUE(Cover().edBidderName->isModified());
  Leave();
  EXPECT_FALSE(Main().Proj().IsModified());
  EXPECT_FALSE(Cover().edBidderName->isModified());
}

TEST_F(CoverSheetTest, FieldLengthsAndEditableFieldsFollowTheFormat) {
  struct Case {
    const char* test_data;
    const char* name;
    int name_length, currency_length;
    bool full_address;  // postcode, further address fields and banks
  };
  const Case cases[] = {
      {"gaeb90/tender.d83", "t.d83", 60, 6, false},
      {"project/tender-3.3.X83", "t.X83", 40, 4, true},
      {"gaeb2000/tender.P83", "t.P83", 40, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.test_data);
    Open(QString::fromLatin1(c.test_data), QString::fromLatin1(c.name));
    ASSERT_FALSE(Main().Proj().WriteTestFailed());
    CoverSheetPage& cover = Cover();
    for (QLineEdit* e : {cover.edBidderName, cover.edANName1}) EXPECT_EQ(e->maxLength(), c.name_length);
    for (QLineEdit* e : {cover.edCurrShort, cover.edProjCur}) EXPECT_EQ(e->maxLength(), c.currency_length);
    for (QWidget* w : std::initializer_list<QWidget*>{cover.edBidderName, cover.edCurrShort, cover.edVAT,
                                                      cover.edANName1, cover.edANDVNo, cover.edANAwardNo,
                                                      cover.edProjCur, cover.edProjCurLbl, cover.edProjVAT}) {
      EXPECT_TRUE(Editable(w)) << w->objectName().toStdString();
    }
    for (QWidget* w :
         std::initializer_list<QWidget*>{cover.edBidderPLZ, cover.edAnName2, cover.edANStreet, cover.edANPLZ,
                                         cover.edANCity, cover.edANEMail, cover.sgANBanks}) {
      EXPECT_EQ(Editable(w), c.full_address) << w->objectName().toStdString();
    }
    // A typed name longer than the field is cut at its maximum.
    Type(cover.edBidderName, QString(70, u'x'));
    Leave();
    EXPECT_EQ(Header().AN().Name1(), QString(c.name_length, u'x'));
    main_.reset();
  }
}

TEST_F(CoverSheetTest, ClearedVATClearsHeaderAndBidder) {
  Open();
  Header().LVInfo().VAT().SetValue(19.0);
  Main().Proj().Bidder()->FVAT().SetAsFloat(19.0);
  Cover().ShowBidderData();
  EXPECT_TRUE(Cover().edVAT->text().startsWith(u"19"_s)) << Cover().edVAT->text().toStdString();
  Type(Cover().edVAT, QString());
  Leave();
  EXPECT_TRUE(Header().LVInfo().VAT().IsNull());
  EXPECT_TRUE(Main().Proj().Bidder()->FVAT().IsNull());
  EXPECT_TRUE(Main().Proj().IsModified());

  // A new rate reaches both, and the project page shows it.
  Type(Cover().edVAT, u"7,5"_s);
  Leave();
  EXPECT_EQ(Header().LVInfo().VAT().Value(), 7.5);
  EXPECT_EQ(Main().Proj().Bidder()->FVAT().AsFloat(), 7.5);
  Cover().sbtBDProject->click();
  EXPECT_EQ(Cover().edProjVAT->text(), Cover().edVAT->text());
}

// A rate of more places than a bid file carries (16,125 %) went into the header whole: the file said
// 16.13 and its gross took 16,125, the sums window rounded it, the printouts did not. It is rounded
// where it is entered, once, and the status bar says so.
TEST_F(CoverSheetTest, VATOfMorePlacesIsRoundedWhereItIsEnteredAndSaysSo) {
  Open();
  Type(Cover().edVAT, u"16,125"_s);
  Leave();
  EXPECT_EQ(Header().LVInfo().VAT().Value(), 16.13);
  EXPECT_EQ(Main().Proj().Bidder()->FVAT().AsFloat(), 16.13);
  EXPECT_EQ(Main().StatusBar->currentMessage(),
            u"Die MwSt. wurde auf 16,13 % gerundet: mehr Nachkommastellen nimmt die Angebotsdatei nicht auf."_s);
  EXPECT_EQ(Cover().edVAT->text(), u"16,13"_s);
  // A rate on the places the files carry is taken as it is, without a word.
  Main().UpdateStatusBar();
  const QString before = Main().StatusBar->currentMessage();
  Type(Cover().edVAT, u"7"_s);
  Leave();
  EXPECT_EQ(Header().LVInfo().VAT().Value(), 7.0);
  EXPECT_EQ(Main().StatusBar->currentMessage(), before);
}

// A VAT of -5 % or 100 % was taken: the printout said "zzgl. -5,0 % MwSt." with a gross below the
// net. A rate is taken from 0 to below 100 only; another is refused where it is typed, the edit keeps
// the focus, and the rate before stays and shows again. A rate of more places says that it was rounded.
// 99,999 % was taken as below 100 and kept as 100,00 %, the bid then unsaveable: it is refused too.
TEST_F(CoverSheetTest, VATIsARateFrom0ToBelow100RoundedWithANote) {
  Open();
  struct Case {
    const char* typed;
    double stored;  // the header's rate afterwards; it was 19
    const char* message;
    const char* note;  // in the status bar; "" for the open files
  };
  const Case cases[] = {
      {"-5", 19, "Die MwSt. \"-5\" wurde nicht übernommen: ein MwSt.-Satz liegt zwischen 0 und unter 100 %.", ""},
      {"100", 19, "Die MwSt. \"100\" wurde nicht übernommen: ein MwSt.-Satz liegt zwischen 0 und unter 100 %.", ""},
      {"150,5", 19, "Die MwSt. \"150,5\" wurde nicht übernommen: ein MwSt.-Satz liegt zwischen 0 und unter 100 %.", ""},
      {"19,5555", 19.56, "",
       "Die MwSt. wurde auf 19,56 % gerundet: mehr Nachkommastellen nimmt die Angebotsdatei nicht auf."},
      {"99,99", 99.99, "", ""},
      {"99,999", 19,
       "Die MwSt. \"99,999\" wurde nicht übernommen: Sie würde auf 100,00 % gerundet, ein MwSt.-Satz liegt aber "
       "zwischen 0 und unter 100 %.",
       ""},
      {"0", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Header().LVInfo().VAT().SetValue(19.0);
    Cover().ShowBidderData();
    Main().UpdateStatusBar();
    const QString files = Main().StatusBar->currentMessage();
    messages_.clear();
    Type(Cover().edVAT, QString::fromLatin1(c.typed));
    const bool posted = Main().PostAllEdits();
    EXPECT_EQ(Header().LVInfo().VAT().Value(), c.stored);
    if (*c.message != 0) {
      EXPECT_FALSE(posted);
      EXPECT_EQ(messages_, QStringList{QString::fromUtf8(c.message)});
      EXPECT_EQ(QApplication::focusWidget(), Cover().edVAT);
      EXPECT_EQ(Cover().edVAT->text(), u"19,0"_s);
      Type(Cover().edVAT, u"19"_s);  // the edit then takes a rate again
      ASSERT_TRUE(Main().PostAllEdits());
    } else {
      EXPECT_TRUE(posted);
      EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
      EXPECT_EQ(Main().StatusBar->currentMessage(), *c.note != 0 ? QString::fromUtf8(c.note) : files);
    }
  }
}

// A VAT typed as "100019,13" was named when the edit was left, but the edit kept it: every click on
// "Tabelle" showed the same box again until the rate was typed anew; Enter said nothing and Escape
// did not bring back 19,13. Every way a typed rate is taken checks it alike: the refusal is named
// once, the rate before stays and shows again, and the next command goes through. Escape brings the
// rate before back without a word.
TEST_F(CoverSheetTest, ARefusedVATIsNamedOnceAndTheRateBeforeShowsAgain) {
  Open();
  struct Way {
    const char* what;
    std::function<void()> take;
  };
  const Way ways[] = {
      {"leaving the edit", [this] { Leave(); }},
      {"Enter", [this] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }},
      {"a click on \"Tabelle\"",
       [this] {
         QTabBar& tabs = *Main().pcMain->tabBar();
         QTest::mouseClick(&tabs, Qt::LeftButton, Qt::NoModifier, tabs.tabRect(0).center());
       }},
  };
  const QString refused =
      u"Die MwSt. \"100019,13\" wurde nicht übernommen: ein MwSt.-Satz liegt zwischen 0 und unter 100 %."_s;
  for (TAlNumEdit* edit : {Cover().edVAT, Cover().edProjVAT}) {
    for (const Way& way : ways) {
      SCOPED_TRACE(testing::Message() << edit->objectName().toStdString() << ", " << way.what);
      Header().LVInfo().VAT().SetValue(19.13);
      ASSERT_TRUE(Main().ActivatePage(Main().tbsBidderData));
      Cover().sbtBDProject->click();  // the project's page holds the second VAT edit
      Cover().ShowBidderData();
      messages_.clear();
      Type(edit, u"100019,13"_s);
      way.take();
      EXPECT_EQ(messages_, QStringList{refused});
      EXPECT_EQ(Main().pcMain->currentWidget(), Main().tbsBidderData);
      EXPECT_EQ(Header().LVInfo().VAT().Value(), 19.13);
      EXPECT_EQ(edit->text(), u"19,13"_s);
      EXPECT_EQ(QApplication::focusWidget(), edit);
      EXPECT_EQ(edit->selectedText(), u"19,13"_s) << "the next key replaces it";
      // The next command goes through, without the box again.
      messages_.clear();
      EXPECT_TRUE(Main().ActivatePage(Main().tbsGrid));
      EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
    }
    // Escape brings back the rate before; nothing is named, nothing taken.
    SCOPED_TRACE(testing::Message() << edit->objectName().toStdString() << ", Escape");
    ASSERT_TRUE(Main().ActivatePage(Main().tbsBidderData));
    Cover().sbtBDProject->click();
    messages_.clear();
    Type(edit, u"100019,13"_s);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(edit->text(), u"19,13"_s);
    EXPECT_TRUE(Main().PostAllEdits());
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
    EXPECT_EQ(Header().LVInfo().VAT().Value(), 19.13);
    EXPECT_TRUE(Main().isVisible()) << "Escape closed nothing";
  }
  // Enter takes a rate as leaving does.
  Type(Cover().edVAT, u"7"_s);
  QTest::keyClick(Cover().edVAT, Qt::Key_Return);
  EXPECT_EQ(Header().LVInfo().VAT().Value(), 7.0);
  EXPECT_EQ(Cover().edVAT->text(), u"7,0"_s);
  EXPECT_TRUE(Main().Proj().IsModified());
}

// A default VAT of 150 in the settings file: every tender that prescribes none opened as "nicht GAEB
// konform" with saving blocked, and only the write test's log said "Der Wert MwSt muss kleiner als
// 100 % sein (150,00 %)!", without naming the setting. The tender opens without VAT and writable, and
// a message names the setting and where it is.
TEST_F(CoverSheetTest, ADefaultVATOfTheSettingsThatIsNoRateIsNamedAndTheTenderOpensWithout) {
  Settings().ForcePath(SettingsRootName() + u"\\Default\\Proj"_s)->ForceProperty(u"VAT"_s)->SetValue(u"150"_s);
  Open();
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].startsWith(u"Die Standard-MwSt. \"150\" aus den Einstellungen wurde nicht übernommen"_s))
      << messages_[0].toStdString();
  EXPECT_TRUE(messages_[0].contains(QDir::toNativeSeparators(SettingsFileName()))) << messages_[0].toStdString();
  EXPECT_TRUE(messages_[0].contains(u"Ordner \"Kalmex32\\Default\\Proj\", Wert \"VAT\""_s))
      << messages_[0].toStdString();
  EXPECT_TRUE(Header().LVInfo().VAT().IsNull());
  EXPECT_TRUE(Cover().edVAT->text().isEmpty());
  EXPECT_FALSE(Main().Proj().WriteTestFailed());
  EXPECT_TRUE(Main().lbInCompatible->isHidden());
  EXPECT_TRUE(Enabled("mniGAEBDA84save"));
  EXPECT_TRUE(Editable(Cover().edVAT));
}

// A default VAT of 19,005 in the settings file opened as 19,01 without a word, while the same rate typed
// on the cover sheet is named as rounded. It is named once, where a default not taken is named.
TEST_F(CoverSheetTest, ADefaultVATOfTheSettingsTakenRoundedIsNamedOnce) {
  Settings().ForcePath(SettingsRootName() + u"\\Default\\Proj"_s)->ForceProperty(u"VAT"_s)->SetValue(u"19.005"_s);
  Open();
  ASSERT_EQ(messages_.size(), 1) << messages_.join(u'\n').toStdString();
  EXPECT_TRUE(
      messages_[0].startsWith(u"Die Standard-MwSt. \"19.005\" aus den Einstellungen wurde auf 19,01 % "
                              u"gerundet: mehr Nachkommastellen nimmt die Angebotsdatei nicht auf."_s))
      << messages_[0].toStdString();
  EXPECT_TRUE(messages_[0].contains(QDir::toNativeSeparators(SettingsFileName()))) << messages_[0].toStdString();
  EXPECT_EQ(Header().LVInfo().VAT().Value(), 19.01);
  EXPECT_EQ(Cover().edVAT->text(), u"19,01"_s);
}

// A field of the contractor's address stops at the length the bid file takes; a paste cut there said
// nothing ("+49 (0)221 / 123 456-0" lost its "-0"). The status bar names the field and what was left.
TEST_F(CoverSheetTest, APasteCutToTheFieldsLengthIsNamed) {
  Open();
  ShowContractor();
  auto* tel = qobject_cast<TPasteEdit*>(Cover().edANTel);
  ASSERT_NE(tel, nullptr);
  tel->setFocus();
  tel->Paste(u"+49 (0)221 / 123 456-0"_s);
  EXPECT_EQ(Cover().edANTel->text(), u"+49 (0)221 / 123 456"_s);
  EXPECT_EQ(Main().StatusBar->currentMessage(),
            u"Telefon: Das Feld nimmt höchstens 20 Zeichen auf: vom eingefügten Text \"+49 (0)221 / 123 456-0\" "
            u"wurde \"-0\" weggelassen."_s);
  Leave();
  EXPECT_EQ(Header().AN().Telefon(), u"+49 (0)221 / 123 456"_s);
}

TEST_F(CoverSheetTest, VATThatIsNoNumberIsReportedAndKeepsTheFocusWhileEarlierFieldsAreStored) {
  Open();
  Header().LVInfo().VAT().SetValue(19.0);
  Cover().ShowBidderData();
  const struct {
    const char* text;
    bool typed;  // else pasted past the character filter
  } cases[] = {{"19,x", false}, {"1,2,3", true}, {"--5", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    messages_.clear();
    Type(Cover().edBidderName, u"Bau "_s + QString::fromLatin1(c.text));
    if (c.typed) {
      Type(Cover().edVAT, QString::fromLatin1(c.text));
    } else {
      Cover().edVAT->setText(QString::fromLatin1(c.text));
      Cover().edVAT->setModified(true);
    }
    EXPECT_FALSE(Main().PostAllEdits());
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_[0], u"MwSt.: \""_s + QString::fromLatin1(c.text) +
                                u"\" ist keine Zahl. Eine Zahl wird so geschrieben: 1.234,50"_s);
    EXPECT_EQ(QApplication::focusWidget(), Cover().edVAT);
    EXPECT_EQ(Header().AN().Name1(), u"Bau "_s + QString::fromLatin1(c.text)) << "posted before the VAT";
    EXPECT_EQ(Header().LVInfo().VAT().Value(), 19.0);
    // The edit shows the rate before: leaving it again says nothing more.
    EXPECT_EQ(Cover().edVAT->text(), u"19,0"_s);
    messages_.clear();
    Cover().edBidderName->setFocus();
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
    EXPECT_TRUE(Main().PostAllEdits());
  }
}

TEST_F(CoverSheetTest, BanksAreCompactedInRowOrder) {
  Open();
  ShowContractor();
  QTableWidget& grid = *Cover().sgANBanks;
  ASSERT_EQ(grid.rowCount(), 1);
  // Type into a cell as the user does: select it, type, Enter.
  const auto type_cell = [&](int row, int column, const QString& text) {
    grid.setFocus();
    grid.setCurrentCell(row, column);
    if (QApplication::focusWidget() == &grid) QTest::keyClick(&grid, Qt::Key_F2);
    QTest::keyClicks(QApplication::focusWidget(), text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  };
  type_cell(0, 0, u"Sparkasse"_s);
  grid.setCurrentCell(0, 2);
  QTest::keyClick(&grid, Qt::Key_Down);  // a filled last row grows
  ASSERT_EQ(grid.rowCount(), 2);
  QTest::keyClick(&grid, Qt::Key_Down);  // an empty last row does not
  ASSERT_EQ(grid.rowCount(), 2);
  grid.setRowCount(3);
  type_cell(2, 1, u"100 200 30"_s);
  type_cell(2, 2, u"DE12 3456"_s);
  EXPECT_GT(Cover().BankEditCount(), 0);
  Leave();
  const TBanks& banks = Header().AN().Banks();
  ASSERT_EQ(banks.Count(), 2);
  EXPECT_EQ(banks.Name(0), u"Sparkasse"_s);
  EXPECT_EQ(banks.Name(1), QString());
  EXPECT_EQ(banks.BLZ(1), u"100 200 30"_s);
  EXPECT_EQ(banks.Konto(1), u"DE12 3456"_s);
  EXPECT_TRUE(Main().Proj().IsModified());
  EXPECT_EQ(Cover().BankEditCount(), 0);
  // Shown again: rows 1 and 2.
  Cover().ShowBidderData();
  ASSERT_EQ(grid.rowCount(), 2);
  EXPECT_EQ(grid.item(1, 1)->text(), u"100 200 30"_s);
  // An emptied row goes, and the header keeps one bank.
  grid.item(0, 0)->setText(QString());
  type_cell(0, 0, QString());
  Cover().PostBidderData();
  EXPECT_EQ(banks.Count(), 1);
  EXPECT_EQ(banks.Konto(0), u"DE12 3456"_s);
}

TEST_F(CoverSheetTest, BankEditorTakesTheColumnsMaximumLength) {
  Open();
  ShowContractor();
  QTableWidget& grid = *Cover().sgANBanks;
  const int lengths[] = {80, 30, 20};
  for (int column = 0; column < 3; ++column) {
    SCOPED_TRACE(column);
    grid.setFocus();
    grid.setCurrentCell(0, column);
    if (QApplication::focusWidget() == &grid) QTest::keyClick(&grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->maxLength(), lengths[column]);
    QTest::keyClick(editor, Qt::Key_Escape);
  }
}

TEST_F(CoverSheetTest, DefaultAddressReplacesTheBidderAddressOnlyAfterYes) {
  Open();
  // A default address stored from another bid.
  Header().AN().SetName1(u"Standard GmbH"_s);
  Header().AN().SetOrt(u"Musterstadt"_s);
  Main().Proj().SaveDefAdr();
  Header().AN().SetName1(u"Muster Bau GmbH"_s);
  Header().AN().SetOrt(u"Bauhausen"_s);
  ShowContractor();

  answer_ = false;
  Cover().sbtDefLoadAdr->click();
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_EQ(messages_[0], u"Sollen die Adressdaten wirklich überschrieben werden?"_s);
  EXPECT_EQ(Header().AN().Name1(), u"Muster Bau GmbH"_s);
  EXPECT_FALSE(Main().Proj().IsModified());

  answer_ = true;
  Cover().sbtDefLoadAdr->click();
  EXPECT_EQ(Header().AN().Name1(), u"Standard GmbH"_s);
  EXPECT_EQ(Cover().edANCity->text(), u"Musterstadt"_s);
  EXPECT_EQ(Cover().edBidderName->text(), u"Standard GmbH"_s);
  EXPECT_TRUE(Main().Proj().IsModified());
}

TEST_F(CoverSheetTest, DefaultsAreWrittenToTheSettingsFile) {
  Open();
  Cover().sbtBDProject->click();
  Type(Cover().edProjCurLbl, u"Schweizer Franken"_s);
  Type(Cover().edProjCur, u"CHF"_s);
  Cover().sbtDefCur->click();  // posts first
  Type(Cover().edProjVAT, u"8,1"_s);
  Cover().sbtDefVAT->click();
  ShowContractor();
  Type(Cover().edANName1, u"Standard GmbH"_s);
  answer_ = true;
  Cover().sbtDefSaveAdr->click();
  EXPECT_EQ(messages_, QStringList{u"Sollen die Adressdaten wirklich als Standardadresse gespeichert werden?"_s});
  // What a new tender takes over comes from the file on disk.
  main_.reset();
  FinalizeSettings();
  apptest::UseFolderSettings(tmp_);
  Open(u"gaeb2000/tender.P83"_s, u"neu.P83"_s);
  EXPECT_EQ(Header().AN().Name1(), u"Standard GmbH"_s);
  const QString defaults = u"Kalmex32\\Default\\Proj"_s;
  EXPECT_EQ(Settings().ReadString(defaults, u"Cur"_s, QString()), u"CHF"_s);
  EXPECT_EQ(Settings().ReadString(defaults, u"CurLbl"_s, QString()), u"Schweizer Franken"_s);
  EXPECT_EQ(Settings().ReadString(defaults, u"VAT"_s, QString()), u"8.1"_s);
}

TEST_F(CoverSheetTest, BQDiscountIsOfferedInPercentAndStored) {
  Open();
  TBQItem* bq = Main().Proj().BQ();
  ASSERT_NE(bq, nullptr);
  TBQBiddData* bid = bq->BiddDataList()->GetBiddData(Main().Proj().BidderID().Value());
  bid->SetDiscountKind(dkPercent);
  bid->FDiscount().SetAsFloat(3.0);
  bid->Post();
  Main().Proj().Project()->SetIsModified(false);
  struct Case {
    const char* what;
    bool ok;
    TDouble entered;
    TDouble offered_next;  // what the dialog shows the next time
  };
  const Case cases[] = {
      {"cancel", false, TDouble(9.0), TDouble(3.0)},
      {"2,5", true, TDouble(2.5), TDouble(2.5)},
      {"empty", true, TDouble(), TDouble()},
  };
  TDouble offered;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BQDiscountDialog() = [&](QWidget*, const QString&, TDouble& value) {
      offered = value;
      value = c.entered;
      return c.ok;
    };
    Main().acBQDiscountEdit->trigger();
    BQDiscountDialog() = [&](QWidget*, const QString&, TDouble& value) {
      offered = value;
      return false;
    };
    Main().acBQDiscountEdit->trigger();
    EXPECT_EQ(offered, c.offered_next);
    EXPECT_EQ(bid->DiscountKind(), dkPercent);
  }
  EXPECT_TRUE(bid->FDiscount().IsNull());
  EXPECT_TRUE(Main().Proj().IsModified());
}

// The LV's discount from the "%" dialog: -5 % is a surcharge, which bids carry, and was refused. It
// is taken; one that takes the LV's total (510,00) beyond the money range is refused, naming the LV,
// and the discount before stays.
TEST_F(CoverSheetTest, TheLVsDiscountTakesASurchargeAndRefusesOneBeyondTheMoneyRange) {
  Open();
  TDProject& proj = Main().Proj();
  TBQItem* bq = proj.BQ();
  ASSERT_NE(bq, nullptr);
  TBQItem* position = bq->FirstChild()->FirstChild();
  ASSERT_TRUE(position->IsUPAble());
  position->GetBiddData(proj.BidderID().Value())->FUP().SetAsCurrency(Currency::FromInt(20));  // 25,5 m2
  position->GetBiddData(proj.BidderID().Value())->Post();
  TBQBiddData* bid = bq->GetBiddData(proj.BidderID().Value());
  for (const double percent : {-5.0, -1e15}) {
    SCOPED_TRACE(percent);
    messages_.clear();
    BQDiscountDialog() = [&](QWidget*, const QString&, TDouble& value) {
      value = TDouble(percent);
      return true;
    };
    Main().acBQDiscountEdit->trigger();
    EXPECT_EQ(bid->FDiscount().AsFloat(), -5.0);
  }
  EXPECT_EQ(bid->FTotalSumDiscounted().AsCurrency(), Currency::FromRaw(5355000));  // 510,00 and 5 %
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].startsWith(u"LV LV-43: Der Nachlass \""_s)) << messages_[0].toStdString();
  EXPECT_TRUE(
      messages_[0].endsWith(u"\" wurde nicht übernommen: Er oder die Summe nach ihm übersteigt "
                            u"922.337.203.685.477,58, den größten Betrag, den das Programm rechnen kann."_s))
      << messages_[0].toStdString();
}

TEST(CoverSheetHelpers, DiscountOfferedOnlyAsPercentage) {
  EXPECT_EQ(OfferedBQDiscount(TDouble(3.0), true), TDouble(3.0));
  EXPECT_TRUE(OfferedBQDiscount(TDouble(3.0), false).IsNull());  // an amount is no percentage
  EXPECT_TRUE(OfferedBQDiscount(TDouble(), true).IsNull());
}

TEST_F(CoverSheetTest, FailedWriteTestLeavesEveryFieldReadOnly) {
  Open(u"gaeb90/oddities.d83"_s, u"odd.d83"_s);
  ASSERT_TRUE(Main().Proj().WriteTestFailed());
  messages_.clear();
  for (QLineEdit* e : Main().tbsBidderData->findChildren<QLineEdit*>()) {
    if (Cover().sgANBanks->isAncestorOf(e)) continue;
    EXPECT_TRUE(e->isReadOnly()) << e->objectName().toStdString();
  }
  EXPECT_FALSE(Editable(Cover().sgANBanks));
  EXPECT_FALSE(Cover().sbtDefLoadAdr->isEnabled());
  EXPECT_FALSE(Cover().sbtDefCur->isEnabled());
  EXPECT_TRUE(Cover().sbtDefSaveAdr->isEnabled());
  const QString name = Header().AN().Name1();
  QTest::keyClicks(Cover().edBidderName, u"abc"_s);
  Leave();
  EXPECT_EQ(Header().AN().Name1(), name);
  EXPECT_FALSE(Main().Proj().IsModified());
}

TEST_F(CoverSheetTest, ClientProjectAndFilePagesShowTheTendersHeader) {
  Open(u"gaeb90/tender.d83"_s, u"t.d83"_s);
  Cover().sbtBDFile->click();
  EXPECT_EQ(Cover().edFileFile->text(), QDir::toNativeSeparators(tmp_.File(u"t.d83"_s)));
  EXPECT_EQ(Cover().edFileDA->text(), u"DA 83"_s);
  Cover().sbtBDProject->click();
  EXPECT_TRUE(Cover().edProjProject->text().contains(u"Neubau Lagerhalle"_s))
      << Cover().edProjProject->text().toStdString();
  EXPECT_EQ(Cover().edProjCur->text(), u"EUR"_s);
  EXPECT_TRUE(Cover().edProjProject->isReadOnly());
  Cover().sbtBDAG->click();
  EXPECT_TRUE(Cover().meAGName->toPlainText().contains(u"Stadt Musterhausen"_s))
      << Cover().meAGName->toPlainText().toStdString();
  EXPECT_TRUE(Cover().meAGName->isReadOnly());
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
}

// On a real X server (the README's test command runs CTest under xvfb-run): the typed name is drawn, the
// editable name white and the GAEB 90 street in the button colour.
class CoverScreenTest : public CoverSheetTest {};

TEST_F(CoverScreenTest, CoverSheetOfAGaeb90Tender) {
  ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s) << "needs an X display: run under xvfb-run";
  Main().resize(1000, 760);
  Open(u"gaeb90/tender.d83"_s, u"t.d83"_s);
  Main().pcMain->setCurrentWidget(Main().tbsGrid);
  QTest::keyClick(&Main(), Qt::Key_E, Qt::AltModifier);  // "D&eckblatt/ Bieterinfo"
  ASSERT_EQ(Main().pcMain->currentWidget(), Main().tbsBidderData);
  Cover().edBidderName->setFocus();
  QTest::keyClicks(Cover().edBidderName, u"Muster Bau GmbH"_s);
  QTest::keyClick(Cover().edBidderName, Qt::Key_Tab);
  Cover().sbtBDAN->click();
  ASSERT_EQ(Cover().edANName1->text(), u"Muster Bau GmbH"_s);
  QTest::qWait(200);
  const QImage image = Main().grab().toImage();
  image.save(QDir(QCoreApplication::applicationDirPath()).filePath(u"cover-sheet.png"_s), "PNG");
  const auto pixel_in = [&](QWidget* w, QPoint at) {
    return QColor(image.pixel(w->mapTo(&Main(), at) * image.devicePixelRatio()));
  };
  const QColor white = pixel_in(Cover().edANName1, QPoint(Cover().edANName1->width() - 6, 6));
  const QColor button = pixel_in(Cover().edANStreet, QPoint(Cover().edANStreet->width() - 6, 6));
  EXPECT_EQ(white, QApplication::palette().color(QPalette::Base));
  EXPECT_EQ(button, QApplication::palette().color(QPalette::Button));
  // The name is drawn: its left part holds dark text pixels.
  int dark = 0;
  for (int x = 4; x < 80; ++x) {
    for (int y = 3; y < Cover().edANName1->height() - 3; ++y) dark += pixel_in(Cover().edANName1, {x, y}).value() < 128;
  }
  EXPECT_GT(dark, 20);
}

}  // namespace

namespace {

// "19,5555" typed into the VAT showed 19,56 without the note the cover sheet gives: the mouse on its
// way to the menu bar put the open files back in the status bar at once. A note stays its time; a
// menu's texts give it back.
// A bidder name of 79 characters pasted and cut to the field's 40: at 1024 px the status bar showed
// the start of the note and cut off what it said was left out, and the note was gone after 6
// seconds, before a resize could show more. The bar draws a note it cannot show whole cut in its
// middle, so that its start and its end show at every width, its tool tip holds it whole, and a long
// note stays as long as it takes to read it.
TEST_F(CoverScreenTest, ALongNoteShowsItsStartAndEndAndIsWholeInItsToolTip) {
  ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s) << "needs an X display: run under xvfb-run";
  Main().resize(1024, 700);
  Open();
  auto* name = qobject_cast<TPasteEdit*>(Cover().edBidderName);
  ASSERT_NE(name, nullptr);
  name->setFocus();
  name->Paste(u"Muster Bau GmbH & Co. KG Niederlassung Süd, Abteilung Hochbau und Sanierung 12"_s);
  const QString note =
      u"Name Bieter: Das Feld nimmt höchstens 40 Zeichen auf: vom eingefügten Text \"Muster Bau GmbH & Co. KG "
      u"Niederlassung Süd, Abteilung Hochbau und Sanierung 12\" wurde \"üd, Abteilung Hochbau und Sanierung 12\" "
      u"weggelassen."_s;
  auto* bar = qobject_cast<MainStatusBar*>(Main().StatusBar);
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->currentMessage(), note);
  for (const int width : {1024, 800, 1280}) {
    SCOPED_TRACE(width);
    Main().resize(width, 700);
    QTest::qWait(50);
    ASSERT_EQ(Main().width(), width);
    EXPECT_EQ(bar->currentMessage(), note) << "a resize keeps the note";
    const QString shown = bar->ShownMessage();
    EXPECT_TRUE(shown.startsWith(u"Name Bieter: Das Feld nimmt höchstens 40 Zeichen auf"_s)) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(u"und Sanierung 12\" weggelassen."_s)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u'…'));
    EXPECT_LE(bar->fontMetrics().horizontalAdvance(shown), bar->width());
    const QPoint at(bar->width() / 2, bar->height() / 2);
    QHelpEvent tip(QEvent::ToolTip, at, bar->mapToGlobal(at));
    QApplication::sendEvent(bar, &tip);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), note);
    QToolTip::hideText();
  }
  // Read at a slow pace, 1000 characters a minute.
  EXPECT_GE(StatusNoteTime(note), 60 * note.size());
  EXPECT_EQ(StatusNoteTime(u"Kurz."_s), 6000);
}

TEST_F(CoverScreenTest, TheRoundingNoteStaysWhileTheMouseCrossesTheMenuBar) {
  ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s) << "needs an X display: run under xvfb-run";
  Main().resize(1000, 760);
  Open();
  Cover().edVAT->setFocus();
  Cover().edVAT->selectAll();
  QTest::keyClicks(Cover().edVAT, u"19,5555"_s);
  QTest::keyClick(Cover().edVAT, Qt::Key_Tab);
  const QString note =
      u"Die MwSt. wurde auf 19,56 % gerundet: mehr Nachkommastellen nimmt die Angebotsdatei nicht auf."_s;
  ASSERT_EQ(Main().StatusBar->currentMessage(), note);
  QMenuBar* bar = Main().menuBar();
  QTest::mouseMove(bar, QPoint(20, bar->height() / 2));
  QTest::qWait(100);
  EXPECT_EQ(Main().StatusBar->currentMessage(), note);
  QTest::mouseMove(Cover().edVAT, QPoint(5, 5));
  QTest::qWait(100);
  EXPECT_EQ(Main().StatusBar->currentMessage(), note);
  EXPECT_EQ(Header().LVInfo().VAT().Value(), 19.56);
}

}  // namespace
