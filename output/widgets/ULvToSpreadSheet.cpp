/*
 * Shows a project's spreadsheet fields as a checkable, reorderable list and exports the project's
 * BQs with the chosen driver. SetProj loads the fields from the settings, ShowFields turns them
 * into rows, and CurrentItems reads the rows back for storing and for exporting. FItems stays in
 * loaded order while the rows move, so each row carries its index into it. An export handles
 * events from its progress callback; FInProgress locks the controls meanwhile, and FAbort carries
 * the wish to stop to the next progress call. Changed rows are stored when the project is replaced
 * or the dialog is destroyed.
 */
#include "output/widgets/ULvToSpreadSheet.h"

#include <memory>

#include <QAbstractItemDelegate>
#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/ErrorLog.h"
#include "foundation/Exceptions.h"
#include "foundation/Utils.FileTools.h"
#include "foundation/Utils.HierPars.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Head.h"
#include "gaeb/Utils.HierPars.GAEB2000.h"
#include "model/Lang.ZVBDBcon.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.h"
#include "output/RUZU.Doc.SpreadSheet.h"
#include "output/USS_Device.h"
#include "output/widgets/FormSettings.h"

namespace {

// Item data of a row: its index into FItems, unchanged when the row is moved or renamed.
constexpr int kFieldIndexRole = Qt::UserRole + 1;

}  // namespace

