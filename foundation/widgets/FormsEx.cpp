/*
 * Gives forms their font, their first position, an owner-modal mode and a guard for errors in
 * commands. On the first show a form works out a rectangle, lets the settings store and two
 * callbacks change it, and applies it; the store writes back when the form is destroyed, but only
 * after a read that succeeded. Owner-modal showing remembers which windows it disabled, so that a
 * result, a close or destruction can undo it. Registered procedures, hooks and the error presenter
 * are shared by all forms.
 */
#include "foundation/widgets/FormsEx.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QMessageBox>
#include <QMetaObject>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>
#include <climits>

#include "foundation/ErrorLog.h"
#include "foundation/Exceptions.h"
#include "foundation/FormatSettings.h"

namespace {

// A static inside a function is built at the first call, so registering during start-up works in
// whatever order other globals are initialised. The three accessors below follow the same pattern.
std::vector<TFormPropertys::TCompProcReg>& Regs() {
  static std::vector<TFormPropertys::TCompProcReg> regs;
  return regs;
}

TFormPropertys::Factory& ManagerFactory() {
  static TFormPropertys::Factory factory;
  return factory;
}

FormLoadedHookFunc& LoadedHook() {
  static FormLoadedHookFunc hook;
  return hook;
}

TFormEx::ErrorPresenter& Presenter() {
  static TFormEx::ErrorPresenter presenter;
  return presenter;
}

QList<MonitorArea> Monitors() {
  QList<MonitorArea> monitors;
  for (const QScreen* screen : QGuiApplication::screens()) {
    monitors.append({screen->geometry(), screen->availableGeometry()});
  }
  return monitors;
}

// Widened before the multiplication so that large rectangles cannot overflow int; rectangles that
// do not meet intersect in an invalid one and count 0.
int64_t Area(const QRect& r) { return r.isValid() ? int64_t(r.width()) * r.height() : 0; }

// Each axis contributes its gap, or 0 when the spans overlap. A monitor spanning x 0 to 1919 and a
// rectangle starting at x 2000 in the same rows give 81 * 81 = 6561.
int64_t DistanceSquared(const QRect& a, const QRect& b) {
  const int64_t dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
  const int64_t dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
  return dx * dx + dy * dy;
}

}  // namespace

// ---- TFormPropertys ----

TFormPropertys::~TFormPropertys() = default;
void TFormPropertys::SetValue(const QString&, const QString&) {}
bool TFormPropertys::GetValueExists(const QString&) { return false; }
QByteArray TFormPropertys::GetBinValue(const QString&) { return {}; }
void TFormPropertys::SetBinValue(const QString&, const QByteArray&) {}
void TFormPropertys::ReadWndParams(QRect&) {}
void TFormPropertys::ReadDialogParams(QRect&) {}
void TFormPropertys::DelValue(const QString&) {}
QString TFormPropertys::AsStringDef(const QString&, const QString& default_value) { return default_value; }
bool TFormPropertys::IsWndPosAvailable() { return false; }
void TFormPropertys::ReadWnd() {}
void TFormPropertys::WriteWnd() {}
void TFormPropertys::ReadDialog() {}
void TFormPropertys::WriteDialog() {}

// Reads the words in any case as well as the 1 or 0 that SetAsBool writes; a number other than 0
// is true, other text gives the default.
bool TFormPropertys::AsBoolDef(const QString& name, bool default_value) {
  const QString text = GetValue(name).trimmed();
  if (text.compare(u"true", Qt::CaseInsensitive) == 0) return true;
  if (text.compare(u"false", Qt::CaseInsensitive) == 0) return false;
  int64_t value = 0;
  return TryStrToInt64(text, value) ? value != 0 : default_value;
}

int32_t TFormPropertys::AsIntegerDef(const QString& name, int32_t default_value) {
  int32_t value = 0;
  return TryStrToInt(GetValue(name).trimmed(), value) ? value : default_value;
}

int64_t TFormPropertys::AsInt64Def(const QString& name, int64_t default_value) {
  int64_t value = 0;
  return TryStrToInt64(GetValue(name).trimmed(), value) ? value : default_value;
}

void TFormPropertys::SetOptions(TFPOptions value) {
  if ((value & Bit(fpoSaveWnd)) != 0) value &= static_cast<TFPOptions>(~Bit(fpoSaveDialog));
  FOptions = value;
}

