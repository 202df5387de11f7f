/*
 * Turns the items of a tool bar into a check list and writes the check marks back as widget
 * visibility. SetToolBar builds the rows and notes in FRowItems which bar item each row stands
 * for; btOkClick walks that table to show or hide the widgets, then lets the bar adjust its
 * spacers and record the choice. Rows and FRowItems must stay in the same order, so both are
 * cleared and filled together.
 */
#include "app/widgets/QZToolPanelConfig.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/widgets/QZToolBar.h"

using namespace Qt::StringLiterals;

TwnQZToolPosConfig::TwnQZToolPosConfig(QWidget* parent)
    : TFormEx(parent),
      lvSBT(new QListWidget(this)),
      Panel1(new QWidget(this)),
      btOk(new QPushButton(u"&Ok"_s, Panel1)),
      Button2(new QPushButton(u"&Abbrechen"_s, Panel1)) {
  setObjectName(u"wnQZToolPosConfig"_s);
  setWindowTitle(u"Werkzeugleiste konfigurieren"_s);
  lvSBT->setObjectName(u"lvSBT"_s);
  lvSBT->setSelectionMode(QAbstractItemView::SingleSelection);
  lvSBT->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Panel1->setObjectName(u"Panel1"_s);
  btOk->setObjectName(u"btOk"_s);
  btOk->setDefault(true);
  Button2->setObjectName(u"Button2"_s);

  auto* buttons = new QVBoxLayout(Panel1);
  buttons->addWidget(btOk);
  buttons->addWidget(Button2);
  buttons->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(lvSBT, 1);
  layout->addWidget(Panel1);
  resize(560, 426);

  connect(btOk, &QPushButton::clicked, this, [this] { RunGuarded([this] { btOkClick(); }); });
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  Loaded();
}

void TwnQZToolPosConfig::SetToolBar(TQZ_ToolBar* bar) {
  FToolBar = bar;
  lvSBT->clear();
  FRowItems.clear();
  if (bar == nullptr) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::vector<int> listed;
  QSize image_size(0, 0);
  // Two passes, because all rows share one icon size and the largest control must be known before
  // the first picture is drawn. Size hints of 25 x 25 and 60 x 20 give 60 x 25.
  for (int i = 0; i < bar->ItemCount(); ++i) {
    const TQZ_ToolBar::TToolControl& item = bar->Items(i);
    QWidget* control = item.Control();
    if (control == nullptr || !item.MayInvisible || item.IsSpacer()) continue;
    listed.push_back(i);
    image_size = image_size.expandedTo(control->sizeHint().isValid() ? control->sizeHint() : control->size());
  }
  if (image_size.isEmpty()) image_size = QSize(16, 16);
  lvSBT->setIconSize(image_size);
  for (const int i : listed) {
    QWidget* control = bar->Items(i).Control();
    // The hint names the control; without one its caption or name does.
    QString caption = control->toolTip();
    if (caption.isEmpty()) {
      if (auto* button = qobject_cast<QAbstractButton*>(control)) caption = button->text().remove(u'&');
    }
    if (caption.isEmpty()) caption = control->objectName();
    QPixmap image(image_size);
    image.fill(lvSBT->palette().color(QPalette::Base));
    // Draws at most the control's own size; where the control is smaller than the shared picture,
    // the base colour filled in above remains.
    control->render(&image, QPoint(), QRegion(QRect(QPoint(), control->size().boundedTo(image_size))));
    auto* row = new QListWidgetItem(QIcon(image), caption, lvSBT);
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // isHidden() instead of isVisible(): a control whose window is merely not on screen is not
    // hidden itself and keeps its check mark.
    row->setCheckState(control->isHidden() ? Qt::Unchecked : Qt::Checked);
    FRowItems.push_back(i);
  }
  QApplication::restoreOverrideCursor();
}

void TwnQZToolPosConfig::btOkClick() {
  // The guarded pointer turns null when the bar is destroyed while the modeless window is open.
  // Nothing is applied then, but the dialog still closes and the callback still runs.
  if (FToolBar) {
    for (size_t row = 0; row < FRowItems.size(); ++row) {
      const int index = FRowItems[row];
      if (index >= FToolBar->ItemCount()) continue;
      if (QWidget* control = FToolBar->Items(index).Control())
        control->setVisible(lvSBT->item(int(row))->checkState() == Qt::Checked);
    }
    // Has to follow the loop, because the group spacers take their state from the visibility just
    // set.
    FToolBar->AdjustSpacer();
    FToolBar->invalidate();
    FToolBar->ChoiceMade();
  }
  accept();
  if (FOnChanged) FOnChanged();
}

void TwnQZToolPosConfig::ShowDlg(TQZ_ToolBar& bar, std::function<void()> on_changed) {
  QWidget* owner = bar.parentWidget();
  TwnQZToolPosConfig* window = nullptr;
  if (owner != nullptr) {
    for (auto* open : owner->findChildren<TwnQZToolPosConfig*>(QString(), Qt::FindDirectChildrenOnly))
      if (open->ToolBar() == &bar) window = open;
  }
  if (window == nullptr) {
    window = new TwnQZToolPosConfig(owner);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->SetToolBar(&bar);
  }
  // Done for a window that was already open as well, so the callback of the latest call replaces
  // the earlier one.
  window->SetOnChanged(std::move(on_changed));
  window->show();
  window->raise();
  window->activateWindow();
}

bool TwnQZToolPosConfig::ShowDlg(TQZ_ToolBar& bar) {
  TwnQZToolPosConfig window(bar.parentWidget());
  window.SetToolBar(&bar);
  return window.exec() == QDialog::Accepted;
}
