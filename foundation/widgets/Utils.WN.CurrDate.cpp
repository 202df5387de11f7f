/*
 * Shows a currency's Euro factor in an editable field and writes it back when the user accepts it.
 * SetCurr() fills caption, message and field, the factor filter and the Ok state follow each text
 * change, and btOkClick() validates before it stores. The currency is borrowed and must outlive
 * the dialog.
 */
#include "foundation/widgets/Utils.WN.CurrDate.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "foundation/Exceptions.h"
#include "foundation/FormatSettings.h"
#include "foundation/Utils.CurrFct.h"
#include "foundation/widgets/Utils.WN.CurrChange.h"

TFCurrDate::TFCurrDate(QWidget* parent) : TFormEx(parent) {
  setObjectName(QStringLiteral("FCurrDate"));  // the language file keys the form on "TFCurrDate"
  QFont form_font(QStringLiteral("Segoe UI"));
  form_font.setPixelSize(16);
  setFont(form_font);
  lbMsg = new QLabel(this);
  lbMsg->setWordWrap(true);
  lbMsg->setTextFormat(Qt::PlainText);
  edFaktor = new QLineEdit(this);
  btOk = new QPushButton(QStringLiteral("&Ok"), this);
  btOk->setDefault(true);
  Button2 = new QPushButton(QStringLiteral("&Abbrechen"), this);

  auto* grid = new QGridLayout(this);
  grid->addWidget(lbMsg, 0, 0, 1, 2);
  auto* label = new QLabel(QStringLiteral("Faktor"), this);
  label->setObjectName(QStringLiteral("Label1"));
  label->setBuddy(edFaktor);
  grid->addWidget(label, 1, 0);
  grid->addWidget(edFaktor, 1, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(btOk);
  buttons->addWidget(Button2);
  grid->addLayout(buttons, 2, 0, 1, 2);

  InstallFaktorFilter(*edFaktor);
  // Filling the field in SetCurr() also triggers this, so Ok becomes available without typing.
  connect(edFaktor, &QLineEdit::textChanged, this, [this](const QString& text) { btOk->setEnabled(!text.isEmpty()); });
  connect(btOk, &QPushButton::clicked, this, [this] { RunGuarded([this] { btOkClick(); }); });
  connect(Button2, &QPushButton::clicked, this, [this] { done(mrCancel); });
  btOk->setEnabled(false);
  lbMsg->setObjectName(QStringLiteral("lbMsg"));
  edFaktor->setObjectName(QStringLiteral("edFaktor"));
  btOk->setObjectName(QStringLiteral("btOk"));
  Button2->setObjectName(QStringLiteral("Button2"));
  Loaded();
}

bool TFCurrDate::ConfirmEuroFaktor(TCurr* curr) {
  // Returns before a dialog is created, so nothing is shown for a null currency.
  if (curr == nullptr) return false;
  TFCurrDate dialog(QApplication::activeWindow());
  dialog.SetCurr(curr);
  return dialog.exec() == mrOk;
}

void TFCurrDate::SetCurr(TCurr* curr) {
  FCurr = curr;
  // A null currency is remembered, but caption, message and field keep their former content.
  if (curr == nullptr) return;
  setWindowTitle(curr->Display());
  lbMsg->setText(
      QStringLiteral("Bitte bestätigen Sie den Euro- Umrechnungs- Faktor für die Währung \"%1\".").arg(curr->ISO()));
  edFaktor->setText(FloatToStr(curr->EuroFaktor()));
}

void TFCurrDate::btOkClick() {
  // Set before parsing, so the focus is on the field whether StrToFloat() or the range check
  // throws.
  edFaktor->setFocus();
  const double factor = static_cast<double>(StrToFloat(edFaktor->text()));
  if (!(factor > 0)) throw Exception(QStringLiteral("Der Faktor muss größer \"0\" sein!"));
  // Stored even when the text was not edited, since accepting the shown value is itself the
  // confirmation.
  if (FCurr != nullptr) FCurr->SetEuroFaktor(factor);
  done(mrOk);
}
