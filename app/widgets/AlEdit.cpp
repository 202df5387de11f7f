#include "app/widgets/AlEdit.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStringList>

#include "app/ULangMain.h"
#include "foundation/FileText.h"
#include "foundation/FormatSettings.h"

namespace {

bool IsValueSeparator(QChar c) {
  return c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x2028) || c == QChar(0x2029);
}

// Several values as a note quotes them: each separated from the next by " | ".
QString ShownValues(const QString& text) {
  QStringList values;
  QString value;
  for (const QChar c : text) {
    if (!IsValueSeparator(c)) {
      value.append(c);
    } else if (!value.isEmpty()) {
      values.append(value);
      value.clear();
    }
  }
  if (!value.isEmpty()) values.append(value);
  return foundation::QuotedText(values.join(QStringLiteral(" | ")));
}

}  // namespace

// ---- TPasteEdit ----

TPasteEdit::TPasteEdit(QWidget* parent) : QLineEdit(parent) {}

void TPasteEdit::Paste(const QString& text) {
  if (isReadOnly()) return;
  qsizetype room = maxLength() - (this->text().size() - selectedText().size());
  if (text.size() <= room) {
    insert(text);
    return;
  }
  room = std::max<qsizetype>(room, 0);
  if (room > 0 && text.at(room - 1).isHighSurrogate()) --room;  // never half a character
  insert(text.left(room));
  emit PasteNote(
      ULangMain::sMSG_PasteCut_3dss({FormatArg(int64_t{maxLength()}), FormatArg(foundation::QuotedText(text)),
                                     FormatArg(foundation::QuotedText(text.mid(room)))}));
}

void TPasteEdit::keyPressEvent(QKeyEvent* event) {
  if (!isReadOnly() && event->matches(QKeySequence::Paste)) {
    Paste(QApplication::clipboard()->text());
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TPasteEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  if (!isReadOnly()) {
    // The standard paste action would insert the clipboard as it is.
    for (QAction* action : menu->actions()) {
      if (action->objectName() == u"edit-paste") {
        disconnect(action, nullptr, this, nullptr);
        connect(action, &QAction::triggered, this, [this] { Paste(QApplication::clipboard()->text()); });
      }
    }
  }
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void TPasteEdit::mouseReleaseEvent(QMouseEvent* event) {
  // The middle button pastes the selection of the X display.
  QClipboard* clipboard = QApplication::clipboard();
  if (event->button() == Qt::MiddleButton && clipboard->supportsSelection() && !isReadOnly()) {
    deselect();
    Paste(clipboard->text(QClipboard::Selection));
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

void TPasteEdit::dropEvent(QDropEvent* event) {
  // A move inside the edit stays the platform's; text from elsewhere is pasted where it is dropped.
  if (isReadOnly() || event->source() == this || !event->mimeData()->hasText()) {
    QLineEdit::dropEvent(event);
    return;
  }
  deselect();
  setCursorPosition(cursorPositionAt(event->position().toPoint()));
  Paste(event->mimeData()->text());
  event->acceptProposedAction();
}

// ---- TCustomAlignEdit ----

TCustomAlignEdit::TCustomAlignEdit(QWidget* parent) : TPasteEdit(parent) { FValidChars.set(); }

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

bool TCustomAlignEdit::RefuseSeveralValues(const QString& value) {
  if (std::none_of(value.begin(), value.end(), IsValueSeparator)) return false;
  QApplication::beep();
  emit PasteNote(ULangMain::sMSG_PasteSeveralValues_1s({FormatArg(ShownValues(value))}));
  return true;
}

void TCustomAlignEdit::Paste(const QString& text) {
  if (isReadOnly()) return;
  const QString value = text.trimmed();
  if (RefuseSeveralValues(value)) return;
  QString kept;
  kept.reserve(value.size());
  for (const QChar c : value) {
    if (IsValidChar(c)) kept.append(c);
  }
  TPasteEdit::Paste(kept);
}

void TCustomAlignEdit::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  if (text.size() == 1 && text.at(0).unicode() >= 32 && !IsValidChar(text.at(0)) &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !event->matches(QKeySequence::Paste)) {
    QApplication::beep();
    event->accept();
    return;
  }
  TPasteEdit::keyPressEvent(event);
}

// ---- TAlNumEdit ----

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

void TAlNumEdit::Paste(const QString& text) {
  if (isReadOnly()) return;
  const QString value = text.trimmed();
  if (RefuseSeveralValues(value)) return;
  if (!std::all_of(value.begin(), value.end(), [this](QChar c) { return IsValidChar(c); })) {
    QApplication::beep();
    emit PasteNote(ULangMain::sMSG_PasteNoNumber_2ss(
        {FormatArg(foundation::QuotedText(value)), FormatArg(NumberExample(ProgramFormatSettings()))}));
    return;
  }
  TPasteEdit::Paste(value);
}
