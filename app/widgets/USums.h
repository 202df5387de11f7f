// The sums window: the bidder's totals of the open tender in a read-only list (one row per section
// and BQ, then the summary of the last BQ), filled by the sums device. Its column widths are kept in
// the settings ("Kalmex32\wnSums\lvSums\Cols").
#pragma once

#include <vector>

#include <QString>
#include <QStringList>

#include "foundation/widgets/FormsEx.h"

class QDialogButtonBox;
class QTreeWidget;
class TDProject;
class TLangClient;

// The column widths from a stored "Cols" structure: applied only when it has one entry per column;
// an entry that is no number keeps the current width; widths under 5 become 5.
[[nodiscard]] std::vector<int> ColumnWidthsFromSetting(const QStringList& stored, const std::vector<int>& current);

class TwnSums : public TFormEx {
  Q_OBJECT

 public:
  // Shows the sums of the controller's open tender modally.
  static void ShowDlg(TDProject& proj);

  explicit TwnSums(QWidget* parent = nullptr);

  [[nodiscard]] TDProject* Project() const { return FProject; }
  void SetProject(TDProject* project) { FProject = project; }
  // Fills the list from the controller's project and sets the caption: "Summen", the project's
  // number and caption.
  void ShowSums();

  QTreeWidget* lvSums;
  QDialogButtonBox* btClose;  // "Schließen"; Escape closes as well
  TLangClient* LangClient;

  // Closing by the button, Escape or the window's frame stores the placement and column widths.
  void done(int result) override;

 protected:
  // Keeps the window on the screen and the totals at the end of the list in view.
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void StoreLayout();

  TDProject* FProject = nullptr;  // borrowed for one showing
  QString FCaption;               // the designed caption as the language file left it
};
