/*
 * Tests TFormEx, its property store TFormPropertys and the free function CenterRectOn through
 * their public calls. SampleForm builds its label and then calls Loaded(), which triggers the
 * loaded hook. The property manager, the component procedures and that hook are registered
 * globally rather than per form, so the tests that set them clear them again; otherwise later
 * tests would run callbacks into dead local variables.
 */
#include "foundation/widgets/FormsEx.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QScreen>

#include "foundation/widgets/tests/WidgetTestApp.h"

using namespace Qt::StringLiterals;

namespace {

class FormsExTest : public testing::Test {
 protected:
  // Qt needs a QApplication before the first widget. gtest builds the fixture anew for each test,
  // and repeated calls return the same application.
  FormsExTest() { WidgetTestApp(); }
};

// A form whose controls exist before the loaded hook runs, as every concrete form does it.
class SampleForm : public TFormEx {
 public:
  explicit SampleForm(QWidget* parent = nullptr) : TFormEx(parent) {
    label = new QLabel(u"Text"_s, this);
    Loaded();
  }
  QLabel* label;
};

}  // namespace

TEST_F(FormsExTest, PlainStoreKeepsNothing) {
  SampleForm form;
  TFormPropertys& props = form.Props();
  EXPECT_EQ(&props, &form.Props());
  props.SetValue(u"a"_s, u"1"_s);
  EXPECT_FALSE(props.GetValueExists(u"a"_s));
  EXPECT_EQ(props.AsIntegerDef(u"a"_s, 7), 7);
  EXPECT_TRUE(props.AsBoolDef(u"a"_s, true));
  EXPECT_FALSE(props.IsWndPosAvailable());
  // The plain store drops fpoSaveDialog and keeps fpoSaveWnd, so Options() can differ from what
  // was set.
  props.SetOptions(TFormPropertys::Bit(TFormPropertys::fpoSaveWnd) |
                   TFormPropertys::Bit(TFormPropertys::fpoSaveDialog));
  EXPECT_EQ(props.Options(), TFormPropertys::Bit(TFormPropertys::fpoSaveWnd));
}

TEST_F(FormsExTest, ManagerStoreReadsAndWritesPlacement) {
  struct Log {
    int read = 0, written = 0;
  } log;
  class Store : public TFormPropertys {
   public:
    Store(QWidget& owner, Log& log) : TFormPropertys(owner), log_(log) {}
    void ReadDialogParams(QRect& params) override {
      ++log_.read;
      params.moveTo(10, 20);
    }
    void WriteDialog() override { ++log_.written; }

   private:
    Log& log_;
  };
  // The factory hands over ownership of the store it makes. It refers to log, so it must be
  // unregistered before log goes out of scope.
  TFormPropertys::RegisterPropertyManager([&](QWidget& owner) {
    auto store = std::make_unique<Store>(owner, log);
    store->SetOptions(TFormPropertys::Bit(TFormPropertys::fpoSaveDialog));
    return store;
  });
  {
    SampleForm form;
    form.resize(200, 100);
    form.show();
    EXPECT_EQ(log.read, 1);
    EXPECT_EQ(form.geometry().topLeft(), QPoint(10, 20));
  }
  // Destroying the form is what writes the placement, once, after the one read on show.
  EXPECT_EQ(log.written, 1);
  {
    SampleForm never_shown;  // nothing read: nothing written back
    (void)never_shown.Props();
  }
  EXPECT_EQ(log.written, 1);
  TFormPropertys::RegisterPropertyManager(nullptr);
}

TEST_F(FormsExTest, CompProcRegistration) {
  std::vector<QString> calls;
  const auto writer = [&](const char* tag) {
    return [&calls, tag](TFormPropertys&, QObject&, const QString&) { calls.push_back(QString::fromLatin1(tag)); };
  };
  const auto reader = [](TFormPropertys&, QObject&, bool, const QString&) {};
  TFormPropertys::RegisterCompProc(&QWidget::staticMetaObject, writer("widget"), reader);
  TFormPropertys::RegisterCompProc(&QLineEdit::staticMetaObject, writer("edit-1"), reader);
  TFormPropertys::RegisterCompProc(&QLineEdit::staticMetaObject, writer("edit-2"), reader);
  // Three registrations give two entries: the second one for QLineEdit replaces the first, so
  // "edit-1" is not called.
  EXPECT_EQ(TFormPropertys::CompProcRegs().size(), 2u);

  SampleForm form;
  QLineEdit edit(&form);
  form.Props().WriteComp(&edit, u"k"_s);       // exact class before the earlier ancestor entry
  form.Props().WriteComp(form.label, u"k"_s);  // ancestor entry
  // A null component is ignored, so calls holds just the two tags before it.
  form.Props().WriteComp(nullptr, u"k"_s);
  EXPECT_EQ(calls, (std::vector<QString>{u"edit-2"_s, u"widget"_s}));

  TFormPropertys::RegisterCompProc(&QLineEdit::staticMetaObject, nullptr, reader);  // removes the class
  TFormPropertys::RegisterCompProc(&QWidget::staticMetaObject, nullptr, nullptr);
  EXPECT_TRUE(TFormPropertys::CompProcRegs().empty());
}

