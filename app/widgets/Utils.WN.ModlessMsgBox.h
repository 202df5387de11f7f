// A small note that shows over a window without taking the focus, lets every mouse click pass to the
// windows below and closes (and frees) itself after a given time: the program's answer to a command
// that needs no reply, such as a version check that found nothing new.
#pragma once

#include <cstdint>

#include <QPoint>
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

class TwnModlessMsgBox : public QWidget {
  Q_OBJECT

 public:
  enum TPosType : uint8_t { ptTopLeft, ptBottomLeft, ptOwnerCenter };

  // Creates the box owned by `owner` (may be null), shows it for `period` milliseconds without
  // activating it and returns it; it frees itself when it closes. `p` is in global coordinates: the
  // top-left corner (ptTopLeft), the bottom-left corner (ptBottomLeft); ptOwnerCenter centres it on
  // the owner's window. A `max_width` above 0 wraps the text at that width.
  static TwnModlessMsgBox* ShowDlg(QWidget* owner, const QPoint& p, const QString& msg, int period,
                                   TPosType pt = ptTopLeft, int max_width = 0);

  explicit TwnModlessMsgBox(QWidget* owner = nullptr);

  [[nodiscard]] QString Msg() const;
  // Sizes the box to the text: 4 pixels of margin on every side.
  void SetMsg(const QString& msg);
  [[nodiscard]] int Period() const;
  void SetPeriod(int milliseconds);
  [[nodiscard]] int MaxWidth() const { return FMaxWidth; }
  void SetMaxWidth(int width) { FMaxWidth = width; }

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* lbMsg;
  QTimer* Timer;
  int FMaxWidth = 0;  // 0: no wrapping
};
