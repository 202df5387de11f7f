#include "app/widgets/AlEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include "foundation/FormatSettings.h"

TCustomAlignEdit::TCustomAlignEdit(QWidget* parent) : QLineEdit(parent) { FValidChars.set(); }

bool TCustomAlignEdit::IsValidChar(QChar c) const { return c.unicode() <= 255 && FValidChars.test(c.unicode()); }

void TCustomAlignEdit::SetValidChars(const QString& chars) {
  FValidChars.reset();
  AddValidChars(chars);
}

void TCustomAlignEdit::AddValidChars(const QString& chars) {
  for (const QChar c : chars) {
    if (c.unicode() <= 255) FValidChars.set(c.unicode());
  }
}

void TCustomAlignEdit::RemoveValidChars(const QString& chars) {
  for (const QChar c : chars) {
    if (c.unicode() <= 255) FValidChars.reset(c.unicode());
  }
}

void TCustomAlignEdit::PasteFiltered(const QString& text) {
  QString kept;
  kept.reserve(text.size());
  for (const QChar c : text) {
    if (IsValidChar(c)) kept.append(c);
  }
  insert(kept);
}

void TCustomAlignEdit::keyPressEvent(QKeyEvent* event) {
  if (!isReadOnly() && event->matches(QKeySequence::Paste)) {
    PasteFiltered(QApplication::clipboard()->text());
    event->accept();
    return;
  }
  const QString text = event->text();
  if (text.size() == 1 && text.at(0).unicode() >= 32 && !IsValidChar(text.at(0)) &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    QApplication::beep();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TCustomAlignEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  if (!isReadOnly()) {
    // The standard paste action would insert the clipboard as it is.
    for (QAction* action : menu->actions()) {
      if (action->objectName() == u"edit-paste") {
        disconnect(action, nullptr, this, nullptr);
        connect(action, &QAction::triggered, this, [this] { PasteFiltered(QApplication::clipboard()->text()); });
      }
    }
  }
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

TAlNumEdit::TAlNumEdit(QWidget* parent) : TCustomAlignEdit(parent) {
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SetValidChars(QStringLiteral("+-0123456789Ee"));
}

void TAlNumEdit::SetValueKind(TValueKind value) {
  if (value == FValueKind) return;
  FValueKind = value;
  switch (value) {
    case vkFloat:
      AddValidChars(QStringLiteral("+-Ee"));
      break;
    case vkInt:
      RemoveValidChars(QStringLiteral("Ee"));
      AddValidChars(QStringLiteral("+-"));
      break;
    case vkCardinal:
      RemoveValidChars(QStringLiteral("+-Ee"));
      break;
  }
}

bool TAlNumEdit::IsValidChar(QChar c) const {
  if (TCustomAlignEdit::IsValidChar(c)) return true;
  if (FValueKind != vkFloat) return false;
  const FormatSettings& settings = ProgramFormatSettings();
  return c == settings.DecimalSeparator || c == settings.ThousandSeparator || c == u' ' ||
         (settings.CurrencyString.size() == 1 && c == settings.CurrencyString.at(0)) || c == u'€';
}
