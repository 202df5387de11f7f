// The BQ tree of the main window as a Qt item model over the BQ's own child lists. The internal
// pointer of an index is the TBQItem. Node text: number and short text joined with one blank; BQs
// and sections in the semi-bold font; a remark without short text shows the first line of its long
// text in the grey of placeholder texts.
// The nodes are laid out breadth first in flat arrays, so the children of every node stand side by
// side: a node is its item, its parent and where its children begin (about 17 bytes, no list per
// parent), and index(), parent() and every lookup by item are O(1) through a small open-addressing
// table of node numbers. Node numbers are dense (0 .. NodeCount() - 1), BQs first; a parent's number
// is smaller than its children's, so walking the numbers downwards meets children before parents.
// Main (GUI) thread only. The model does not own the items; Build again after the BQ changed (node
// numbers, indexes and spans handed out die with the next Build or Clear).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <QAbstractItemModel>

#include <QString>

class TBQItem;
class TProject;

// For a remark (of any kind) whose short text is empty: the first line of its long text that is not
// blank, trimmed, at most 120 characters ("…" marks a cut). Empty for every other item. Of a longer
// text the first kRemarkLineHead characters are looked at first: a line that runs on beyond them ends
// in "…"; only when they hold no line is the whole text looked at.
inline constexpr qsizetype kRemarkLineHead = 64 * 1024;
[[nodiscard]] QString RemarkTextLine(TBQItem& item);

class TBQTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  using NodeId = uint32_t;
  static constexpr NodeId kNoNode = UINT32_MAX;

  explicit TBQTreeModel(QObject* parent = nullptr);

  // Takes the BQs of the project's content in list order (nullptr: empty tree).
  void Build(TProject* project);
  // Empties the tree and gives its memory back.
  void Clear();

  [[nodiscard]] TBQItem* ItemOf(const QModelIndex& index) const;
  [[nodiscard]] QModelIndex IndexOf(TBQItem* item) const;
  // The parent item, nullptr for a BQ and for an item outside the tree.
  [[nodiscard]] TBQItem* ParentOf(TBQItem* item) const;
  // The completion mark of an item (false outside the tree); the tree view draws it over the image.
  [[nodiscard]] bool IsComplete(TBQItem* item) const;
  // Sets the mark; announces the change when it differs.
  void SetComplete(TBQItem* item, bool complete);
  // Children in child order; the BQs for nullptr; empty for an item outside the tree.
  [[nodiscard]] std::span<TBQItem* const> ChildrenOf(TBQItem* item) const;
  [[nodiscard]] int TotalItemCount() const { return FTotalItemCount; }
  [[nodiscard]] int StructItemCount() const { return FStructItemCount; }
  [[nodiscard]] int LVItemCount() const { return FLVItemCount; }

  // ---- Nodes by number (see above) ----
  [[nodiscard]] NodeId NodeCount() const { return static_cast<NodeId>(FItems.size()); }
  // The node of an item, kNoNode for nullptr and for an item outside the tree.
  [[nodiscard]] NodeId NodeOf(const TBQItem* item) const;
  // Requires node < NodeCount() for these four.
  [[nodiscard]] TBQItem* ItemAt(NodeId node) const { return FItems[node]; }
  [[nodiscard]] NodeId ParentNode(NodeId node) const { return FParents[node]; }
  // The children of a node are the nodes [FirstChildNode, EndChildNode).
  [[nodiscard]] NodeId FirstChildNode(NodeId node) const { return FFirstChild[node]; }
  [[nodiscard]] NodeId EndChildNode(NodeId node) const { return FFirstChild[node + 1]; }
  [[nodiscard]] bool IsCompleteAt(NodeId node) const { return FComplete[node]; }
  void SetCompleteAt(NodeId node, bool complete);

  [[nodiscard]] QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  [[nodiscard]] QModelIndex parent(const QModelIndex& child) const override;
  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  void Reset();
  void Count(const TBQItem* item);
  void FillSlots();
  [[nodiscard]] size_t HomeSlot(const TBQItem* item) const;
  [[nodiscard]] int RowOf(NodeId node) const;
  [[nodiscard]] std::span<TBQItem* const> ChildrenAt(NodeId node) const;

  // Node n: its item, its parent (kNoNode for a BQ) and its first child; FFirstChild holds one more
  // entry, so that the children of n end where those of n + 1 begin. The BQs are the nodes
  // [0, FRootCount). Filled by Build, never changed until the next one but for the marks.
  std::vector<TBQItem*> FItems;
  std::vector<NodeId> FParents;
  std::vector<NodeId> FFirstChild;
  std::vector<bool> FComplete;
  NodeId FRootCount = 0;
  // Open addressing with linear probing: node numbers at the slot their item hashes to or after it,
  // kNoNode where empty; half as many slots again as nodes.
  std::vector<NodeId> FSlots;
  int FTotalItemCount = 0;
  int FStructItemCount = 0;
  int FLVItemCount = 0;
};
