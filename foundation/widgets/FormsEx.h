// The base class of every form of the program: the default form font, centring on the active form or
// a screen (always kept inside that screen's available area), owner-modal showing that disables the
// owner's forms until the form closes, an exchangeable per-form settings store that nothing fills,
// and a program-wide hook called once a form has built its controls. Main (GUI) thread only.
#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QMetaObject;
class TFormEx;

class TFormPropertys {
 public:
  enum TFPOption : uint8_t {
    fpoGlobal = 0,
    fpoSaveWnd = 1,
    fpoSaveDialog = 2,
    fpoKeepWndPosition = 3,
    fpoCenterToActBeforeCfg = 4,
    fpoCenterToActAfterCfg = 5,
    fpoCenterToActIfEmpty = 6,
  };
  using TFPOptions = uint8_t;  // bit set of TFPOption
  static constexpr TFPOptions Bit(TFPOption option) { return static_cast<TFPOptions>(1u << option); }

  using ReadProc = std::function<void(TFormPropertys& store, QObject& component, bool read_width, const QString& key)>;
  using WriteProc = std::function<void(TFormPropertys& store, QObject& component, const QString& key)>;
  struct TCompProcReg {
    const QMetaObject* CompClass;
    ReadProc Read;
    WriteProc Write;
  };
  // Makes the store of a form; registered by a property manager.
  using Factory = std::function<std::unique_ptr<TFormPropertys>(QWidget& owner)>;

  explicit TFormPropertys(QWidget& owner) : FOwner(&owner) {}
  TFormPropertys(const TFormPropertys&) = delete;
  TFormPropertys& operator=(const TFormPropertys&) = delete;
  virtual ~TFormPropertys();

  // The base store keeps nothing: reads give defaults, writes do nothing.
  virtual void SetValue(const QString& name, const QString& value);
  [[nodiscard]] virtual bool GetValueExists(const QString& name);
  [[nodiscard]] virtual QByteArray GetBinValue(const QString& name);
  virtual void SetBinValue(const QString& name, const QByteArray& bytes);
  virtual void ReadWndParams(QRect& params);
  virtual void ReadDialogParams(QRect& params);
  virtual void DelValue(const QString& name);
  // Run the registered procedure of the component's class: an exact entry, else the first entry of
  // an ancestor class in registration order.
  virtual void ReadComp(QObject* component, bool read_width, const QString& key);
  virtual void WriteComp(QObject* component, const QString& key);
  [[nodiscard]] virtual QString AsStringDef(const QString& name, const QString& default_value);
  [[nodiscard]] virtual bool IsWndPosAvailable();
  virtual void ReadWnd();
  virtual void WriteWnd();
  virtual void ReadDialog();
  virtual void WriteDialog();

  [[nodiscard]] QString GetValue(const QString& name) { return AsStringDef(name, QString()); }
  [[nodiscard]] bool AsBoolDef(const QString& name, bool default_value);
  [[nodiscard]] int32_t AsIntegerDef(const QString& name, int32_t default_value);
  [[nodiscard]] int64_t AsInt64Def(const QString& name, int64_t default_value);
  [[nodiscard]] bool GetAsBool(const QString& name) { return AsBoolDef(name, false); }
  [[nodiscard]] int32_t GetAsInteger(const QString& name) { return AsIntegerDef(name, 0); }
  [[nodiscard]] int64_t GetAsInt64(const QString& name) { return AsInt64Def(name, 0); }
  void SetAsBool(const QString& name, bool value) { SetAsInteger(name, value ? 1 : 0); }
  void SetAsInteger(const QString& name, int32_t value) { SetValue(name, QString::number(value)); }
  void SetAsInt64(const QString& name, int64_t value) { SetValue(name, QString::number(value)); }

  [[nodiscard]] TFPOptions Options() const { return FOptions; }
  void SetOptions(TFPOptions value);  // fpoSaveWnd removes fpoSaveDialog
  [[nodiscard]] bool HasOption(TFPOption option) const { return (FOptions & Bit(option)) != 0; }
  [[nodiscard]] const QString& FormNameReplace() const { return FFormNameReplace; }
  void SetFormNameReplace(const QString& value) { FFormNameReplace = value; }
  [[nodiscard]] QWidget* Owner() const { return FOwner; }
  [[nodiscard]] bool Readed() const { return FReaded; }

  // Applies a stored placement (fpoSaveWnd: window, else fpoSaveDialog: dialog); failures swallowed.
  void ReadCfg(QRect& params);
  // Writes the placement back, only when one was read; failures swallowed.
  void WriteCfg();

  static void RegisterPropertyManager(Factory factory);
  // Replaces the entries of the class; with an empty procedure the class is only removed.
  static void RegisterCompProc(const QMetaObject* comp_class, WriteProc write, ReadProc read);
  [[nodiscard]] static const std::vector<TCompProcReg>& CompProcRegs();
  // An instance of the registered manager, else a plain store.
  [[nodiscard]] static std::unique_ptr<TFormPropertys> CreateFor(QWidget& owner);

 private:
  [[nodiscard]] const TCompProcReg* FindReg(const QObject& component) const;