TwnLVtoSpreadSheet::TwnLVtoSpreadSheet(QWidget* parent) : TFormEx(parent) {
  setObjectName(QStringLiteral("wnLVtoSpreadSheet"));
  setWindowTitle(QStringLiteral("LV an Tabellenkalkulation übergeben"));

  lvFields = new QListWidget(this);
  lvFields->setObjectName(QStringLiteral("lvFields"));
  lvFields->setDragDropMode(QAbstractItemView::InternalMove);
  lvFields->setDefaultDropAction(Qt::MoveAction);
  lvFields->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::SelectedClicked);
  lvFields->setContextMenuPolicy(Qt::CustomContextMenu);
  // The list is disabled while an export runs, yet its rows keep their colours, so greyed fields stay
  // told apart from the others.
  QPalette list_palette = lvFields->palette();
  list_palette.setColor(QPalette::Disabled, QPalette::Text, list_palette.color(QPalette::Active, QPalette::Text));
  lvFields->setPalette(list_palette);
  FPopup = new QMenu(this);
  FPopup->addAction(QStringLiteral("Zurücksetzen"), this, [this] { RunGuarded([this] { ResetFields(); }); });

  sbtUp = new QToolButton(this);
  sbtUp->setObjectName(QStringLiteral("sbtUp"));
  sbtUp->setArrowType(Qt::UpArrow);
  sbtUp->setToolTip(QStringLiteral("Feld nach oben verschieben"));
  sbtDown = new QToolButton(this);
  sbtDown->setObjectName(QStringLiteral("sbtDown"));
  sbtDown->setArrowType(Qt::DownArrow);
  sbtDown->setToolTip(QStringLiteral("Feld nach unten verschieben"));

  cbDrivers = new QComboBox(this);
  cbDrivers->setObjectName(QStringLiteral("cbDrivers"));
  lbNoProgram = new QLabel(QStringLiteral("Auf diesem Rechner ist kein Programm für diese Tabellen eingerichtet: "
                                          "die Datei wird gespeichert, aber nicht geöffnet."),
                           this);
  lbNoProgram->setObjectName(QStringLiteral("lbNoProgram"));
  lbNoProgram->setWordWrap(true);
  lbNoProgram->hide();
  btOk = new QPushButton(QStringLiteral("&Weiter"), this);
  btOk->setObjectName(QStringLiteral("btOk"));
  btOk->setDefault(true);
  btAbbrechen = new QPushButton(LangZVBDBcon::sCAP_BT_Close(), this);
  btAbbrechen->setObjectName(QStringLiteral("btAbbrechen"));

  paStatus = new QWidget(this);
  paStatus->setObjectName(QStringLiteral("paStatus"));
  lbStatus = new QLabel(paStatus);
  lbStatus->setObjectName(QStringLiteral("lbStatus"));
  lbStatus->setTextFormat(Qt::PlainText);
  Progress = new QProgressBar(paStatus);
  Progress->setObjectName(QStringLiteral("Progress"));
  auto* status_layout = new QVBoxLayout(paStatus);
  status_layout->setContentsMargins(0, 0, 0, 0);
  status_layout->addWidget(lbStatus);
  status_layout->addWidget(Progress);

  auto* moves = new QVBoxLayout();
  moves->addWidget(sbtUp);
  moves->addWidget(sbtDown);
  moves->addStretch();
  auto* list_row = new QHBoxLayout();
  list_row->addWidget(lvFields, 1);
  list_row->addLayout(moves);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(cbDrivers, 1);
  buttons->addWidget(btOk);
  buttons->addWidget(btAbbrechen);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(list_row, 1);
  layout->addLayout(buttons);
  layout->addWidget(lbNoProgram);
  layout->addWidget(paStatus);
  paStatus->hide();
  resize(420, 460);

  cbDrivers->addItems(TCustomSS_Device::GetDriverNames().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
  cbDrivers->model()->sort(0);
  const QString stored =
      output::widgets::CurrentFormSettings().Read(FormComponent(), QStringLiteral("Driver"), QString());
  const int index = cbDrivers->findText(stored);
  // An unknown stored name falls back to the first driver; without any driver the index is -1,
  // which keeps btOk disabled.
  cbDrivers->setCurrentIndex(index >= 0 ? index : (cbDrivers->count() > 0 ? 0 : -1));

  connect(sbtUp, &QToolButton::clicked, this, [this] { RunGuarded([this] { MoveSelected(-1); }); });
  connect(sbtDown, &QToolButton::clicked, this, [this] { RunGuarded([this] { MoveSelected(1); }); });
  connect(btOk, &QPushButton::clicked, this, [this] { RunGuarded([this] { Export(); }); });
  connect(btAbbrechen, &QPushButton::clicked, this, [this] { CancelClick(); });
  // Connected only after the box is filled, so neither slot runs during set-up; the two update
  // calls at the end bring the controls into line.
  connect(cbDrivers, &QComboBox::currentIndexChanged, this, [this] { UpdateButtons(); });
  connect(cbDrivers, &QComboBox::currentIndexChanged, this, [this] { UpdateProgramNote(); });
  connect(lvFields, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
  // Filling the list raises this signal too; FFilling keeps that from counting as a change by the
  // user.
  connect(lvFields, &QListWidget::itemChanged, this, [this](QListWidgetItem*) {
    if (!FFilling) FFieldsModified = true;
  });
  // A drag arrives here as a row move. MoveSelected takes the row out and puts it back, which
  // raises no such signal, so it does the same two steps itself.
  connect(lvFields->model(), &QAbstractItemModel::rowsMoved, this, [this] {
    FFieldsModified = true;
    UpdateButtons();
  });
  connect(lvFields, &QListWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    if (!FEditing) FPopup->popup(lvFields->viewport()->mapToGlobal(pos));
  });
  // While a caption is edited, Enter ends the edit instead of starting the export.
  connect(lvFields->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
    FEditing = false;
    btOk->setDefault(true);
  });
  connect(lvFields, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    // Rows that cannot be edited open no editor, so no closeEditor would follow to set the default
    // button back.
    if (!(item->flags() & Qt::ItemIsEditable)) return;
    FEditing = true;
    btOk->setDefault(false);
  });
  UpdateButtons();
  UpdateProgramNote();
  Loaded();
}

TwnLVtoSpreadSheet::~TwnLVtoSpreadSheet() {
  try {
    output::widgets::CurrentFormSettings().Write(FormComponent(), QStringLiteral("Driver"), cbDrivers->currentText());
    // Stores changed fields through StoreFields; the rows can still be read because Qt deletes the
    // child widgets only after this body.
    SetProj(nullptr);
  } catch (const Exception&) {  // a destructor cannot report
    LogDroppedException("TwnLVtoSpreadSheet::~TwnLVtoSpreadSheet");
  }
}

void TwnLVtoSpreadSheet::ShowDlg(TProject* proj, THeadedProjObj* header, TInt64 bidder_id, QWidget* parent) {
  TwnLVtoSpreadSheet dialog(parent != nullptr ? parent : QApplication::activeWindow());
  dialog.SetProj(proj);
  dialog.SetProjHeader(header);
  if (header != nullptr) header->SetBidderID(bidder_id);
  dialog.paStatus->hide();
  dialog.CenterToAct();
  dialog.exec();
}

