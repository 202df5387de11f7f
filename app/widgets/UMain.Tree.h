// The BQ tree of the main window as a Qt item model over the BQ's own child lists. The internal
// pointer of an index is the TBQItem; each item's parent and position among its siblings are kept
// in one table built in a single pass, so parent() and index() are O(1). Node text: number and
// short text joined with one blank; BQs and sections in the semi-bold font.
// Main (GUI) thread only. The model does not own the items; Build again after the BQ changed.
#pragma once

#include <vector>

#include <QAbstractItemModel>
#include <QHash>

class TBQItem;
class TProject;

class TBQTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  explicit TBQTreeModel(QObject* parent = nullptr);

  // Takes the BQs of the project's content in list order (nullptr: empty tree).
  void Build(TProject* project);
  void Clear();

  [[nodiscard]] TBQItem* ItemOf(const QModelIndex& index) const;
  [[nodiscard]] QModelIndex IndexOf(TBQItem* item) const;
  // The parent item, nullptr for a BQ and for an item outside the tree.
  [[nodiscard]] TBQItem* ParentOf(TBQItem* item) const;
  // The completion mark of an item (false outside the tree); the tree view draws it over the image.
  [[nodiscard]] bool IsComplete(TBQItem* item) const;
  // Sets the mark; announces the change when it differs.
  void SetComplete(TBQItem* item, bool complete);
  // Children in child order; the BQs for nullptr.
  [[nodiscard]] const std::vector<TBQItem*>& ChildrenOf(TBQItem* item) const;
  [[nodiscard]] int TotalItemCount() const { return FTotalItemCount; }
  [[nodiscard]] int StructItemCount() const { return FStructItemCount; }
  [[nodiscard]] int LVItemCount() const { return FLVItemCount; }

  [[nodiscard]] QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  [[nodiscard]] QModelIndex parent(const QModelIndex& child) const override;
  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  struct TNode {
    TBQItem* Parent = nullptr;
    int Row = 0;
    bool Complete = false;
    std::vector<TBQItem*> Children;
  };
  void AddChildren(TBQItem* item);

  std::vector<TBQItem*> FRoots;
  QHash<TBQItem*, TNode> FNodes;
  int FTotalItemCount = 0;
  int FStructItemCount = 0;
  int FLVItemCount = 0;
};
