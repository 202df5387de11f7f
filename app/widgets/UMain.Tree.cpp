#include "app/widgets/UMain.Tree.h"

#include <QApplication>
#include <QFont>
#include <QPalette>

#include "foundation/Utils.StrFct.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.h"
#include "text/Utils.RTF.Std.h"

namespace {

// The first line of `text` that is not blank, trimmed, at most 120 characters ("…" marks a cut);
// with `open_end` the last line of the text may go on beyond it and is marked so.
QString FirstLine(const QString& text, bool open_end) {
  constexpr qsizetype kMaxLine = 120;
  const QList<QStringView> lines = QStringView(text).split(u'\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QStringView line = lines[i];
    if (line.endsWith(u'\r')) line.chop(1);
    line = line.trimmed();
    if (line.isEmpty()) continue;
    if (line.size() <= kMaxLine && !(open_end && i + 1 == lines.size())) return line.toString();
    return line.left(kMaxLine - 1).toString() + u'…';
  }
  return {};
}

QString PlainOf(const QByteArray& text) { return IsRTFTextA(text) ? RTFToTextA(text, false) : AnsiStrToStr(text); }

}  // namespace

QString RemarkTextLine(TBQItem& item) {
  if (!TBQItem::IsTextItem(item.Kind()) || !item.FCap().AsString().trimmed().isEmpty()) return {};
  const QByteArray rtf = item.FText().AsAnsiString();
  if (rtf.isEmpty()) return {};
  if (rtf.size() <= kRemarkLineHead) return FirstLine(PlainOf(rtf), false);
  // The line is asked for at each paint of the row: of a long text its head is converted first, so
  // that a remark of a megabyte paints as fast as any other. (An RTF text is cut where it stays whole.)
  QByteArray head = rtf.left(kRemarkLineHead);
  if (IsRTFTextA(rtf)) {
    QString cut = QString::fromLatin1(rtf.left(kRemarkLineHead + 16));
    qsizetype kept = 0;
    (void)CutRTF(cut, kRemarkLineHead, kept);
    head = cut.toLatin1();
  }
  const QString line = FirstLine(PlainOf(head), true);
  // Only a head without a line (a picture or blank lines first) has the whole text converted.
  return line.isEmpty() ? FirstLine(PlainOf(rtf), false) : line;
}

TBQTreeModel::TBQTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void TBQTreeModel::Reset() {
  // Swapped out rather than cleared: a closed tender keeps no memory of its tree.
  std::vector<TBQItem*>().swap(FItems);
  std::vector<NodeId>().swap(FParents);
  std::vector<NodeId>().swap(FFirstChild);
  std::vector<bool>().swap(FComplete);
  std::vector<NodeId>().swap(FSlots);
  FRootCount = 0;
  FTotalItemCount = FStructItemCount = FLVItemCount = 0;
}

void TBQTreeModel::Clear() {
  beginResetModel();
  Reset();
  endResetModel();
}

void TBQTreeModel::Count(const TBQItem* item) {
  ++FTotalItemCount;
  if (item->IsBQorStruct()) ++FStructItemCount;
  if (item->IsBQ()) ++FLVItemCount;
}

void TBQTreeModel::Build(TProject* project) {
  beginResetModel();
  Reset();
  if (project != nullptr && project->Content() != nullptr) {
    TBQItemList* bqs = project->Content()->BQs();
    for (TBQItem* bq = bqs != nullptr ? bqs->FirstChild() : nullptr; bq != nullptr; bq = bq->NextSibling()) {
      FItems.push_back(bq);
      FParents.push_back(kNoNode);
      Count(bq);
    }
    FRootCount = NodeCount();
    // Breadth first: the children of node n are appended while n is visited, so they stand side by
    // side and after every node visited before n.
    for (NodeId node = 0; node < NodeCount(); ++node) {
      FFirstChild.push_back(NodeCount());
      for (TBQItem* child = FItems[node]->FirstChild(); child != nullptr; child = child->NextSibling()) {
        FItems.push_back(child);
        FParents.push_back(node);
        Count(child);
      }
    }
    FFirstChild.push_back(NodeCount());
    // The arrays grew by doubling; what the tender does not need goes back.
    FItems.shrink_to_fit();
    FParents.shrink_to_fit();
    FFirstChild.shrink_to_fit();
    FComplete.assign(FItems.size(), false);
    FillSlots();
  }
  endResetModel();
}