void TwnLVtoSpreadSheet::SetProj(TProject* proj) {
  if (proj == FProj) return;
  // The old project's rows have to be stored before FDefaults and the list are replaced, because
  // StoreFields works on both.
  if (FProj != nullptr) StoreFields();
  FProj = proj;
  if (FProj == nullptr) return;
  FDefaults = DefaultFieldItems(FirstBQUPNames(FProj));
  const TCustomEntry* list = output::widgets::CurrentFormSettings().Folder(ListComponent(), false);
  const TCustomEntry* items = list != nullptr ? list->FindPath(QStringList{FieldItemsFolderName()}) : nullptr;
  // A value standing where the folder is expected counts as no stored fields.
  ShowFields(LoadFieldItems(FDefaults, items != nullptr && items->IsFolder() ? items : nullptr));
  FFieldsModified = false;
}

void TwnLVtoSpreadSheet::ShowFields(const TFieldItems& items) {
  FItems = items;
  FLastLoaded = items;
  FFilling = true;
  lvFields->clear();
  // Greyed in the platform's colour of disabled text: the button face itself would vanish on the list's
  // white background.
  const QColor greyed = palette().color(QPalette::Disabled, QPalette::WindowText);
  for (size_t i = 0; i < items.size(); ++i) {
    const TFieldItem& f = items[i];
    auto* row = new QListWidgetItem(f.Caption, lvFields);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled;
    if (!IsUPPartField(f.Kind)) flags |= Qt::ItemIsEditable;
    row->setFlags(flags);
    row->setCheckState(f.Checked ? Qt::Checked : Qt::Unchecked);
    row->setData(kFieldIndexRole, static_cast<int>(i));
    if (!f.Enabled) row->setForeground(greyed);
  }
  FFilling = false;
  if (lvFields->count() > 0) {
    lvFields->setCurrentRow(0);
    lvFields->setFocus();
  }
  UpdateButtons();
}

// Follows the order of the rows, not of FItems: with A, B, C loaded and C moved to the top, the
// rows carry 2, 0, 1 and the result is C, A, B. Caption and tick come from the row, the remaining
// values from the loaded item.
TFieldItems TwnLVtoSpreadSheet::CurrentItems() const {
  TFieldItems out;
  for (int r = 0; r < lvFields->count(); ++r) {
    const QListWidgetItem* row = lvFields->item(r);
    TFieldItem f = FItems.at(static_cast<size_t>(row->data(kFieldIndexRole).toInt()));
    f.Caption = row->text();
    f.Checked = row->checkState() == Qt::Checked;
    out.push_back(f);
  }
  return out;
}

void TwnLVtoSpreadSheet::StoreFields() {
  const TFieldItems current = CurrentItems();
  // Skipped only when the flag is clear and the rows still equal what was last shown or stored, so
  // an untouched list leaves the settings alone.
  if (!FFieldsModified && current == FLastLoaded) return;
  output::widgets::FormSettings& settings = output::widgets::CurrentFormSettings();
  TCustomEntry* folder = settings.Folder(ListComponent(), true);
  if (folder == nullptr) return;
  StoreFieldItems(current, FDefaults, *folder);
  settings.Changed();
  FFieldsModified = false;
  FLastLoaded = current;
}

void TwnLVtoSpreadSheet::ResetFields() {
  ShowFields(FDefaults);
  // ShowFields makes the defaults the reference for comparison, so StoreFields would see no
  // difference and keep the old stored fields; the flag forces the write.
  FFieldsModified = true;
}

void TwnLVtoSpreadSheet::MoveSelected(int delta) {
  const int from = lvFields->currentRow();
  const int to = from + delta;
  if (from < 0 || to < 0 || to >= lvFields->count()) return;
  FFilling = true;
  // takeItem hands the row over and insertItem gives it back to the list. `to` counts after the
  // removal: in A, B, C moving A down takes it out, and inserting at 1 gives B, A, C.
  QListWidgetItem* row = lvFields->takeItem(from);
  lvFields->insertItem(to, row);
  FFilling = false;
  lvFields->setCurrentRow(to);
  lvFields->scrollToItem(row);
  lvFields->setFocus();
  FFieldsModified = true;
  UpdateButtons();
}

// Derives the state of the controls afresh from FInProgress, the driver and the current row, so it
// has to be called after a change to one of them. In a list of five, row 0 allows only down and
// row 4 only up; row -1 allows neither.
void TwnLVtoSpreadSheet::UpdateButtons() {
  const int row = lvFields->currentRow();
  btOk->setEnabled(!FInProgress && cbDrivers->currentIndex() >= 0);
  btAbbrechen->setText(FInProgress ? LangZVBDBcon::sCAP_BT_Abort() : LangZVBDBcon::sCAP_BT_Close());
  cbDrivers->setEnabled(!FInProgress);
  lvFields->setEnabled(!FInProgress);
  sbtUp->setEnabled(!FInProgress && row > 0);
  sbtDown->setEnabled(!FInProgress && row >= 0 && row < lvFields->count() - 1);
}

