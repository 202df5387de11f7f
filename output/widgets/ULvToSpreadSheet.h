// The spreadsheet export dialog: the spreadsheet program, the columns with their order, tick marks
// and header texts, and the export of every BQ of the project with progress, status and abort. The
// programs offered are those whose files the desktop can open, or all when it can open none; then a
// note says that the file is saved but not opened. The
// column list and the chosen program are kept in the settings (output/widgets/FormSettings.h). The
// export runs on the GUI thread: the progress report lets the window process its events, so the abort
// button answers while the rest of the window is disabled. GUI thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "foundation/Utils.ZVBtypes.h"
#include "foundation/widgets/FormsEx.h"
#include "output/ULvToSpreadSheet.Fields.h"
#include "output/USS_Device.h"

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMessageBox;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;
class QWidget;
class TBQItem;
class THeadedProjObj;
class TProject;
class TProjectDevice;

class TwnLVtoSpreadSheet final : public TFormEx {
  Q_OBJECT

 public:
  explicit TwnLVtoSpreadSheet(QWidget* parent = nullptr);
  // Stores the chosen program, then releases the project (which stores a changed column list).
  ~TwnLVtoSpreadSheet() override;

  // Runs the dialog modally for the project; the bidder's ID goes into `header`, which the export
  // copies. Neither is owned.
  static void ShowDlg(TProject* proj, THeadedProjObj* header, TInt64 bidder_id, QWidget* parent = nullptr);

  [[nodiscard]] TProject* Proj() const { return FProj; }
  // Stores the list of the project before (when changed) and loads the list for the new one.
  void SetProj(TProject* proj);
  [[nodiscard]] THeadedProjObj* ProjHeader() const { return FProjHeader; }
  void SetProjHeader(THeadedProjObj* header) { FProjHeader = header; }

  // The list as shown: each row's field with its caption and tick mark.
  [[nodiscard]] TFieldItems CurrentItems() const;
  // "Zurücksetzen": the default list.
  void ResetFields();
  // Moves the selected row up (-1) or down (+1).
  void MoveSelected(int delta);
  // "&Weiter": exports every BQ of the project. Failures other than an abort are shown; the dialog
  // stays open and returns to idle.
  void Export();
  [[nodiscard]] bool InProgress() const { return FInProgress; }
  // The message about the files of the last export (file names, folder, whether the desktop opened
  // them; a button opens the folder): shown without blocking, nullptr before an export wrote a file
  // or once closed. The same text, shortened, goes to the status bar of the main window.
  [[nodiscard]] QMessageBox* ExportMessage() const;

  // ---- Controls, named as the language file knows them ----
  QListWidget* lvFields;
  QToolButton* sbtUp;
  QToolButton* sbtDown;
  QComboBox* cbDrivers;
  // Shown when the desktop has no program for the chosen program's files: the export writes them only.
  QLabel* lbNoProgram;
  QPushButton* btOk;
  QPushButton* btAbbrechen;
  QWidget* paStatus;
  QLabel* lbStatus;
  QProgressBar* Progress;

  // Called with the device before each BQ is written (tests watch the export through it).
  std::function<void(TProjectDevice&, TBQItem&)> OnBeforeBQ;

 protected:
  void reject() override;  // during an export only asks for the abort

 private:
  void ShowFields(const TFieldItems& items);
  void StoreFields();
  void UpdateButtons();
  void UpdateProgramNote();
  void CancelClick();
  void OnProgress(int current, int max);
  // Tells the user where the files went, in the status bar and in a message with a button that
  // opens the folder.
  void ReportExported(const std::vector<TCustomSS_Device::TExportedFile>& files);
  void OpenFolder(const QString& folder);
  [[nodiscard]] static QStringList FormComponent() { return {QStringLiteral("wnLVtoSpreadSheet")}; }
  [[nodiscard]] static QStringList ListComponent() {
    return {QStringLiteral("wnLVtoSpreadSheet"), QStringLiteral("lvFields")};
  }

  TProject* FProj = nullptr;              // not owned
  THeadedProjObj* FProjHeader = nullptr;  // not owned
  bool FAbort = false;
  bool FInProgress = false;
  bool FFieldsModified = false;
  TFieldItems FItems;       // the fields as loaded; rows refer to them by index
  TFieldItems FLastLoaded;  // the list as loaded, for change detection
  TFieldItems FDefaults;
  bool FFilling = false;  // rows are being filled: changes are not the user's
  bool FEditing = false;  // a caption is being edited
  QMenu* FPopup;
  QPointer<QMessageBox> FExportMessage;
};
