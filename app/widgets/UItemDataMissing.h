// The modeless list of the items whose bid data are still missing (unit price, markup, quantity,
// text additions), one window per project. Selecting a row shows its item in the main window. The
// rows borrow the project's items: the main window frees the project's window before the project
// closes (HandleClose). GUI thread only.
#pragma once

#include <optional>
#include <vector>

#include <QAbstractTableModel>
#include <QRect>
#include <QString>

#include "app/UProject.h"
#include "foundation/widgets/FormsEx.h"

class QAction;
class QMenu;
class QTreeView;

// The needed kinds in the order "EP", "Zuschlag", "Menge", "Textergänzung", joined by "," without
// blanks.
[[nodiscard]] QString NeededItemDataText(TNeededItemDatas needed);

// The rows of the missing-data window: number and needed data of each item, read when shown.
class TItemDataMissingModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TItemDataMissingModel(QObject* parent = nullptr);

  void SetRows(std::vector<TNeededItemDataRec> rows);
  [[nodiscard]] TBQItem* ItemAt(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  void SetHeaders(const QString& number, const QString& needed);

 private:
  std::vector<TNeededItemDataRec> rows_;  // items borrowed from the open project
  QString headers_[2];
};

class TwnItemDataMissing : public TFormEx {
  Q_OBJECT

 public:
  // Brings the window of `project` forward when one is open. Otherwise fetches the items with
  // missing data: none shows "Alle notwendigen Daten wurden ausgefüllt."; else a new window shows
  // them modelessly, placed at `pos` when given (a rectangle narrower than half the list keeps the
  // window's width).
  static void HandleShow(TDProject& project, std::optional<QRect> pos = std::nullopt);
  // Frees every window of `project`.
  static void HandleClose(TDProject& project);
  // The open window of `project`, nullptr when none.
  [[nodiscard]] static TwnItemDataMissing* Find(const TDProject& project);

  // Made by HandleShow only; frees itself when closed.
  explicit TwnItemDataMissing(QWidget* parent = nullptr);
  ~TwnItemDataMissing() override;

  [[nodiscard]] TDProject* Project() const { return FProject; }
  // Fetches the items of `project` whose data are missing.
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

  TItemDataMissingModel* FModel;  // child of this
  TDProject* FProject = nullptr;  // borrowed; HandleClose frees this window before the project closes
};