const TFormPropertys::TCompProcReg* TFormPropertys::FindReg(const QObject& component) const {
  const QMetaObject* meta = component.metaObject();
  for (const TCompProcReg& reg : Regs()) {
    if (reg.CompClass == meta) return &reg;
  }
  // Registration order decides here, not closeness: with QWidget registered before
  // QAbstractButton, a QPushButton gets the QWidget entry. The separate first pass lets an exact
  // entry win over an earlier ancestor.
  for (const TCompProcReg& reg : Regs()) {
    if (meta->inherits(reg.CompClass)) return &reg;
  }
  return nullptr;
}

void TFormPropertys::ReadComp(QObject* component, bool read_width, const QString& key) {
  if (component == nullptr) return;
  if (const TCompProcReg* reg = FindReg(*component)) reg->Read(*this, *component, read_width, key);
}

void TFormPropertys::WriteComp(QObject* component, const QString& key) {
  if (component == nullptr) return;
  if (const TCompProcReg* reg = FindReg(*component)) reg->Write(*this, *component, key);
}

void TFormPropertys::ReadCfg(QRect& params) {
  try {
    if (HasOption(fpoSaveWnd)) {
      ReadWndParams(params);
    } else if (HasOption(fpoSaveDialog)) {
      ReadDialogParams(params);
    }
    // Not reached when the read throws, which keeps WriteCfg from replacing a stored placement
    // that could not be read.
    FReaded = true;
  } catch (...) {
    // A broken stored placement is ignored: the form opens where it would without one.
    LogDroppedException("TFormPropertys::ReadCfg");
  }
}

void TFormPropertys::WriteCfg() {
  if (!FReaded) return;
  try {
    if (HasOption(fpoSaveWnd)) {
      WriteWnd();
    } else if (HasOption(fpoSaveDialog)) {
      WriteDialog();
    }
  } catch (...) {
    // Failing to keep a placement never stops a form from closing.
    LogDroppedException("TFormPropertys::WriteCfg");
  }
}

void TFormPropertys::RegisterPropertyManager(Factory factory) { ManagerFactory() = std::move(factory); }

void TFormPropertys::RegisterCompProc(const QMetaObject* comp_class, WriteProc write, ReadProc read) {
  auto& regs = Regs();
  // Removing first keeps one entry per class; a class registered again moves to the end, which
  // matters when FindReg picks among ancestors.
  regs.erase(std::remove_if(regs.begin(), regs.end(), [&](const TCompProcReg& r) { return r.CompClass == comp_class; }),
             regs.end());
  if (comp_class != nullptr && write && read) regs.push_back({comp_class, std::move(read), std::move(write)});
}

const std::vector<TFormPropertys::TCompProcReg>& TFormPropertys::CompProcRegs() { return Regs(); }

std::unique_ptr<TFormPropertys> TFormPropertys::CreateFor(QWidget& owner) {
  if (ManagerFactory()) {
    if (std::unique_ptr<TFormPropertys> store = ManagerFactory()(owner)) return store;
  }
  return std::make_unique<TFormPropertys>(owner);
}

// ---- Fonts and hook ----

QString DefaultFormFontName() {
  // Looked up once and kept. The font database needs a QGuiApplication, so the first call has to
  // come after that exists.
  static const QString name =
      QFontDatabase::hasFamily(QStringLiteral("Segoe UI")) ? QStringLiteral("Segoe UI") : QStringLiteral("Arial");
  return name;
}

int DefaultFormFontSize() { return 8; }

void SetFormLoadedHook(FormLoadedHookFunc hook) { LoadedHook() = std::move(hook); }

void ReplaceControlFonts(QWidget& root) {
  const QString fallback =
      QFontDatabase::hasFamily(QStringLiteral("Tahoma")) ? QStringLiteral("Tahoma") : QStringLiteral("Arial");
  QList<QWidget*> widgets = root.findChildren<QWidget*>();
  // findChildren leaves out the root itself. With the root first, children that inherit its font
  // already carry the fallback when their turn comes and are skipped.
  widgets.prepend(&root);
  for (QWidget* widget : widgets) {
    QFont font = widget->font();
    const QString family = font.family();
    const bool semibold = family == u"Segoe UI Semibold";
    if ((family != u"Segoe UI" && !semibold) || QFontDatabase::hasFamily(family)) continue;
    font.setFamily(fallback);
    if (semibold) font.setBold(true);
    widget->setFont(font);
  }
}

void SetupControlFonts(TFormEx& form) { ReplaceControlFonts(form); }

// ---- Centring ----

