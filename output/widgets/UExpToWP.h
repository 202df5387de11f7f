// The print dialog: the four lists of the BQ (blank or priced, long or short texts), the extended
// short text, and printing into the preview or into an ".rtf" file that is then opened. Stays open
// after a print; the settings of the lists' signature lines are one button away. Its own settings
// (the last file, the boxes, the picture options) go through output/widgets/FormSettings.h. GUI thread
// only.
#pragma once

#include <functional>

#include "foundation/widgets/FormsEx.h"
#include "output/widgets/PrintController.h"

class QCheckBox;
class QListWidget;
class QPushButton;
class Stream;

class TwnExpToWP final : public TFormEx {
 public:
  // `controller` is borrowed for the dialog's life.
  explicit TwnExpToWP(output::widgets::PrintController& controller, QWidget* parent = nullptr);
  ~TwnExpToWP() override;

  // Creates the dialog, shows it modally and frees it.
  static void ShowDlg(output::widgets::PrintController& controller, QWidget* parent = nullptr);

  // The print options of the chosen list (bits of PrintOptBits).
  [[nodiscard]] uint8_t GetPrintOpts() const;
  // "&Weiter": into the preview, or into a file when "An Textverarbeitung" is shown and ticked.
  void Continue();
  // "&Einstellungen": the signature-line settings of the chosen list.
  void EditSettings();

  // Seams, replaced by tests. The save dialog: the chosen file, empty when cancelled.
  std::function<QString(QWidget* parent, const QString& title, const QString& folder, const QString& file,
                        const QString& filter, const QString& default_ext)>
      ChooseSaveFile;
  std::function<void(Stream& stream)> ShowPreview;
  std::function<void(uint8_t opts)> ShowSettings;

  QListWidget* lbExpKind;
  QCheckBox* cbShortExt;  // "Erweiterten Kurztext ausgeben"
  QCheckBox* cbToWP;      // "An Textverarbeitung"
  QPushButton* btnContinue;
  QPushButton* btnCancel;
  QPushButton* btnSettings;

 private:
  void KindClicked();
  void ShortExtClicked();
  void PrintToFile();
  void PrintToPreview();
  // Reads the picture options, then prints under the hourglass.
  void RunPrint(const QString& file_name, Stream* stream);

  output::widgets::PrintController& FProj;  // borrowed, see the constructor
  QString FLastSaveName;                    // the save dialog's file name once one was chosen
};