void TwnLVtoSpreadSheet::UpdateProgramNote() {
  const TSpreadSheetDriverClass* cls = TSpreadSheet::GetDriver(cbDrivers->currentText());
  lbNoProgram->setVisible(cls != nullptr && cls->IsInstalled() <= 0);
}

void TwnLVtoSpreadSheet::CancelClick() {
  // A running export is not closed from here: the flag makes the next OnProgress raise EAbort, and
  // the dialog stays open.
  if (FInProgress)
    FAbort = true;
  else
    done(mrCancel);
}

// Escape and the window's close button end here too. Closing during an export would let exec()
// return and ShowDlg destroy the dialog under the running Export, so the request becomes an abort.
void TwnLVtoSpreadSheet::reject() {
  if (FInProgress) {
    FAbort = true;
    return;
  }
  TFormEx::reject();
}

void TwnLVtoSpreadSheet::OnProgress(int current, int max) {
  if (max != Progress->maximum()) {
    Progress->reset();
    Progress->setMaximum(max);
  }
  Progress->setValue(current);
  // Lets a click on the abort button through; FAbort is tested afterwards so that such a click
  // acts at once.
  QApplication::processEvents();
  if (FAbort) throw EAbort();
}

void TwnLVtoSpreadSheet::Export() {
  // Events are processed while the export is under way, so a second call could arrive inside the
  // first; FInProgress turns it away.
  if (FInProgress || FProj == nullptr) return;
  FAbort = false;
  FInProgress = true;
  QApplication::setOverrideCursor(Qt::BusyCursor);
  UpdateButtons();
  // Taken once and used for growing and shrinking alike: with 40, a height of 460 goes to 500 and
  // back to 460.
  const int grown = paStatus->sizeHint().height();
  Progress->reset();
  Progress->setValue(0);
  lbStatus->clear();
  paStatus->show();
  resize(width(), height() + grown);
  QApplication::processEvents();

  QString failure;
  QString cut_texts;
  // Declared outside the try block because FinishExport and the file list are needed after a
  // failure as well.
  auto device = std::make_unique<TSS_Device>(FProj);
  try {
    if (FProjHeader != nullptr) device->Assign(FProjHeader);
    device->OnProgress = [this](TProjectDevice&, TProgAction, int current, int max) { OnProgress(current, max); };
    device->OnMessage = [this](TProjectDevice&, const QString& message) {
      lbStatus->setText(message);
      lbStatus->repaint();
    };
    device->SetDriverName(cbDrivers->currentText());
    // Fields are added in row order, so the device gets them as the user arranged them. A ticked
    // field that is greyed is left out.
    for (const TFieldItem& f : CurrentItems())
      if (f.Checked && f.Enabled) device->AddField(f.Kind, f.Caption);
    device->SetDevCalcKind(TProjectDevice::dckBidder);
    TBQItemList* bqs = FProj->Content() ? FProj->Content()->BQs() : nullptr;
    for (int i = 0; bqs != nullptr && i < bqs->Count(); ++i) {
      TBQItem* bq = bqs->Items(i);
      if (OnBeforeBQ) OnBeforeBQ(*device, *bq);
      // The count before the BQ tells whether this BQ wrote a file: if it goes from 1 to 2 and the
      // last file was not opened, the export continues with the next BQ; otherwise the exception
      // ends the loop.
      const size_t files = device->ExportedFiles().size();
      try {
        device->WriteBQ(*bq);
      } catch (const Exception&) {
        // A workbook written that the desktop did not open is told with the files below.
        if (device->ExportedFiles().size() > files && !device->ExportedFiles().back().opened) continue;
        throw;
      }
    }
  } catch (const EAbort&) {  // silent: the part written is shown below
  } catch (const Exception& e) {
    failure = e.Message();
  }
  // The workbook begun is written and shown also after an abort or a failure.
  const size_t files = device->ExportedFiles().size();
  try {
    device->FinishExport();
  } catch (const Exception& e) {
    const bool not_opened = device->ExportedFiles().size() > files && !device->ExportedFiles().back().opened;
    // The first failure wins, and one that comes with a new file left unopened is not raised, as
    // ReportExported tells of that file.
    if (failure.isEmpty() && !not_opened) failure = e.Message();
  }
  if (device->Errors().ErrorCount() > 0) cut_texts = device->Errors().Errors();
  // Copied, since the device is released before the report is made.
  const std::vector<TCustomSS_Device::TExportedFile> exported = device->ExportedFiles();
  device.reset();

  // The dialog returns to its idle state and the files are reported before the throws below leave
  // the method.
  FInProgress = false;
  UpdateButtons();
  QApplication::restoreOverrideCursor();
  paStatus->hide();
  resize(width(), height() - grown);
  if (!exported.empty()) ReportExported(exported);
  if (!failure.isEmpty()) throw Exception(failure);  // shown by the command guard
  if (!cut_texts.isEmpty()) throw Exception(cut_texts);
}