size_t TBQTreeModel::HomeSlot(const TBQItem* item) const {
  // Fibonacci hashing of the address (its low bits are alignment), mapped onto the slots by a
  // multiplication instead of a division.
  const uint64_t hash = (reinterpret_cast<uintptr_t>(item) >> 3) * UINT64_C(0x9E3779B97F4A7C15);
  return static_cast<size_t>(((hash >> 32) * FSlots.size()) >> 32);
}

void TBQTreeModel::FillSlots() {
  FSlots.assign(FItems.size() + FItems.size() / 2 + 1, kNoNode);
  for (NodeId node = 0; node < NodeCount(); ++node) {
    size_t slot = HomeSlot(FItems[node]);
    while (FSlots[slot] != kNoNode) slot = slot + 1 == FSlots.size() ? 0 : slot + 1;
    FSlots[slot] = node;
  }
}

TBQTreeModel::NodeId TBQTreeModel::NodeOf(const TBQItem* item) const {
  if (item == nullptr || FSlots.empty()) return kNoNode;
  // The table always has an empty slot, so the probe ends.
  for (size_t slot = HomeSlot(item);; slot = slot + 1 == FSlots.size() ? 0 : slot + 1) {
    const NodeId node = FSlots[slot];
    if (node == kNoNode || FItems[node] == item) return node;
  }
}

int TBQTreeModel::RowOf(NodeId node) const {
  const NodeId parent = FParents[node];
  return static_cast<int>(parent == kNoNode ? node : node - FFirstChild[parent]);
}

std::span<TBQItem* const> TBQTreeModel::ChildrenAt(NodeId node) const {
  return {FItems.data() + FFirstChild[node], FFirstChild[node + 1] - FFirstChild[node]};
}

TBQItem* TBQTreeModel::ItemOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<TBQItem*>(index.internalPointer()) : nullptr;
}

QModelIndex TBQTreeModel::IndexOf(TBQItem* item) const {
  const NodeId node = NodeOf(item);
  if (node == kNoNode) return {};
  return createIndex(RowOf(node), 0, item);
}

TBQItem* TBQTreeModel::ParentOf(TBQItem* item) const {
  const NodeId node = NodeOf(item);
  if (node == kNoNode || FParents[node] == kNoNode) return nullptr;
  return FItems[FParents[node]];
}

bool TBQTreeModel::IsComplete(TBQItem* item) const {
  const NodeId node = NodeOf(item);
  return node != kNoNode && FComplete[node];
}

void TBQTreeModel::SetComplete(TBQItem* item, bool complete) {
  const NodeId node = NodeOf(item);
  if (node != kNoNode) SetCompleteAt(node, complete);
}

void TBQTreeModel::SetCompleteAt(NodeId node, bool complete) {
  if (FComplete[node] == complete) return;
  FComplete[node] = complete;
  const QModelIndex index = createIndex(RowOf(node), 0, FItems[node]);
  emit dataChanged(index, index, {Qt::DecorationRole});
}

std::span<TBQItem* const> TBQTreeModel::ChildrenOf(TBQItem* item) const {
  if (item == nullptr) return {FItems.data(), FRootCount};
  const NodeId node = NodeOf(item);
  if (node == kNoNode) return {};
  return ChildrenAt(node);
}

QModelIndex TBQTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0 || (parent.isValid() && parent.column() != 0)) return {};
  const std::span<TBQItem* const> children = ChildrenOf(ItemOf(parent));
  if (static_cast<size_t>(row) >= children.size()) return {};
  return createIndex(row, 0, children[static_cast<size_t>(row)]);
}

QModelIndex TBQTreeModel::parent(const QModelIndex& child) const {
  const NodeId node = NodeOf(ItemOf(child));
  if (node == kNoNode || FParents[node] == kNoNode) return {};
  const NodeId parent = FParents[node];
  return createIndex(RowOf(parent), 0, FItems[parent]);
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
    case Qt::DisplayRole: {
      const QString line = RemarkTextLine(*item);
      return JoinWithBlank(item->FNo().AsString(), line.isEmpty() ? item->FCap().AsString() : line);
    }
    case Qt::ForegroundRole:
      if (!RemarkTextLine(*item).isEmpty()) return QApplication::palette().brush(QPalette::PlaceholderText);
      return {};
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
