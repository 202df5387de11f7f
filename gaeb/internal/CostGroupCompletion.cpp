/*
 * Adds a cost group to a system when its number is missing, comparing numbers trimmed and
 * upper-cased.
 */
#include "gaeb/internal/CostGroupCompletion.h"

#include <memory>

#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.CG.h"
#include "model/RUZU.DB.Project.h"

namespace gaeb::internal {

void CostGroupCompleter::Complete(TCG& cg, const QString& key, TProject* project) {
  const QString upper = key.trimmed().toUpper();
  if (upper.isEmpty()) return;
  const int64_t id = cg.FID().AsLargeInt();
  auto known = known_.find(id);
  if (known == known_.end()) {
    QSet<QString> nos;
    // Only the first call for a system reads its groups; later calls rely on the set, so a group
    // added elsewhere goes unnoticed until Clear.
    const std::unique_ptr<CGItemIndex> index = cg.Items()->CreateCGIdx();
    for (int i = 0; i < index->Count(); ++i) nos.insert(index->No(i).trimmed().toUpper());
    known = known_.insert(id, nos);
  }
  if (known->contains(upper)) return;
  TCGItem* group = cg.Items()->Add();
  // Letter case is kept here; only the number used for comparing is upper-cased.
  group->FNo().SetAsString(group->FNo().AdjustStr(key.trimmed()));
  group->Post();
  known->insert(upper);
  // The order of bookings keeps an index of each system's groups: it must see the new one.
  if (project != nullptr) project->Content()->ClearCGComparer();
}

}  // namespace gaeb::internal