QRect CenterRectOn(const QSize& size, QRect reference, const QList<MonitorArea>& monitors) {
  const MonitorArea* monitor = nullptr;
  int64_t best = 0;
  for (const MonitorArea& m : monitors) {
    const int64_t area = Area(m.geometry.intersected(reference));
    if (area > best) {
      best = area;
      monitor = &m;
    }
  }
  if (monitor == nullptr && !monitors.isEmpty()) {
    int64_t nearest = INT64_MAX;
    for (const MonitorArea& m : monitors) {
      const int64_t d = DistanceSquared(m.geometry, reference);
      if (d < nearest) {
        nearest = d;
        monitor = &m;
      }
    }
    reference = monitor->work_area;
  }
  QRect r(reference.left() + (reference.width() - size.width()) / 2,
          reference.top() + (reference.height() - size.height()) / 2, size.width(), size.height());
  if (monitor != nullptr) {
    const QRect& work = monitor->work_area;
    // Take a width of 2000 on a work area from 0 to 1919: centring gives left -40, aligning the
    // right edge gives -80, and the left check ends at 0.
    if (r.right() > work.right()) r.moveRight(work.right());
    if (r.bottom() > work.bottom()) r.moveBottom(work.bottom());
    if (r.left() < work.left()) r.moveLeft(work.left());
    if (r.top() < work.top()) r.moveTop(work.top());
  }
  return r;
}

// ---- TFormEx ----

TFormEx::TFormEx(QWidget* parent) : QDialog(parent) {
  // Set before a derived constructor creates its controls, so that they inherit the font.
  QFont font = this->font();
  if (!DefaultFormFontName().isEmpty()) font.setFamily(DefaultFormFontName());
  if (DefaultFormFontSize() > 0) font.setPointSize(DefaultFormFontSize());
  setFont(font);
}

TFormEx::~TFormEx() {
  // Covers a form destroyed without a close; after a close the list is empty and nothing happens.
  EnableParentForms(FDisabledForms, FFocusedForm);
  // The store points back to this form, so it writes while the widget still exists.
  if (FProps) FProps->WriteCfg();
}

void TFormEx::Loaded() {
  if (LoadedHook()) LoadedHook()(*this);
}

TFormPropertys& TFormEx::Props() {
  if (!FProps) FProps = TFormPropertys::CreateFor(*this);
  return *FProps;
}

void TFormEx::SetIsAppWindow(bool value) {
  if (value == FIsAppWindow) return;
  FIsAppWindow = value;
  // A top-level window of its own; its Qt parent (the owner that frees it) stays.
  if (value) setWindowFlag(Qt::Window, true);
}

void TFormEx::CenterToAct() { CenterTo(nullptr); }

void TFormEx::CenterTo(QWidget* reference) {
  QWidget* ref = reference != nullptr ? reference : QApplication::activeWindow();
  QRect area;
  if (ref != nullptr && ref != this) {
    area = ref->frameGeometry();
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  }
  const QSize frame = frameGeometry().size().expandedTo(size());
  const QRect placed = CenterRectOn(frame, area, Monitors());
  move(placed.topLeft());
}

// Later steps override earlier ones: screen centring, active window, first callback, stored
// placement, active window again, second callback. A callback that throws is logged and the
// rectangle goes on as it then stands, so the form still opens.
void TFormEx::AdjustCreateParams(QRect& params) {
  // Designed position: centred on the screen nearest to where the window would open.
  params = CenterRectOn(params.size(), params, Monitors());
  const auto center_on_active = [&] {
    QWidget* active = QApplication::activeWindow();
    QRect area = active != nullptr && active != this ? active->frameGeometry() : QRect();
    if (!area.isValid() && QGuiApplication::primaryScreen() != nullptr) {
      area = QGuiApplication::primaryScreen()->availableGeometry();
    }
    params = CenterRectOn(params.size(), area, Monitors());
  };
  if (Props().HasOption(TFormPropertys::fpoCenterToActBeforeCfg)) center_on_active();
  if (OnParamsBeforeCfg) {
    try {
      OnParamsBeforeCfg(*this, params);
    } catch (...) {
      LogDroppedException("TFormEx::AdjustCreateParams: OnParamsBeforeCfg");
    }
  }
  Props().ReadCfg(params);
  // Keeps the stored size and replaces just the position.
  if (Props().HasOption(TFormPropertys::fpoCenterToActAfterCfg)) center_on_active();
  if (OnParamsAfterCfg) {
    try {
      OnParamsAfterCfg(*this, params);
    } catch (...) {
      LogDroppedException("TFormEx::AdjustCreateParams: OnParamsAfterCfg");
    }
  }
}

void TFormEx::showEvent(QShowEvent* event) {
  // Spontaneous events come from the window system, such as a restore after minimising. FPlaced is
  // set before the callbacks run, so a callback cannot start a second placement, and a form shown
  // again stays where the user left it.
  if (!FPlaced && !event->spontaneous()) {
    FPlaced = true;
    QRect params(pos(), size());
    AdjustCreateParams(params);
    setGeometry(params);
  }
  QDialog::showEvent(event);
}

