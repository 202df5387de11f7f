/*
 * Reads text from widgets, measures text in a font and draws a bitmap into a rectangle. The free
 * functions keep no state, while the bitmap carries its image and a flag that selects smooth or
 * plain stretching. A null widget or undecodable picture data gives an empty result, not an
 * exception.
 */
#include "foundation/widgets/Utils.OsFct.Widgets.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>

QString GetWindowTextEx(const QWidget* window, bool via_messages) {
  (void)via_messages;  // every widget is ours and answers at once
  if (window == nullptr) return {};
  // Each qobject_cast yields null for a widget of another type, so control falls through to the
  // window title.
  if (const auto* edit = qobject_cast<const QLineEdit*>(window)) return edit->text();
  if (const auto* memo = qobject_cast<const QPlainTextEdit*>(window)) return memo->toPlainText();
  if (const auto* rich = qobject_cast<const QTextEdit*>(window)) return rich->toPlainText();
  if (const auto* combo = qobject_cast<const QComboBox*>(window)) return combo->currentText();
  if (const auto* button = qobject_cast<const QAbstractButton*>(window)) return button->text();
  if (const auto* label = qobject_cast<const QLabel*>(window)) return label->text();
  if (const auto* group = qobject_cast<const QGroupBox*>(window)) return group->title();
  return window->windowTitle();
}

QString GetWindowClassName(const QObject* window) {
  if (window == nullptr) return {};
  return QString::fromLatin1(window->metaObject()->className()).left(255);
}

QSize GetTextExtent(const QFont& font, const QString& text, int length) {
  // Only a negative length needs its own case, since left() returns the whole text when length
  // exceeds its size.
  const QString part = length < 0 ? text : text.left(length);
  const QFontMetrics metrics(font);
  // The height comes from the font alone, so an empty text still gets a full line's height.
  return QSize(metrics.horizontalAdvance(part), metrics.height());
}

THalftoneBitmap THalftoneBitmap::FromData(const QByteArray& data) {
  QImage image;
  if (!image.loadFromData(data)) return {};
  return THalftoneBitmap(std::move(image));
}

void THalftoneBitmap::Draw(QPainter& painter, const QRect& rect) const {
  if (FImage.isNull() || rect.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, FForceDrawHalfTone);
  // One smaller side is enough: a 100x100 image in a 50x200 rectangle is scaled here, while
  // 200x200 goes to the painter's own stretching.
  if (FForceDrawHalfTone && (rect.width() < FImage.width() || rect.height() < FImage.height())) {
    // Shrinking: every source pixel counts into the target pixels.
    painter.drawImage(rect.topLeft(), FImage.scaled(rect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  } else {
    painter.drawImage(rect, FImage);
  }
  painter.restore();
}
