/*
 * Shows a self-closing note sized to its text. ShowDlg prepares the box, works out its position
 * from the resulting size and shows it; showEvent then starts the single-shot timer, whose timeout
 * closes it. WA_DeleteOnClose ties the lifetime to that close, so a box has to live on the heap
 * and a pointer to it is valid only until then.
 */
#include "app/widgets/Utils.WN.ModlessMsgBox.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include "app/Utils.Vcl.Fct.h"

using namespace Qt::StringLiterals;

namespace {
constexpr int kMargin = 4;
}  // namespace

TwnModlessMsgBox::TwnModlessMsgBox(QWidget* owner)
    // A tool-tip window never takes the focus, is not activated by showing and lets mouse input
    // through to the windows below.
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                         Qt::WindowTransparentForInput),
      lbMsg(new QLabel(this)),
      Timer(new QTimer(this)) {
  setObjectName(u"wnModlessMsgBox"_s);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::NoFocus);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::ToolTipBase);
  lbMsg->setObjectName(u"lbMsg"_s);
  lbMsg->setTextFormat(Qt::PlainText);  // "&" stays as it is
  lbMsg->setForegroundRole(QPalette::ToolTipText);
  lbMsg->move(kMargin, kMargin);
  Timer->setObjectName(u"Timer"_s);
  Timer->setSingleShot(true);
  connect(Timer, &QTimer::timeout, this, &QWidget::close);
}

TwnModlessMsgBox* TwnModlessMsgBox::ShowDlg(QWidget* owner, const QPoint& p, const QString& msg, int period,
                                            TPosType pt, int max_width) {
  auto* box = new TwnModlessMsgBox(owner);
  // SetMaxWidth only stores the value, so it has to precede SetMsg, which wraps and measures with
  // it.
  box->SetMaxWidth(max_width);
  box->SetMsg(msg);
  box->SetPeriod(period);
  QRect rect(p, box->size());
  // Without an owner, ptOwnerCenter falls back to p as the top-left corner.
  if (pt == ptOwnerCenter && owner != nullptr) {
    CenterRectInRect(owner->window()->frameGeometry(), rect);
  } else if (pt == ptBottomLeft) {
    // QRect's bottom is the last row inside: for p.y = 500 and a height of 30 the top becomes 471.
    rect.moveBottomLeft(p);
  }
  box->move(rect.topLeft());
  box->show();
  return box;
}

QString TwnModlessMsgBox::Msg() const { return lbMsg->text(); }

void TwnModlessMsgBox::SetMsg(const QString& msg) {
  lbMsg->setText(msg);
  if (FMaxWidth <= 0) {
    lbMsg->setWordWrap(false);
    lbMsg->adjustSize();
  } else {
    lbMsg->setWordWrap(true);
    // The huge height leaves the width as the only limit for wrapping; a single word can still
    // measure wider, so the label is capped at FMaxWidth.
    const QRect bounds =
        QFontMetrics(lbMsg->font())
            .boundingRect(QRect(0, 0, FMaxWidth, 1 << 20), Qt::AlignLeft | Qt::TextWordWrap | Qt::TextExpandTabs, msg);
    lbMsg->resize(std::min(bounds.width(), FMaxWidth), bounds.height());
  }
  resize(lbMsg->width() + 2 * kMargin, lbMsg->height() + 2 * kMargin);
}

int TwnModlessMsgBox::Period() const { return Timer->interval(); }

void TwnModlessMsgBox::SetPeriod(int milliseconds) { Timer->setInterval(milliseconds); }

void TwnModlessMsgBox::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Timer->start();
}

void TwnModlessMsgBox::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::ToolTipText));
  painter.setBrush(Qt::NoBrush);
  // A one-pixel pen draws its far edge at x + width, so the rectangle is made one smaller: a box
  // 128 wide gets its edges at 0 and 127.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