  QWidget* FOwner;  // the form; it owns the store
  TFPOptions FOptions = 0;
  QString FFormNameReplace;
  bool FReaded = false;
};

// Default form font, set up on first use: "Segoe UI" when installed, else "Arial", 8 points.
[[nodiscard]] QString DefaultFormFontName();
[[nodiscard]] int DefaultFormFontSize();

// Called with every form once it has built its controls (see TFormEx::Loaded). Set at start-up.
using FormLoadedHookFunc = std::function<void(TFormEx& form)>;
void SetFormLoadedHook(FormLoadedHookFunc hook);
// The program's form-loaded hook: controls in "Segoe UI" or "Segoe UI Semibold" get "Tahoma" (else
// "Arial"; the semibold one bold) when the font is not installed.
void SetupControlFonts(TFormEx& form);
void ReplaceControlFonts(QWidget& root);

// Centres a rectangle of `size` on `reference` and keeps it on the monitor the reference touches most
// (else the nearest; then the reference becomes that monitor's work area): shifted left, up, right,
// down into the work area in this order, so a rectangle larger than the area ends at its left and top.
struct MonitorArea {
  QRect geometry;
  QRect work_area;
};
[[nodiscard]] QRect CenterRectOn(const QSize& size, QRect reference, const QList<MonitorArea>& monitors);

// Runs a command of a window so that no exception crosses Qt's event loop: an escaping exception is
// shown in a message box titled with the window's title (or given to the presenter set by
// TFormEx::SetErrorPresenter) and the program goes on. Returns false when the command raised.
// Every slot of every form runs its work through this guard.
bool RunGuardedCommand(QWidget* form, const std::function<void()>& command);

class TFormEx : public QDialog {
 public:
  using TCreateParamsEvent = std::function<void(TFormEx& sender, QRect& params)>;
  using TModalRsltEvent = std::function<void(TFormEx& sender, int modal_result)>;
  using TEnumClassesFunc = std::function<bool(QObject& component)>;
  enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3 };

  explicit TFormEx(QWidget* parent = nullptr);
  ~TFormEx() override;

  // Centres the form on the active window (or on `reference`) within that screen's available area.
  void CenterToAct();
  void CenterTo(QWidget* reference);

  // Shows the form non-modally while the forms of the owner tree are disabled; the form frees itself
  // on close. OwnerModal ends it with a result (fires OnOwnerModalRslt once).
  void OwnerModalShow();
  void OwnerModal(int result);
  void OwnerModalOk() { OwnerModal(mrOk); }
  void OwnerModalCancel() { OwnerModal(mrCancel); }
  [[nodiscard]] bool IsOwnerModal() const { return FIsOwnerModal; }

  // Disables `parent`'s top-most owner and every window it owns (depth first), except `self`.
  static void DisableParentForms(QWidget* parent, QWidget* self, QPointer<QWidget>& focused,
                                 QList<QPointer<QWidget>>& disabled);
  static void EnableParentForms(QList<QPointer<QWidget>>& disabled, QPointer<QWidget>& focused);

  // The owner's direct children of exactly `comp_class` (descendants do not count), last first.
  static void EnumComponents(QObject& owner, const QMetaObject& comp_class, const TEnumClassesFunc& func);
  [[nodiscard]] static QObject* FindSingleComponent(QObject& owner, const QMetaObject& comp_class);
  template <typename T>
  static T* EnsureSingleComponent(QWidget& owner) {
    if (QObject* found = FindSingleComponent(owner, T::staticMetaObject)) return static_cast<T*>(found);
    return new T(&owner);
  }

  // The settings store, created on first use; the form owns it.
  [[nodiscard]] TFormPropertys& Props();
  [[nodiscard]] bool IsAppWindow() const { return FIsAppWindow; }
  void SetIsAppWindow(bool value);
  void SetCurrentPPI(int value) { FCurrentPPI = value; }
  [[nodiscard]] int CurrentPPI() const { return FCurrentPPI; }

  TCreateParamsEvent OnParamsBeforeCfg;
  TCreateParamsEvent OnParamsAfterCfg;
  TModalRsltEvent OnOwnerModalRslt;

  // Runs a command of the form through RunGuardedCommand.
  void RunGuarded(const std::function<void()>& command) { RunGuardedCommand(this, command); }
  // Replaces the message box of RunGuardedCommand (tests); empty restores it.
  using ErrorPresenter = std::function<void(QWidget* form, const QString& message)>;
  static void SetErrorPresenter(ErrorPresenter presenter);

 protected:
  // Call at the end of the constructor of a concrete form, after its controls exist.
  void Loaded();
  // The placement before the window first shows: centred on its screen, then the store's options
  // and events (AdjustCreateParams).
  virtual void AdjustCreateParams(QRect& params);
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FireOwnerModalResult(int result);

  std::unique_ptr<TFormPropertys> FProps;
  bool FIsAppWindow = false;
  QList<QPointer<QWidget>> FDisabledForms;  // guarded: a freed form drops out by itself
  QPointer<QWidget> FFocusedForm;
  bool FIsOwnerModal = false;
  bool FIsOwnerModalEventCalled = false;
  bool FPlaced = false;
  int FCurrentPPI = 96;
};