void TFormEx::DisableParentForms(QWidget* parent, QWidget* self, QPointer<QWidget>& focused,
                                 QList<QPointer<QWidget>>& disabled) {
  disabled.clear();
  focused = nullptr;
  if (parent == nullptr) return;
  QWidget* top = parent->window();
  while (top->parentWidget() != nullptr) top = top->parentWidget()->window();
  std::function<void(QWidget*)> visit = [&](QWidget* form) {
    // A window that is already disabled is not listed, so what an outer owner-modal form disabled
    // stays disabled when the inner one ends.
    const bool take = form->isEnabled() && form != self;
    if (take) {
      disabled.append(form);
      if (form == QApplication::activeWindow()) focused = form;
    }
    // Owned windows come first: disabling this one would disable them too, and they would then be
    // missing from the list.
    for (QWidget* child : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child->isWindow()) visit(child);
    }
    if (take) form->setEnabled(false);
  };
  visit(top);
  // Disabling a window also disables the windows it owns; the form itself stays usable.
  if (self != nullptr) self->setEnabled(true);
}

// Can run repeatedly: the list and the focus pointer are emptied, so the later calls from
// closeEvent and the destructor find nothing left to do. Windows freed meanwhile read as null.
void TFormEx::EnableParentForms(QList<QPointer<QWidget>>& disabled, QPointer<QWidget>& focused) {
  for (const QPointer<QWidget>& form : disabled) {
    if (form) form->setEnabled(true);
  }
  disabled.clear();
  if (focused) {
    focused->raise();
    focused->activateWindow();
  }
  focused = nullptr;
}

void TFormEx::EnumComponents(QObject& owner, const QMetaObject& comp_class, const TEnumClassesFunc& func) {
  // Walking a copy allows the callback to free the component it receives.
  const QObjectList children = owner.children();
  for (qsizetype i = children.size() - 1; i >= 0; --i) {
    QObject* child = children[i];
    if (child->metaObject() == &comp_class && !func(*child)) return;
  }
}

QObject* TFormEx::FindSingleComponent(QObject& owner, const QMetaObject& comp_class) {
  for (QObject* child : owner.children()) {
    if (child->metaObject() == &comp_class) return child;
  }
  return nullptr;
}

void TFormEx::OwnerModalShow() {
  DisableParentForms(parentWidget(), this, FFocusedForm, FDisabledForms);
  FIsOwnerModal = true;
  FIsOwnerModalEventCalled = false;
  setModal(false);
  show();
}

void TFormEx::FireOwnerModalResult(int result) {
  // Set before the callback, so a handler that closes the form does not get a second result from
  // closeEvent.
  FIsOwnerModalEventCalled = true;
  if (OnOwnerModalRslt) OnOwnerModalRslt(*this, result);
}

void TFormEx::OwnerModal(int result) {
  setResult(result);
  FireOwnerModalResult(result);
  // The owners are usable again before this form closes, so activation can return to them.
  EnableParentForms(FDisabledForms, FFocusedForm);
  if (FIsOwnerModal) close();
}

void TFormEx::closeEvent(QCloseEvent* event) {
  if (FIsOwnerModal) {
    // The form must come from new: Qt deletes it once the close is accepted, and callers may not
    // use their pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    EnableParentForms(FDisabledForms, FFocusedForm);
    // Closed without OwnerModal, for example through the window frame: the handler still hears of
    // it, with mrNone.
    if (!FIsOwnerModalEventCalled) FireOwnerModalResult(mrNone);
  }
  QDialog::closeEvent(event);
}

namespace {

void PresentError(QWidget* form, const QString& message) {
  if (Presenter()) {
    Presenter()(form, message);
  } else {
    QMessageBox::critical(form, form ? form->windowTitle() : QString(), message);
  }
}

}  // namespace

bool RunGuardedCommand(QWidget* form, const std::function<void()>& command) {
  try {
    command();
    return true;
  } catch (const Exception& e) {
    // The message is shown before the function returns false, so callers need not report the
    // failure again.
    PresentError(form, e.Message());
  } catch (const std::exception& e) {
    // Not one of ours (a failed allocation, a library's error): still shown, never past the loop.
    PresentError(form, QString::fromLocal8Bit(e.what()));
  }
  return false;
}

void TFormEx::SetErrorPresenter(ErrorPresenter presenter) { Presenter() = std::move(presenter); }