QMessageBox* TwnLVtoSpreadSheet::ExportMessage() const { return FExportMessage.data(); }

void TwnLVtoSpreadSheet::ReportExported(const std::vector<TCustomSS_Device::TExportedFile>& files) {
  // Needs at least one file, which Export checks. The folder named is that of the first file.
  const QFileInfo first(files.front().path);
  const QString folder = QDir::toNativeSeparators(first.absolutePath());
  QStringList names;
  QStringList failures;  // why the desktop did not open them, each reason once
  bool all_opened = true;
  for (const TCustomSS_Device::TExportedFile& file : files) {
    names << QFileInfo(file.path).fileName();
    all_opened = all_opened && file.opened;
    if (!file.opened && !file.failure.isEmpty() && !failures.contains(file.failure)) failures << file.failure;
  }
  const QString quoted = u'\u201E' + names.join(QStringLiteral("\u201C, \u201E")) + u'\u201C';
  // The two-argument arg() fills both places in one pass, so a "%2" inside a file name stays as it
  // is.
  QString text =
      names.size() == 1
          ? QStringLiteral("Die Tabelle %1 wurde im Ordner \u201E%2\u201C gespeichert.").arg(quoted, folder)
          : QStringLiteral("Die Tabellen %1 wurden im Ordner \u201E%2\u201C gespeichert.").arg(quoted, folder);
  if (!all_opened) {
    text += u' ' + QStringLiteral(
                       "Das Programm des Desktops konnte sie nicht \u00F6ffnen; "
                       "die Datei liegt in diesem Ordner.");
    if (!failures.isEmpty()) text += QStringLiteral("\n\n") + failures.join(u'\n');
  }
  // Goes up to the nearest main window; without one among the parents, only the message box
  // reports.
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (auto* main = qobject_cast<QMainWindow*>(w)) {
      const QString note = all_opened ? QStringLiteral("Tabelle gespeichert: %1 in %2")
                                      : QStringLiteral("Tabelle gespeichert, aber nicht ge\u00F6ffnet: %1 in %2");
      main->statusBar()->showMessage(note.arg(names.join(QStringLiteral(", ")), folder));
      break;
    }
  }
  if (FExportMessage) FExportMessage->close();
  auto* box = new QMessageBox(all_opened ? QMessageBox::Information : QMessageBox::Warning,
                              QStringLiteral("Export in die Tabellenkalkulation"), text, QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  QPushButton* open = box->addButton(QStringLiteral("&Ordner \u00F6ffnen"), QMessageBox::ActionRole);
  open->setObjectName(QStringLiteral("btOpenFolder"));
  const QString path = first.absolutePath();
  // The action button would close the message: it opens the folder and the message stays.
  open->disconnect();
  connect(open, &QPushButton::clicked, this, [this, path] { OpenFolder(path); });
  FExportMessage = box;
  // open() returns at once, so Export can go on to raise its failure while the message stands.
  box->open();
}

void TwnLVtoSpreadSheet::OpenFolder(const QString& folder) {
  QApplication::setOverrideCursor(Qt::BusyCursor);
  const QString failure = ShellOpenChecked(folder);
  QApplication::restoreOverrideCursor();
  if (failure.isEmpty()) return;
  // Belongs to the export message when that still exists, so it appears above it, otherwise to the
  // dialog.
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Export in die Tabellenkalkulation"),
                              QStringLiteral("Der Ordner \u201E%1\u201C konnte nicht mit dem Programm des "
                                             "Desktops ge\u00F6ffnet werden.")
                                      .arg(QDir::toNativeSeparators(folder)) +
                                  QStringLiteral("\n\n") + failure,
                              QMessageBox::Ok, FExportMessage ? static_cast<QWidget*>(FExportMessage.data()) : this);
  box->setObjectName(QStringLiteral("FolderNotOpened"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}