TEST_F(FormsExTest, LoadedHookSeesTheControls) {
  int calls = 0;
  SetFormLoadedHook([&](TFormEx& form) {
    ++calls;
    EXPECT_NE(form.findChild<QLabel*>(), nullptr);
  });
  SampleForm form;
  SetFormLoadedHook(nullptr);
  EXPECT_EQ(calls, 1);
}

TEST_F(FormsExTest, ComponentsOfExactClassOnly) {
  SampleForm form;
  auto* first = new QLineEdit(&form);
  auto* second = new QLineEdit(&form);
  std::vector<QObject*> seen;
  TFormEx::EnumComponents(form, QLineEdit::staticMetaObject, [&](QObject& c) {
    seen.push_back(&c);
    return true;
  });
  // The newest child comes first; returning true above lets the enumeration go on to the next
  // match.
  EXPECT_EQ(seen, (std::vector<QObject*>{second, first}));
  EXPECT_EQ(TFormEx::FindSingleComponent(form, QWidget::staticMetaObject), nullptr);  // QLabel is no QWidget here
  EXPECT_EQ(TFormEx::FindSingleComponent(form, QLabel::staticMetaObject), form.label);
  EXPECT_EQ(TFormEx::EnsureSingleComponent<QLabel>(form), form.label);
}

TEST(CenterRectOn, KeepsTheRectOnTheTouchedMonitor) {
  const QList<MonitorArea> monitors = {
      {QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)},
      {QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 984)},
  };
  struct Case {
    const char* name;
    QRect reference;
    QSize size;
    QRect expected;
  };
  // The size is centred on the reference first, then shifted into the work area. For "across" the
  // centre is x = 1400 + 400 = 1800, so the left edge would be 1800 - 350 = 1450 and the right one
  // 2150; that passes 1920, so the left edge becomes 1920 - 700 = 1220. For "bottom edge" y = 960
  // - 200 = 760 would end at 1160, so it becomes 984 - 400 = 584.
  const Case cases[] = {
      {"inside", QRect(100, 100, 800, 600), QSize(400, 200), QRect(300, 300, 400, 200)},
      // Mostly on the left monitor, across the edge: shifted back inside the left work area.
      {"across", QRect(1400, 100, 800, 600), QSize(700, 200), QRect(1220, 300, 700, 200)},
      {"bottom edge", QRect(2000, 900, 400, 120), QSize(300, 400), QRect(2050, 584, 300, 400)},
      // Larger than the work area: it ends at the left and top edges.
      {"too large", QRect(0, 0, 1920, 1080), QSize(2500, 1500), QRect(0, 0, 2500, 1500)},
      // Off every monitor: centred on the nearest one's work area.
      {"nowhere", QRect(5000, 0, 100, 100), QSize(280, 184), QRect(2420, 400, 280, 184)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CenterRectOn(c.size, c.reference, monitors), c.expected);
  }
}

TEST_F(FormsExTest, FormStaysInsideTheAvailableScreen) {
  SampleForm owner;
  // Puts the owner's centre 450 pixels left of and above the centre of the work area. On a screen
  // narrower than 1200 pixels, plain centring would push the left edge of the 300 pixel wide form
  // off the screen.
  owner.setGeometry(QGuiApplication::primaryScreen()->availableGeometry().adjusted(-300, -300, -600, -600));
  SampleForm form;
  form.resize(300, 200);
  form.CenterTo(&owner);
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(work.contains(form.frameGeometry())) << form.frameGeometry().x() << "," << form.frameGeometry().y();
}

TEST_F(FormsExTest, OwnerModalFiresResultOnce) {
  SampleForm owner;
  owner.show();
  std::vector<int> results;
  {
    QPointer<SampleForm> form = new SampleForm(&owner);
    // Makes the form a window of its own despite its parent. Qt disables child widgets along with
    // their parent but not child windows, so the form stays usable while the owner is disabled.
    form->setWindowFlag(Qt::Window);
    form->OnOwnerModalRslt = [&](TFormEx&, int result) { results.push_back(result); };
    form->OwnerModalShow();
    EXPECT_FALSE(owner.isEnabled());
    EXPECT_TRUE(form->isEnabled());
    form->OwnerModalOk();
    // No event loop runs here, so the deferred deletion has to be delivered by hand before the
    // QPointer can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());  // frees itself on close
  }
  EXPECT_TRUE(owner.isEnabled());
  EXPECT_EQ(results, (std::vector<int>{1}));

  QPointer<SampleForm> closed = new SampleForm(&owner);
  closed->setWindowFlag(Qt::Window);
  closed->OnOwnerModalRslt = [&](TFormEx&, int result) { results.push_back(result); };
  closed->OwnerModalShow();
  closed->close();  // as by the caption button
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(closed.isNull());
  // Closing without OwnerModalOk() reports 0; the 1 is still there from the first form.
  EXPECT_EQ(results, (std::vector<int>{1, 0}));
  EXPECT_TRUE(owner.isEnabled());
}

TEST_F(FormsExTest, FreedDisabledFormIsSkipped) {
  auto* owner = new SampleForm();
  QList<QPointer<QWidget>> disabled;
  QPointer<QWidget> focused;
  TFormEx::DisableParentForms(owner, nullptr, focused, disabled);
  EXPECT_EQ(disabled.size(), 1);
  // The list holds QPointers, which turn null here; raw pointers would dangle in the next call.
  delete owner;
  TFormEx::EnableParentForms(disabled, focused);  // no crash on the freed form
  EXPECT_TRUE(disabled.isEmpty());
}
