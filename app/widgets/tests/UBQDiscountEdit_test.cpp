#include "app/widgets/UBQDiscountEdit.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include "app/widgets/AlEdit.h"
#include "app/widgets/tests/MainTestApp.h"
#include "app/widgets/tests/ModalTest.h"

using namespace Qt::StringLiterals;

namespace {

TEST(BQDiscountEdit, OkWritesTheTypedPercentageCancelKeepsTheValue) {
  MainTestApp();
  QStringList errors;
  TFormEx::SetErrorPresenter([&errors](QWidget*, const QString& message) { errors << message; });
  struct Case {
    const char* name;
    TDouble start;
    QString shown;  // the field's text when the dialog opens
    QString typed;
    bool ok;  // OK, else Cancel
    bool result;
    TDouble value;
  };
  const Case cases[] = {
      {"a percentage", TDouble(3.0), u"3"_s, u"2,5"_s, true, true, TDouble(2.5)},
      {"blanks around it", TDouble(), QString(), u" 4 "_s, true, true, TDouble(4.0)},
      {"an empty field clears it", TDouble(3.0), u"3"_s, QString(), true, true, TDouble()},
      {"only blanks clear it", TDouble(1.5), u"1,5"_s, u"   "_s, true, true, TDouble()},
      {"cancel", TDouble(3.0), u"3"_s, u"7"_s, false, false, TDouble(3.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDouble value = c.start;
    QString shown;
    WhenModal<TwnBQDiscountEdit>([&](TwnBQDiscountEdit& dialog) {
      shown = dialog.edVal->text();
      dialog.edVal->setText(c.typed);
      (c.ok ? dialog.btOk : dialog.btAbort)->click();
    });
    EXPECT_EQ(TwnBQDiscountEdit::ShowDlg(value), c.result);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(value, c.value);
  }
  EXPECT_TRUE(errors.isEmpty());
  TFormEx::SetErrorPresenter(nullptr);
}

TEST(BQDiscountEdit, TextThatIsNoNumberIsRefusedAndTheDialogStaysOpen) {
  MainTestApp();
  QStringList errors;
  TFormEx::SetErrorPresenter([&errors](QWidget*, const QString& message) { errors << message; });
  TDouble value(3.0);
  bool open_after_ok = false;
  WhenModal<TwnBQDiscountEdit>([&](TwnBQDiscountEdit& dialog) {
    dialog.edVal->setText(u"abc"_s);  // pasted past the filter, as a stored text could be
    dialog.btOk->click();
    open_after_ok = dialog.isVisible();
    dialog.btAbort->click();
  });
  EXPECT_FALSE(TwnBQDiscountEdit::ShowDlg(value));
  EXPECT_TRUE(open_after_ok);
  EXPECT_EQ(errors, QStringList{u"Nachlass: \"abc\" ist keine Zahl. Eine Zahl wird so geschrieben: 1.234,50"_s});
  EXPECT_EQ(value, TDouble(3.0));
  TFormEx::SetErrorPresenter(nullptr);
}

// The LV's discount took 150 %. The dialog refuses a percentage above 100 and stays open, naming the
// LV and the value as typed; 100 is taken. It judges the value as typed: 100,0001, which the LV would
// keep as 100,00, is above 100. A discount below 0 is a surcharge, which bids carry: the dialog takes it
// (the cover sheet judges it against the LV's total).
TEST(BQDiscountEdit, APercentageAbove100IsRefusedAndTheDialogStaysOpen) {
  MainTestApp();
  QStringList errors;
  TFormEx::SetErrorPresenter([&errors](QWidget*, const QString& message) { errors << message; });
  for (const QString& typed : {u"150"_s, u"100,0001"_s}) {
    SCOPED_TRACE(typed.toStdString());
    errors.clear();
    TDouble value(3.0);
    bool open_after_ok = false;
    WhenModal<TwnBQDiscountEdit>([&](TwnBQDiscountEdit& dialog) {
      dialog.edVal->setText(typed);
      dialog.btOk->click();
      open_after_ok = dialog.isVisible();
      dialog.edVal->setText(u"100"_s);
      dialog.btOk->click();
    });
    EXPECT_TRUE(TwnBQDiscountEdit::ShowDlg(value, u"LV 1"_s));
    EXPECT_TRUE(open_after_ok);
    EXPECT_EQ(errors, QStringList{u"LV 1: Der Nachlass \""_s + typed +
                                  u"\" wurde nicht übernommen: ein Nachlass in Prozent beträgt höchstens 100 %."_s});
    EXPECT_EQ(value, TDouble(100.0));
  }
  errors.clear();
  TDouble value(3.0);
  WhenModal<TwnBQDiscountEdit>([&](TwnBQDiscountEdit& dialog) {
    dialog.edVal->setText(u"-5"_s);
    dialog.btOk->click();
  });
  EXPECT_TRUE(TwnBQDiscountEdit::ShowDlg(value, u"LV 1"_s));
  EXPECT_EQ(errors, QStringList{});
  EXPECT_EQ(value, TDouble(-5.0));
  TFormEx::SetErrorPresenter(nullptr);
}

}  // namespace
