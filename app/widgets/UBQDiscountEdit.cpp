/*
 * Runs a small modal dialog around one nullable percentage. ShowDlg seeds the field through
 * SetValue, and after OK it copies FValue, not the edit text, back to the caller. btOkClick is the
 * step that turns text into FValue; its checks leave by exception, so accept() is not reached and
 * the dialog stays open.
 */
#include "app/widgets/UBQDiscountEdit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ULangMain.h"
#include "app/widgets/AlEdit.h"
#include "app/widgets/UMain.Grid.h"
#include "foundation/Exceptions.h"
#include "foundation/FormatSettings.h"

using namespace Qt::StringLiterals;

TwnBQDiscountEdit::TwnBQDiscountEdit(QWidget* parent)
    : TFormEx(parent),
      lbDescritpion(
          new QLabel(u"Über diese Funktion kann der Gesamtnachlass in Prozent für das LV eingetragen werden:"_s, this)),
      edVal(new TAlNumEdit(this)),
      lbUnit(new QLabel(u"%"_s, this)),
      btOk(new QPushButton(u"&Ok"_s, this)),
      btAbort(new QPushButton(u"&Abbrechen"_s, this)) {
  setObjectName(u"wnBQDiscountEdit"_s);
  setWindowTitle(u"Nachlass des LVs ändern"_s);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  lbDescritpion->setObjectName(u"lbDescritpion"_s);
  lbDescritpion->setWordWrap(true);
  edVal->setObjectName(u"edVal"_s);
  lbUnit->setObjectName(u"lbUnit"_s);
  btOk->setObjectName(u"btOk"_s);
  btOk->setDefault(true);
  btAbort->setObjectName(u"btAbort"_s);

  auto* value_row = new QHBoxLayout;
  value_row->addWidget(edVal, 1);
  value_row->addWidget(lbUnit);
  value_row->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btOk);
  buttons->addWidget(btAbort);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbDescritpion);
  layout->addLayout(value_row);
  layout->addStretch(1);
  layout->addLayout(buttons);
  resize(425, 181);

  connect(btOk, &QPushButton::clicked, this, [this] { RunGuarded([this] { btOkClick(); }); });
  // A refused paste is said at once; the field keeps its text.
  connect(edVal, &TPasteEdit::PasteNote, this, [this](const QString& note) {
    // Thrown inside RunGuarded so that a paste note is reported the same way as an error of the OK
    // button. With FBQ "LV 1" the text is "LV 1: " and then the note.
    RunGuarded([this, note] { throw Exception(FBQ.isEmpty() ? note : FBQ + u": "_s + note); });
  });
  connect(btAbort, &QPushButton::clicked, this, &QDialog::reject);
  Loaded();
}

bool TwnBQDiscountEdit::ShowDlg(TDouble& val, const QString& bq) {
  TwnBQDiscountEdit form;
  form.FBQ = bq;
  form.SetValue(val);
  form.CenterToAct();
  if (form.exec() != QDialog::Accepted) return false;
  val = form.Value();
  return true;
}

void TwnBQDiscountEdit::SetValue(const TDouble& value) {
  // Value() agrees with the field from the start, before OK is pressed.
  FValue = value;
  edVal->setText(value.ToString());
  // With the text selected, typing replaces the old percentage at once.
  edVal->selectAll();
}

void TwnBQDiscountEdit::btOkClick() {
  // Trimmed first, so a field of blanks counts as empty and gives null.
  const QString typed = edVal->text().trimmed();
  const QString where = FBQ.isEmpty() ? ULangMain::sCAP_COL_PosDiscount() : FBQ;
  if (typed.isEmpty()) {
    FValue = TDouble();
  } else {
    const double value = ReadTypedFloat(typed, where);
    // Checked before the assignment: a typed 120 raises here and FValue keeps its former value.
    RefuseDiscountPercentOutOfRange(value, where, typed);
    FValue = TDouble(value);
  }
  accept();
}
