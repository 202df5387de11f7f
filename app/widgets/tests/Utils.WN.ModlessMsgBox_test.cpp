/*
 * Tests a message box that appears beside the user's work without taking the focus and closes
 * itself after a given time. The fixture shows a window with a focused edit; each test opens boxes
 * over it with ShowDlg and checks lifetime and focus, size, or placement. Boxes with a long
 * display time are closed by the tests themselves.
 */
#include "app/widgets/Utils.WN.ModlessMsgBox.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "app/widgets/tests/MainTestApp.h"
#include "testsupport/HttpsTestServer.h"

using namespace Qt::StringLiterals;

namespace {

// A window with a focused edit, as the grid's editor is while the user types.
class ModlessMsgBoxTest : public testing::Test {
 protected:
  ModlessMsgBoxTest() {
    MainTestApp();
    auto* layout = new QVBoxLayout(&window_);
    edit_ = new QLineEdit(&window_);
    layout->addWidget(edit_);
    window_.resize(400, 300);
    window_.show();
    window_.activateWindow();
    edit_->setFocus();
    QApplication::processEvents();
  }

  QApplication& app_ = MainTestApp();  // before any widget member
  QWidget window_;
  QLineEdit* edit_;
};

TEST_F(ModlessMsgBoxTest, ShowsAtThePointKeepsTheFocusAndGoesByItself) {
  // Without the focus here, the later checks that the box leaves it alone would prove nothing.
  ASSERT_EQ(QApplication::focusWidget(), edit_);
  // The box frees itself when its 100 ms are over; QPointer then turns null, which the wait below
  // relies on.
  QPointer<TwnModlessMsgBox> box = TwnModlessMsgBox::ShowDlg(&window_, QPoint(120, 80), u"Auf dem & Stand."_s, 100);
  QApplication::processEvents();
  ASSERT_FALSE(box.isNull());
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->pos(), QPoint(120, 80));
  EXPECT_EQ(box->Msg(), u"Auf dem & Stand."_s);
  EXPECT_EQ(box->findChild<QLabel*>(u"lbMsg"_s)->text(), u"Auf dem & Stand."_s);
  EXPECT_TRUE(box->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowTransparentForInput));
  EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_EQ(QApplication::focusWidget(), edit_);
  EXPECT_EQ(QApplication::activeWindow(), &window_);
  EXPECT_TRUE(testsupport::ProcessEventsUntil([&] { return box.isNull(); }));  // closed and freed
  EXPECT_EQ(QApplication::focusWidget(), edit_);
}

TEST_F(ModlessMsgBoxTest, SizeFollowsTheTextAndWrapsAtTheMaximumWidth) {
  const QString text = u"Die Version auf dem Server konnte nicht gelesen werden, bitte später erneut versuchen."_s;
  // 60000 ms keeps both boxes open while they are measured.
  TwnModlessMsgBox* line = TwnModlessMsgBox::ShowDlg(&window_, QPoint(0, 0), text, 60000);
  TwnModlessMsgBox* wrapped =
      TwnModlessMsgBox::ShowDlg(&window_, QPoint(0, 0), text, 60000, TwnModlessMsgBox::ptTopLeft, 120);
  const QLabel* label = line->findChild<QLabel*>(u"lbMsg"_s);
  EXPECT_EQ(line->size(), label->size() + QSize(8, 8));
  // The limit of 120 applies to the label; the box adds 8 pixels around it.
  EXPECT_LE(wrapped->width(), 120 + 8);
  EXPECT_GT(wrapped->height(), line->height());
  line->close();
  wrapped->close();
}

TEST_F(ModlessMsgBoxTest, CentresOnTheOwnerWhenAsked) {
  // Moved off the origin so that centring differs from placing the box at the point (0, 0) passed
  // below.
  window_.move(100, 100);
  TwnModlessMsgBox* box =
      TwnModlessMsgBox::ShowDlg(&window_, QPoint(0, 0), u"Mitte"_s, 60000, TwnModlessMsgBox::ptOwnerCenter);
  // One pixel of tolerance, as the centre of an even size is rounded to whole pixels.
  EXPECT_LE(std::abs(box->geometry().center().x() - window_.frameGeometry().center().x()), 1);
  EXPECT_LE(std::abs(box->geometry().center().y() - window_.frameGeometry().center().y()), 1);
  box->close();
}

}  // namespace
