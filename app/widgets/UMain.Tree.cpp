#include "app/widgets/UMain.Tree.h"

#include <QFont>

#include "foundation/Utils.StrFct.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.h"

TBQTreeModel::TBQTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void TBQTreeModel::Clear() {
  beginResetModel();
  FRoots.clear();
  FNodes.clear();
  FTotalItemCount = FStructItemCount = FLVItemCount = 0;
  endResetModel();
}

void TBQTreeModel::AddChildren(TBQItem* item) {
  std::vector<TBQItem*> children;
  for (TBQItem* child = item->FirstChild(); child != nullptr; child = child->NextSibling()) {
    TNode& node = FNodes[child];
    node.Parent = item;
    node.Row = static_cast<int>(children.size());
    children.push_back(child);
    ++FTotalItemCount;
    if (child->IsBQorStruct()) ++FStructItemCount;
    if (child->IsBQ()) ++FLVItemCount;
  }
  for (TBQItem* child : children) AddChildren(child);
  FNodes[item].Children = std::move(children);
}

void TBQTreeModel::Build(TProject* project) {
  beginResetModel();
  FRoots.clear();
  FNodes.clear();
  FTotalItemCount = FStructItemCount = FLVItemCount = 0;
  if (project != nullptr && project->Content() != nullptr) {
    TBQItemList* bqs = project->Content()->BQs();
    for (TBQItem* bq = bqs != nullptr ? bqs->FirstChild() : nullptr; bq != nullptr; bq = bq->NextSibling()) {
      FNodes[bq].Row = static_cast<int>(FRoots.size());
      FRoots.push_back(bq);
      ++FTotalItemCount;
      if (bq->IsBQorStruct()) ++FStructItemCount;
      if (bq->IsBQ()) ++FLVItemCount;
    }
    for (TBQItem* bq : FRoots) AddChildren(bq);
  }
  endResetModel();
}

TBQItem* TBQTreeModel::ItemOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<TBQItem*>(index.internalPointer()) : nullptr;
}

QModelIndex TBQTreeModel::IndexOf(TBQItem* item) const {
  auto it = FNodes.constFind(item);
  if (item == nullptr || it == FNodes.constEnd()) return {};
  return createIndex(it->Row, 0, item);
}

TBQItem* TBQTreeModel::ParentOf(TBQItem* item) const {
  auto it = FNodes.constFind(item);
  return it == FNodes.constEnd() ? nullptr : it->Parent;
}

bool TBQTreeModel::IsComplete(TBQItem* item) const {
  auto it = FNodes.constFind(item);
  return it != FNodes.constEnd() && it->Complete;
}

void TBQTreeModel::SetComplete(TBQItem* item, bool complete) {
  auto it = FNodes.find(item);
  if (it == FNodes.end() || it->Complete == complete) return;
  it->Complete = complete;
  const QModelIndex index = createIndex(it->Row, 0, item);
  emit dataChanged(index, index, {Qt::DecorationRole});
}

const std::vector<TBQItem*>& TBQTreeModel::ChildrenOf(TBQItem* item) const {
  static const std::vector<TBQItem*> kNone;
  if (item == nullptr) return FRoots;
  auto it = FNodes.constFind(item);
  return it == FNodes.constEnd() ? kNone : it->Children;
}

QModelIndex TBQTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0 || (parent.isValid() && parent.column() != 0)) return {};
  const std::vector<TBQItem*>& children = ChildrenOf(ItemOf(parent));
  if (row >= static_cast<int>(children.size())) return {};
  return createIndex(row, 0, children[static_cast<size_t>(row)]);
}

QModelIndex TBQTreeModel::parent(const QModelIndex& child) const {
  TBQItem* item = ItemOf(child);
  auto it = FNodes.constFind(item);
  if (item == nullptr || it == FNodes.constEnd()) return {};
  return IndexOf(it->Parent);
}

int TBQTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return 0;
  return static_cast<int>(ChildrenOf(ItemOf(parent)).size());
}

int TBQTreeModel::columnCount(const QModelIndex& /*parent*/) const { return 1; }

QVariant TBQTreeModel::data(const QModelIndex& index, int role) const {
  TBQItem* item = ItemOf(index);
  if (item == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
      return JoinWithBlank(item->FNo().AsString(), item->FCap().AsString());
    case Qt::FontRole:
      if (item->IsBQorStruct()) {
        QFont font;
        font.setWeight(QFont::DemiBold);
        return font;
      }
      return {};
    default:
      return {};
  }
}
