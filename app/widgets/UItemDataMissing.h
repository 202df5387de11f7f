// The modeless list of what the bid still lacks, one window per project: first the cover-sheet data
// the save asks for (bidder name, postcode, currency) in one row, then the items whose bid data are
// missing (unit price, markup, quantity, text additions). Selecting an item's row shows the item in
// the main window, the cover sheet's row the cover sheet. The rows borrow the project's items: the
// main window frees the project's window before the project closes (HandleClose). GUI thread only.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QAbstractTableModel>
#include <QRect>
#include <QString>
#include <QStringList>

#include "app/UProject.h"
#include "foundation/widgets/FormsEx.h"

class QAction;
class QMenu;
class QTreeView;

// The needed kinds in the order "EP", "Zuschlag", "Menge", "Textergänzung", joined by "," without
// blanks.
[[nodiscard]] QString NeededItemDataText(TNeededItemDatas needed);

// The rows of the missing-data window, read when shown: the cover sheet's row ("Deckblatt" and the
// names of its missing data joined by ",") when data of it are missing, then each discount no bid can
// mean (the item's kind and number, the discount as shown and why: "Abschnitt 01.", "Nachlass
// 150,00 %: ein Nachlass in Prozent liegt zwischen 0 und 100 %"), then number and needed data of
// each item.
class TItemDataMissingModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TItemDataMissingModel(QObject* parent = nullptr);

  // `cover_sheet`: the names of the missing cover-sheet data (NeededDataNames); none, no such row.
  void SetRows(std::vector<TNeededItemDataRec> rows, QStringList cover_sheet = {},
               std::vector<TDiscountFaultRec> discounts = {});
  // The item of a row; nullptr for the cover sheet's row and outside the rows.
  [[nodiscard]] TBQItem* ItemAt(int row) const;
  [[nodiscard]] bool IsCoverSheetRow(int row) const { return row == 0 && !cover_sheet_.isEmpty(); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  void SetHeaders(const QString& number, const QString& needed);

 private:
  // The row's index in discounts_, or -1 (then `row` becomes the index in rows_).
  [[nodiscard]] int DiscountIndex(int& row) const;

  std::vector<TNeededItemDataRec> rows_;      // items borrowed from the open project
  QStringList cover_sheet_;                   // the cover sheet's missing data; row 0 when not empty
  std::vector<TDiscountFaultRec> discounts_;  // after the cover sheet's row, before rows_
  QString headers_[2];
};

class TwnItemDataMissing : public TFormEx {
  Q_OBJECT

 public:
  // Brings the window of `project` forward when one is open. Otherwise fetches what the bid lacks
  // and the discounts no bid can mean:
  // nothing shows "Alle notwendigen Daten wurden ausgefüllt."; else a new window shows it
  // modelessly, placed at `pos` when given (a rectangle narrower than half the list keeps the
  // window's width). `show_cover_sheet` brings the cover sheet to the front when its row is selected
  // (it must outlive the window; the main window frees it with the project).
  static void HandleShow(TDProject& project, std::optional<QRect> pos = std::nullopt,
                         std::function<void()> show_cover_sheet = {});
  // Frees every window of `project`.
  static void HandleClose(TDProject& project);
  // The open window of `project`, nullptr when none.
  [[nodiscard]] static TwnItemDataMissing* Find(const TDProject& project);

  // Made by HandleShow only; frees itself when closed.
  explicit TwnItemDataMissing(QWidget* parent = nullptr);
  ~TwnItemDataMissing() override;

  [[nodiscard]] TDProject* Project() const { return FProject; }
  // Fetches the cover-sheet data, the discounts no bid can mean and the items of `project` whose data
  // are missing.
  void SetProject(TDProject* project);
  [[nodiscard]] int RowCount() const { return FModel->rowCount(); }

  QTreeView* lvItems;
  QMenu* PopupMenu;
  QAction* mniClose;
  QAction* mniGoBack;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void RowSelected(int row);

  TItemDataMissingModel* FModel;          // child of this
  TDProject* FProject = nullptr;          // borrowed; HandleClose frees this window before the project closes
  std::function<void()> FShowCoverSheet;  // from HandleShow; empty: the cover sheet's row shows nothing
};
