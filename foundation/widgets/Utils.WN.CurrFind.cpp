/*
 * Lists the currencies of CurrList() and returns the one the user picks for a name that was not
 * found. Each row carries a pointer to its currency, the selection decides which buttons are
 * enabled, and defining or changing a currency opens a second dialog whose result rebuilds the
 * list with that currency selected. InstallCurrencyDialogs() connects this dialog and the factor
 * confirmation to the converter, which then calls them as hooks.
 */
#include "foundation/widgets/Utils.WN.CurrFind.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/FormatSettings.h"
#include "foundation/Utils.CurrFct.h"
#include "foundation/widgets/Utils.WN.CurrChange.h"
#include "foundation/widgets/Utils.WN.CurrDate.h"

TFCurrFind::TFCurrFind(QWidget* parent) : TFormEx(parent) {
  setObjectName(QStringLiteral("FCurrFind"));  // the language file keys the form on "TFCurrFind"
  QFont form_font(QStringLiteral("Segoe UI"));
  form_font.setPixelSize(16);
  setFont(form_font);
  lbMsg = new QLabel(this);
  lbMsg->setWordWrap(true);
  lbMsg->setTextFormat(Qt::PlainText);
  lvCurrs = new QTreeWidget(this);
  lvCurrs->setRootIsDecorated(false);
  lvCurrs->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvCurrs->setSelectionMode(QAbstractItemView::SingleSelection);
  lvCurrs->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvCurrs->setHeaderLabels({QStringLiteral("Währung"), QStringLiteral("ISO"), QStringLiteral("Euro-Faktor")});
  lvCurrs->setColumnWidth(0, 200);
  lvCurrs->setColumnWidth(1, 56);
  lvCurrs->setColumnWidth(2, 113);
  lvCurrs->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  btOk = new QPushButton(QStringLiteral("&Ok"), this);
  btOk->setDefault(true);
  btOk->setEnabled(false);
  btAbort = new QPushButton(QStringLiteral("&Abbrechen"), this);
  btDefine = new QPushButton(QStringLiteral("&Definieren"), this);
  btChange = new QPushButton(QStringLiteral("&Ändern"), this);
  btChange->setEnabled(false);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbMsg);
  layout->addWidget(lvCurrs);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(btDefine);
  buttons->addWidget(btChange);
  buttons->addStretch();
  buttons->addWidget(btOk);
  buttons->addWidget(btAbort);
  layout->addLayout(buttons);

  connect(lvCurrs, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
  connect(btOk, &QPushButton::clicked, this, [this] { done(mrOk); });
  // FindUnknownCurr() treats every result other than mrOk as no choice, so this ends in a null
  // pointer.
  connect(btAbort, &QPushButton::clicked, this, [this] { done(mrAbort); });
  connect(btDefine, &QPushButton::clicked, this, [this] {
    RunGuarded([this] {
      // The unknown names serve as candidates for the new currency. A null result means the user
      // cancelled, and the list keeps its rows and selection.
      if (TCurr* curr = TwnCurrChange::ChangeCurr(nullptr, FCurrStr)) FillList(curr);
    });
  });
  connect(btChange, &QPushButton::clicked, this, [this] {
    RunGuarded([this] {
      // The button is enabled only for a user currency. That matters because a null selection
      // would make ChangeCurr() define a new currency instead.
      if (TCurr* curr = TwnCurrChange::ChangeCurr(SelectedCurr(), QString())) FillList(curr);
    });
  });
  lbMsg->setObjectName(QStringLiteral("lbMsg"));
  lvCurrs->setObjectName(QStringLiteral("lvCurrs"));
  btOk->setObjectName(QStringLiteral("btOk"));
  btAbort->setObjectName(QStringLiteral("btAbort"));
  btDefine->setObjectName(QStringLiteral("btDefine"));
  btChange->setObjectName(QStringLiteral("btChange"));
  // Must come after the buttons are created, because filling ends in SelectionChanged(), which
  // uses btOk and btChange.
  FillList(nullptr);
  Loaded();
}

TCurr* TFCurrFind::FindUnknownCurr(const QString& names, bool as_target) {
  TFCurrFind dialog(QApplication::activeWindow());
  dialog.SetTarget(as_target);
  dialog.SetCurrStr(names);
  // The selection is read while the dialog still exists; the pointer refers to an entry of
  // CurrList(), not to anything the dialog owns.
  return dialog.exec() == mrOk ? dialog.SelectedCurr() : nullptr;
}

void TFCurrFind::SetTarget(bool value) {
  FTarget = value;
  setWindowTitle(QStringLiteral("%1-Währung auswählen").arg(value ? QStringLiteral("Ziel") : QStringLiteral("Quell")));
}

void TFCurrFind::SetCurrStr(const QString& value) {
  FCurrStr = value;
  QStringList names;
  for (QString line : value.split(u'\n')) {
    if (line.endsWith(u'\r')) line.chop(1);
    // "SYS" is left out of the message only, in any case: "XYZ", "sys", "X$" shows as "XYZ,X$".
    // FCurrStr keeps all lines for the define dialog.
    if (line.compare(u"SYS", Qt::CaseInsensitive) != 0) names.append(line);
  }
  lbMsg->setText(QStringLiteral("Die Währung \"%1\" konnte nicht gefunden werden. Wählen Sie eine Währung aus "
                                "oder definieren Sie die Währung.")
                     .arg(names.join(u',')));
}

void TFCurrFind::FillList(const TCurr* select) {
  // The rows hold plain pointers and copied texts, so the list has to be rebuilt after a currency
  // changes or is added.
  lvCurrs->clear();
  const TCurrList& list = CurrList();
  for (int i = 0; i < list.Count(); ++i) {
    TCurr* curr = list.Items(i);
    auto* item = new QTreeWidgetItem(lvCurrs, {curr->Display(), curr->ISO(), FloatToStr(curr->EuroFaktor())});
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    // SelectedCurr() reads the pointer back from this same column and role, so the two places must
    // change together.
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(curr)));
    if (curr == select) {
      // In single-selection mode making the item current also selects its row.
      lvCurrs->setCurrentItem(item);
      lvCurrs->scrollToItem(item);
    }
  }
  // With no currency to select there may be no selection signal, so the buttons are updated
  // explicitly.
  SelectionChanged();
}

TCurr* TFCurrFind::SelectedCurr() const {
  const QList<QTreeWidgetItem*> selected = lvCurrs->selectedItems();
  if (selected.isEmpty()) return nullptr;
  return static_cast<TCurr*>(selected.first()->data(0, Qt::UserRole).value<void*>());
}

void TFCurrFind::SelectionChanged() {
  const TCurr* curr = SelectedCurr();
  btOk->setEnabled(curr != nullptr);
  // Any listed currency can be accepted, but only a user currency can be edited.
  btChange->setEnabled(curr != nullptr && curr->Kind() == ckUser);
}

void InstallCurrencyDialogs() {
  TCurrCalc::SetFindUnknownCurrHook(&TFCurrFind::FindUnknownCurr);
  // The hook passes a reference while the dialog takes a pointer, so the lambda adapts one to the
  // other.
  TCurrCalc::SetConfirmEuroFaktorHook([](TCurr& curr) { return TFCurrDate::ConfirmEuroFaktor(&curr); });
}
