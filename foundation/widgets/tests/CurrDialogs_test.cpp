/*
 * Tests the currency dialogs against a real main list, mostly without showing them: fields are
 * filled directly, btOkClick() is called and the stored currency or the raised message is
 * compared. Because an unshown dialog gets no show event, the tests call Prepare() themselves. The
 * last test runs the converter with the hooks installed and operates the modal dialog from a
 * timer. Settings, clock hook and currency list are global, so the fixture sets them up and puts
 * them back around each test.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "foundation/FormatSettings.h"
#include "foundation/Utils.CurrFct.h"
#include "foundation/widgets/Utils.WN.CurrChange.h"
#include "foundation/widgets/Utils.WN.CurrDate.h"
#include "foundation/widgets/Utils.WN.CurrFind.h"
#include "foundation/widgets/tests/WidgetTestApp.h"

using namespace Qt::StringLiterals;

namespace {

// German settings, a fresh main currency list, a fixed day.
class CurrDialogTest : public testing::Test {
 protected:
  // The settings are copied before the body replaces them, so the destructor can restore them.
  CurrDialogTest() : saved_(ProgramFormatSettings()) {
    WidgetTestApp();
    SetProgramFormatSettings(FormatSettings::German());
    SetNowHook([] { return EncodeDate(2024, 5, 6); });
    // Several tests add "ABC"; a new list for each test keeps an earlier one from showing up as a
    // duplicate.
    TCurrList::FreeMain();
    TCurrList::CreateMain();
  }
  ~CurrDialogTest() override {
    TCurrList::FreeMain();
    SetNowHook(nullptr);
    SetProgramFormatSettings(saved_);
    // Rebuilt after clock and settings are back, so later tests find a main list that was not
    // created under this fixture's values.
    TCurrList::CreateMain();
  }

  // The message of the exception the OK button raises, empty when none.
  template <typename Dialog>
  static QString OkError(Dialog& dialog) {
    try {
      // Called directly and not through the button, because the click handler wraps it in
      // RunGuarded and the test needs the exception itself.
      dialog.btOkClick();
    } catch (const Exception& e) {
      return e.Message();
    }
    return {};
  }

  FormatSettings saved_;
};

// Types the text key by key, as the user would.
void Type(QWidget* target, const QString& text) {
  for (QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    // sendEvent() delivers at once and passes through the event filters, which setText() would
    // bypass. The key code is 0 because the filter looks only at the text.
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(target, &release);
  }
}

void Fill(TwnCurrChange& d, const QString& display, const QString& iso, const QString& shorts, const QString& factor) {
  // setText() runs the text filters but not the key filters, so this behaves like pasting.
  d.edDisplay->setText(display);
  d.edISO->setText(iso);
  d.edShort->setText(shorts);
  d.edFaktor->setText(factor);
}

}  // namespace

TEST_F(CurrDialogTest, ChangeCurrRefusesDefaultCurrencies) {
  // A dialog opened here would block in exec() with nobody to close it, so returning at all is
  // part of the check.
  EXPECT_EQ(TwnCurrChange::ChangeCurr(CurrList().Find(u"DEM"_s), {}), nullptr);  // no dialog, no wait
}

TEST_F(CurrDialogTest, DefineChecksDuplicatesInOrder) {
  struct Case {
    const char* name;
    const char16_t *display, *iso, *shorts, *factor;
    const char16_t* message;
  };
  // Each row breaks one rule and is otherwise valid, in the order in which btOkClick() checks.
  // "deutsche mark" shows that the display name is found regardless of case, and "X; lit" that
  // names after the first are trimmed and checked too.
  const Case cases[] = {
      {"display taken", u"deutsche mark", u"ABC", u"A", u"1",
       u"Währung mit der Anzeige-Bez. \"deutsche mark\" existiert bereits!"},
      {"code taken", u"Neu", u"DEM", u"A", u"1", u"Währung mit der ISO-Bez. \"DEM\" existiert bereits!"},
      {"system code", u"Neu", u"SYS", u"A", u"1", u"Währung mit der ISO-Bez. \"SYS\" existiert bereits!"},
      {"short taken", u"Neu", u"ABC", u"X; lit", u"1", u"Währung mit dem Kürzel \"lit\" existiert bereits!"},
      {"no short", u"Neu", u"ABC", u"; ;", u"1", u"Kein Währungskürzel definiert!"},
      {"zero factor", u"Neu", u"ABC", u"A", u"0", u"Der Faktor muss größer \"0\" sein!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwnCurrChange dialog;
    dialog.Prepare();
    Fill(dialog, QString::fromUtf16(c.display), QString::fromUtf16(c.iso), QString::fromUtf16(c.shorts),
         QString::fromUtf16(c.factor));
    // Ok is enabled even for these inputs, since CheckOk() looks only at form and emptiness.
    EXPECT_TRUE(dialog.btOk->isEnabled());
    EXPECT_EQ(OkError(dialog), QString::fromUtf16(c.message));
    // Still absent after the failures in short name and factor, which shows that the currency is
    // added only after the last check.
    EXPECT_EQ(CurrList().Find(u"ABC"_s), nullptr);  // nothing stored
  }

  TwnCurrChange dialog;
  dialog.Prepare();
  EXPECT_EQ(dialog.windowTitle(), u"Währung definieren"_s);
  // Blank parts vanish from the short names, leaving "A" and "Ab", and the German comma makes
  // "2,5" the number 2.5.
  Fill(dialog, u"Abc-Geld"_s, u"ABC"_s, u" A ;;Ab"_s, u"2,5"_s);
  EXPECT_EQ(OkError(dialog), QString());
  EXPECT_EQ(dialog.result(), TFormEx::mrOk);
  const TCurr* abc = CurrList().Find(u"ABC"_s);
  ASSERT_NE(abc, nullptr);
  // The dialog takes over the currency it added, which is how ChangeCurr() can return it.
  EXPECT_EQ(dialog.Curr(), abc);
  EXPECT_EQ(abc->Kind(), ckUser);
  EXPECT_EQ(abc->Display(), u"Abc-Geld"_s);
  EXPECT_EQ(abc->CurrShortList(), u"A\nAb"_s);
  EXPECT_EQ(abc->EuroFaktor(), 2.5);
  EXPECT_TRUE(abc->FaktorSet());
}

TEST_F(CurrDialogTest, ChangeKeepsOwnNamesAndFillsFields) {
  TCurr* abc = CurrList().Add(u"ABC"_s);
  abc->SetDisplay(u"Abc-Geld"_s);
  abc->SetCurrShortList(u"A\nAb"_s);
  abc->SetEuroFaktor(1.5);
  TwnCurrChange dialog;
  dialog.SetCurr(abc);
  dialog.Prepare();
  EXPECT_EQ(dialog.windowTitle(), u"Währung ändern"_s);
  EXPECT_EQ(dialog.edShort->text(), u"A;Ab"_s);
  EXPECT_EQ(dialog.edFaktor->text(), u"1,5"_s);
  // Code and short names stay as they were, so the following Ok also proves that a currency's own
  // names are not reported as duplicates.
  dialog.edDisplay->setText(u"Neues Geld"_s);  // a name nobody has
  EXPECT_EQ(OkError(dialog), QString());
  EXPECT_EQ(abc->Display(), u"Neues Geld"_s);
  EXPECT_EQ(abc->ISO(), u"ABC"_s);
}

TEST_F(CurrDialogTest, CandidateNamesFillTheNewCurrency) {
  TwnCurrChange dialog;
  // "SYS" has three characters: too short for a display name, which needs more than three, but
  // fitting both code and short name.
  dialog.SetOptStr(u"SYS\nNZD\nNeuseeland-Dollar\nNZ$"_s);
  dialog.Prepare();
  EXPECT_EQ(dialog.edDisplay->text(), u"Neuseeland-Dollar"_s);
  EXPECT_EQ(dialog.edISO->text(), u"SYS"_s);  // the first line of three capitals
  EXPECT_EQ(dialog.edShort->text(), u"SYS"_s);
  EXPECT_FALSE(dialog.btOk->isEnabled());  // no factor yet
}

TEST_F(CurrDialogTest, EnableRuleAndFieldFilters) {
  TwnCurrChange dialog;
  dialog.Prepare();
  Fill(dialog, u"Neu"_s, u"abc"_s, u";"_s, u"1"_s);
  EXPECT_EQ(dialog.edISO->text(), u"ABC"_s);
  EXPECT_FALSE(dialog.btOk->isEnabled());  // a lone ";"
  // Blank short names get past the button's test; only btOkClick() would refuse them.
  dialog.edShort->setText(u"; ;"_s);
  EXPECT_TRUE(dialog.btOk->isEnabled());
  // The digit is filtered out and two letters are not a valid code, so Ok goes off again.
  dialog.edISO->setText(u"a1b"_s);
  EXPECT_EQ(dialog.edISO->text(), u"AB"_s);
  EXPECT_FALSE(dialog.btOk->isEnabled());

  // The last comma is the one before the 5, so the earlier comma and the letters disappear.
  dialog.edFaktor->setText(u"1,2x,5e3"_s);  // pasted: digits and the last separator
  EXPECT_EQ(dialog.edFaktor->text(), u"12,53"_s);

  dialog.edFaktor->clear();
  // After "1,5" the second comma is refused because the field already holds one, the 7 is accepted
  // and the "a" is refused.
  Type(dialog.edFaktor, u"1,5,7a"_s);  // a second separator and letters are refused
  EXPECT_EQ(dialog.edFaktor->text(), u"1,57"_s);
  // The field still holds "AB": "x" is accepted and capitalised, "1" is refused by the key filter,
  // and "y" no longer fits the limit of three.
  Type(dialog.edISO, u"x1y"_s);
  EXPECT_EQ(dialog.edISO->text(), u"ABX"_s);  // at most three letters, in capitals
}

TEST_F(CurrDialogTest, ConfirmFactor) {
  EXPECT_FALSE(TFCurrDate::ConfirmEuroFaktor(nullptr));
  TCurr* abc = CurrList().Add(u"ABC"_s);
  abc->SetDisplay(u"Abc-Geld"_s);
  TFCurrDate dialog;
  dialog.SetCurr(abc);
  EXPECT_EQ(dialog.windowTitle(), u"Abc-Geld"_s);
  EXPECT_EQ(dialog.lbMsg->text(), u"Bitte bestätigen Sie den Euro- Umrechnungs- Faktor für die Währung \"ABC\"."_s);
  // A currency that was just added has the factor 1, shown here although it does not count as set
  // yet.
  EXPECT_EQ(dialog.edFaktor->text(), u"1"_s);
  dialog.edFaktor->setText(u"0"_s);
  EXPECT_EQ(OkError(dialog), u"Der Faktor muss größer \"0\" sein!"_s);
  // The refused zero left the currency untouched, as the check comes before the write.
  EXPECT_FALSE(abc->FaktorSet());
  dialog.edFaktor->clear();
  EXPECT_FALSE(dialog.btOk->isEnabled());
  dialog.edFaktor->setText(u"3,25"_s);
  EXPECT_EQ(OkError(dialog), QString());
  EXPECT_EQ(abc->EuroFaktor(), 3.25);
  EXPECT_TRUE(abc->FaktorSet());
}

TEST_F(CurrDialogTest, FindListsTheCurrencies) {
  TCurr* abc = CurrList().Add(u"ABC"_s);
  TFCurrFind dialog;
  dialog.SetTarget(true);
  EXPECT_EQ(dialog.windowTitle(), u"Ziel-Währung auswählen"_s);
  dialog.SetTarget(false);
  EXPECT_EQ(dialog.windowTitle(), u"Quell-Währung auswählen"_s);
  // The lower-case "sys" shows that the system name is dropped from the message regardless of
  // case.
  dialog.SetCurrStr(u"XYZ\nsys\nX$"_s);
  EXPECT_EQ(dialog.lbMsg->text(),
            u"Die Währung \"XYZ,X$\" konnte nicht gefunden werden. Wählen Sie eine Währung aus "
            u"oder definieren Sie die Währung."_s);
  dialog.FillList(nullptr);
  ASSERT_EQ(dialog.lvCurrs->topLevelItemCount(), CurrList().Count());
  EXPECT_EQ(dialog.lvCurrs->topLevelItem(1)->text(0), u"Deutsche Mark"_s);
  EXPECT_EQ(dialog.lvCurrs->topLevelItem(1)->text(2), u"1,95583"_s);
  EXPECT_FALSE(dialog.btOk->isEnabled());
  // Rows are matched by pointer, so the currency has to come from the same list that fills the
  // dialog.
  dialog.FillList(CurrList().Find(u"DEM"_s));
  EXPECT_TRUE(dialog.btOk->isEnabled());
  EXPECT_FALSE(dialog.btChange->isEnabled());  // a default currency
  dialog.FillList(abc);
  // The pointer stored in the row comes back unchanged through the selection.
  EXPECT_EQ(dialog.SelectedCurr(), abc);
  EXPECT_TRUE(dialog.btChange->isEnabled());
}

TEST_F(CurrDialogTest, ConverterAsksTheDialogsForUnknownNames) {
  // The hooks are static and would outlast this test, so they are reset at its end.
  InstallCurrencyDialogs();
  // The user picks Deutsche Mark for the unknown name, then confirms nothing else (DEM is frozen).
  QTimer::singleShot(0, [] {
    auto* dialog = dynamic_cast<TFCurrFind*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"Quell-Währung auswählen"_s);
    dialog->FillList(CurrList().Find(u"DEM"_s));
    dialog->btOk->click();
  });
  // The constructor blocks in the dialog's exec(). The timer set beforehand fires inside that
  // nested event loop, where the dialog is already the active modal widget.
  TCurrCalc calc(u"Mark"_s, u"EUR"_s);
  EXPECT_EQ(calc.SourceCurr(), u"DEM"_s);
  // 100 divided by 1.95583 is 51.12919; Raw() counts ten-thousandths, which rounds to 511292.
  EXPECT_EQ(calc.Calc(Currency::FromInt(100)).Raw(), 511292);

  // Cancelling the choice abandons the conversion silently.
  QTimer::singleShot(0, [] {
    if (auto* dialog = dynamic_cast<TFCurrFind*>(QApplication::activeModalWidget())) dialog->btAbort->click();
  });
  // "EUR" is known, so only the target name opens the dialog; its abort gives null, and the
  // constructor answers with EAbort.
  EXPECT_THROW(TCurrCalc(u"EUR"_s, u"Unbekannt"_s), EAbort);
  // A hook left in place could open a modal dialog in a later test, with nothing there to close
  // it.
  TCurrCalc::SetFindUnknownCurrHook(nullptr);
  TCurrCalc::SetConfirmEuroFaktorHook(nullptr);
}
