/*
 * Lets the user pick one of four list kinds, turns the choice into print option bits and has the
 * controller print it. Continue sends the print either to a file the user names or to a temporary
 * stream that the preview then shows; both paths end in RunPrint, which reloads the picture
 * options first. The dialogs opened from here go through replaceable functions set in the
 * constructor. Flags in the settings may be numbers or words, and a missing or unreadable one
 * falls back to a default.
 */
#include "output/widgets/UExpToWP.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "foundation/Utils.FileTools.h"
#include "output/widgets/FormSettings.h"
#include "output/widgets/UPreview.h"
#include "output/widgets/UWPEditOpts.h"
#include "text/Utils.RTF.Hlp.h"

using namespace Qt::StringLiterals;
using output::widgets::CurrentFormSettings;
using output::widgets::PrintController;

namespace {

const QStringList& FormFolder() {
  static const QStringList folder{u"wnExpToWP"_s};
  return folder;
}
const QStringList& ExportFolder() {
  static const QStringList folder{u"RTF"_s, u"Exp"_s};
  return folder;
}

// A flag of the settings: a number (any but 0 is true) or "True"/"False"; nothing for anything else.
std::optional<bool> ParseFlag(const QString& text) {
  bool ok = false;
  // A text that is no number falls through to the words: "-1" and "5" give true, " 0 " gives
  // false, "TRUE" gives true, "ja" and an empty text give nothing.
  const int64_t number = text.trimmed().toLongLong(&ok);
  if (ok) return number != 0;
  if (text.trimmed().compare(u"true"_s, Qt::CaseInsensitive) == 0) return true;
  if (text.trimmed().compare(u"false"_s, Qt::CaseInsensitive) == 0) return false;
  return std::nullopt;
}

bool ReadFlag(const QStringList& folder, const QString& name, bool def) {
  // Reading with an empty default makes a missing value parse to nothing, so it ends at `def` just
  // as an unreadable one does.
  return ParseFlag(CurrentFormSettings().Read(folder, name, QString())).value_or(def);
}

// The picture options of the RTF writing services from "UJP", "USHP" and "UHG"; a value that does
// not read keeps the current option.
void ReadPictureOptions() {
  RtfPictureOptions options = ProgramPictureOptions();
  options.RTFPictUseBlips = ReadFlag(ExportFolder(), u"UJP"_s, options.RTFPictUseBlips);
  options.RTFUseShapes = ReadFlag(ExportFolder(), u"USHP"_s, options.RTFUseShapes);
  options.RTFPictAsHex = ReadFlag(ExportFolder(), u"UHG"_s, options.RTFPictAsHex);
  SetProgramPictureOptions(options);
}

// The existing folder nearest to `folder`, walking up; empty when none exists.
QString NearestExistingFolder(const QString& folder) {
  if (folder.isEmpty()) return {};
  QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  for (int guard = 0; guard < 4096; ++guard) {
    if (QFileInfo(path).isDir()) return path;
    // With /a/b/c given and only /a present, the path goes /a/b/c, /a/b, /a and stops there. A
    // root is its own parent, which ends the walk when nothing exists.
    const QString parent = QFileInfo(path).path();
    if (parent == path) break;
    path = parent;
  }
  return {};
}

// Restores the cursor when the print ends, also by an exception.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  // A copy would restore twice for one override, taking a cursor off Qt's stack that someone else
  // had set.
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

TwnExpToWP::TwnExpToWP(PrintController& controller, QWidget* parent) : TFormEx(parent), FProj(controller) {
  setObjectName(u"wnExpToWP"_s);
  setWindowTitle(u"Drucken"_s);
  lbExpKind = new QListWidget(this);
  lbExpKind->setObjectName(u"lbExpKind"_s);
  lbExpKind->addItems({u"Leistungsverzeichnis als Blankett "_s, u"   ...als Blankett, nur Kurztext"_s,
                       u"Leistungsverzeichnis mit Preisen"_s, u"   ...mit Preisen, nur Kurztext"_s});
  cbShortExt = new QCheckBox(u"Erweiterten Kurztext ausgeben"_s, this);
  cbShortExt->setObjectName(u"cbShortExt"_s);
  cbToWP = new QCheckBox(u"An Textverarbeitung"_s, this);
  cbToWP->setObjectName(u"cbToWP"_s);
  btnContinue = new QPushButton(u"&Weiter"_s, this);
  btnContinue->setObjectName(u"btnContinue"_s);
  btnContinue->setDefault(true);
  btnCancel = new QPushButton(u"&Abbrechen"_s, this);
  btnCancel->setObjectName(u"btnCancel"_s);
  btnSettings = new QPushButton(u"&Einstellungen"_s, this);
  btnSettings->setObjectName(u"btnSettings"_s);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnSettings);
  buttons->addStretch(1);
  buttons->addWidget(btnContinue);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbExpKind);
  layout->addWidget(cbShortExt);
  layout->addWidget(cbToWP);
  layout->addLayout(buttons);

  // The full priced list is preselected, a kind for which cbShortExt stays enabled. The slots are
  // connected further down and do not run for these starting values.
  if (lbExpKind->count() >= 3)
    lbExpKind->setCurrentRow(2);
  else if (lbExpKind->count() > 0)
    lbExpKind->setCurrentRow(0);
  cbToWP->setVisible(ReadFlag(FormFolder(), u"TRV"_s, false));
  cbShortExt->setChecked(ReadFlag(FormFolder(), u"SEx"_s, true));

  connect(lbExpKind, &QListWidget::itemClicked, this, [this] { RunGuarded([this] { KindClicked(); }); });
  connect(cbShortExt, &QCheckBox::clicked, this, [this] { RunGuarded([this] { ShortExtClicked(); }); });
  connect(btnContinue, &QPushButton::clicked, this, [this] { RunGuarded([this] { Continue(); }); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnSettings, &QPushButton::clicked, this, [this] { RunGuarded([this] { EditSettings(); }); });

  ChooseSaveFile = [](QWidget* owner, const QString& title, const QString& folder, const QString& file,
                      const QString& filter, const QString& default_ext) {
    QFileDialog dialog(owner, title, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(default_ext);
    if (!file.isEmpty()) dialog.selectFile(file);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().front();
  };
  ShowPreview = [this](Stream& stream) { TwnPreview::ShowPreview(stream, this); };
  ShowSettings = [this](uint8_t opts) { TwnWPEditOpts::ShowDlg(FProj, opts, this); };
  Loaded();
  CenterToAct();
}

TwnExpToWP::~TwnExpToWP() = default;

void TwnExpToWP::ShowDlg(PrintController& controller, QWidget* parent) {
  TwnExpToWP dialog(controller, parent);
  dialog.exec();
}

// The extended bit follows the box only for the two full lists; the short lists set it regardless.
// With the box ticked, row 0 gives 2+4+8 = 14 and row 2 gives 4+8 = 12; row 1 gives 11 and row 3
// gives 9 either way.
uint8_t TwnExpToWP::GetPrintOpts() const {
  using namespace output::widgets;
  const uint8_t extended = cbShortExt->isEnabled() && cbShortExt->isChecked() ? kPoShortExtended : 0;
  switch (lbExpKind->currentRow()) {
    case 0:
      return kPoBlank | kPoGraphics | extended;
    case 1:
      return kPoShort | kPoBlank | kPoShortExtended;
    case 2:
      return kPoGraphics | extended;
    case 3:
      return kPoShort | kPoShortExtended;
    default:
      return extended;
  }
}

// Only rows 0 and 2 leave the extended text open to choice, matching GetPrintOpts. The tick
// survives while the box is disabled and counts again once a full list is clicked.
void TwnExpToWP::KindClicked() {
  const int row = lbExpKind->currentRow();
  cbShortExt->setEnabled(row == 0 || row == 2);
}

void TwnExpToWP::ShortExtClicked() {
  // ParseFlag reads any number but 0 as true, so "-1" brings the tick back when the dialog is next
  // created.
  CurrentFormSettings().Write(FormFolder(), u"SEx"_s, cbShortExt->isChecked() ? u"-1"_s : u"0"_s);
}

void TwnExpToWP::Continue() {
  // isHidden() tells whether the box itself was hidden; isVisible() would also be false as long as
  // the dialog is not on screen.
  if (!cbToWP->isHidden() && cbToWP->isChecked())
    PrintToFile();
  else
    PrintToPreview();
}

void TwnExpToWP::EditSettings() {
  if (ShowSettings) ShowSettings(GetPrintOpts());
}

void TwnExpToWP::PrintToFile() {
  const QString last = CurrentFormSettings().Read(ExportFolder(), u"LWF"_s, QString());
  QString folder = NearestExistingFolder(last.isEmpty() ? QString() : QFileInfo(last).absolutePath());
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  QString file = FLastSaveName;
  // Without an earlier choice the tender's name is proposed, losing only its last extension:
  // "Haus.Nord.x83" becomes "Haus.Nord.rtf".
  if (file.isEmpty() && !FProj.TenderFileName().isEmpty())
    file = QFileInfo(FProj.TenderFileName()).completeBaseName() + u".rtf"_s;
  if (!file.isEmpty() && !folder.isEmpty() && QFileInfo(file).isRelative()) file = QDir(folder).filePath(file);
  const QString chosen = ChooseSaveFile ? ChooseSaveFile(this, u"Datei vorab speichern unter ..."_s, folder, file,
                                                         u"RTF- Dateien (*.rtf)"_s, u"rtf"_s)
                                        : QString();
  if (chosen.isEmpty()) return;
  // Kept before printing, so the next save dialog proposes this file even when the print fails.
  FLastSaveName = chosen;
  CurrentFormSettings().Write(ExportFolder(), u"LWF"_s, chosen);
  RunPrint(chosen, nullptr);
}

void TwnExpToWP::PrintToPreview() {
  TTempStream stream;
  RunPrint(QString(), &stream);
  // Back to the first byte, since printing moves the position as it writes. RunPrint has returned
  // by now, so its hourglass is gone before the preview opens.
  stream.SetPosition(0);
  if (ShowPreview) ShowPreview(stream);
}

void TwnExpToWP::RunPrint(const QString& file_name, Stream* stream) {
  WaitCursor cursor;
  repaint();
  ReadPictureOptions();
  FProj.Print(file_name, stream, GetPrintOpts());
}
