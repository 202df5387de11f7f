// The window and drawing helpers of the system functions over Qt: a widget's text and class name,
// the extent of a text in a font, the resource check of drawing handles and the halftone bitmap.
// They give callers what the window-system calls gave them; the window hook and the code patches
// of the Windows build have no counterpart here (the caret of the rich-text editor is Qt's own).
// GUI thread only.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include "foundation/Exceptions.h"

class QFont;
class QObject;
class QPainter;
class QRect;
class QWidget;

// The text a user sees as a widget's text: an edit's or a combo box's content, a button's, a
// label's or a group box's caption, else the window title. Empty for no widget. All widgets live
// in this process and answer at once, so asking "via messages" (for windows of other, possibly
// hung, processes) reads the same text.
[[nodiscard]] QString GetWindowTextEx(const QWidget* window, bool via_messages = false);
// The class name of a widget or object (at most 255 characters), empty for none.
[[nodiscard]] QString GetWindowClassName(const QObject* window);
// Width and height in pixels of the first `length` characters of `text` in `font` (all of them
// for a negative length).
[[nodiscard]] QSize GetTextExtent(const QFont& font, const QString& text, int length = -1);

// Drawing resources ran out: "Systemressourcen erschöpft".
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
};
// The handle when it is one; raises EOutOfResources for a null handle.
template <typename Handle>
Handle GDICheck(Handle handle) {
  if (!handle) throw EOutOfResources(QStringLiteral("Systemressourcen erschöpft"));
  return handle;
}

// A bitmap that is drawn smoothly (halftone) when stretched: every source pixel counts into the
// target pixels, transparency and partial transparency are kept. No picture of the program is drawn
// through it: Qt draws them.
class THalftoneBitmap {
 public:
  THalftoneBitmap() = default;
  explicit THalftoneBitmap(QImage image) : FImage(std::move(image)) {}
  // A picture file's bytes (BMP, PNG, JPEG, GIF); an empty bitmap when they are none.
  static THalftoneBitmap FromData(const QByteArray& data);

  [[nodiscard]] const QImage& Image() const { return FImage; }
  [[nodiscard]] bool Empty() const { return FImage.isNull(); }
  [[nodiscard]] bool ForceDrawHalfTone() const { return FForceDrawHalfTone; }
  void SetForceDrawHalfTone(bool v) { FForceDrawHalfTone = v; }
  // Stretches the bitmap onto the rectangle: with the flag smoothly, without it pixel by pixel.
  // The painter's own settings are as before afterwards. An empty bitmap draws nothing.
  void Draw(QPainter& painter, const QRect& rect) const;

 private:
  QImage FImage;
  bool FForceDrawHalfTone = true;  // set by the constructor
};
