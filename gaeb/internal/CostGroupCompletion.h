// The cost groups a tender's assignments name, added to the systems a reader found or made for it, so
// the tender read can be written again: a writer refuses an assignment to a group its system lacks.
// Shared by the readers of every GAEB format; one completer per device, cleared with the device.
#pragma once

#include <cstdint>

#include <QHash>
#include <QSet>
#include <QString>

class TCG;
class TProject;

namespace gaeb::internal {

class CostGroupCompleter {
 public:
  // Adds a group numbered `key` (flat, caption empty) to `cg` unless the system has a group of that
  // number, letter case ignored; a blank key adds nothing. After adding, the booking order of
  // `project`'s content section forgets its index of the systems' groups. `project` may be null.
  void Complete(TCG& cg, const QString& key, TProject* project);
  // Forgets the groups looked up so far (call when the project or its systems may have changed).
  void Clear() { known_.clear(); }

 private:
  QHash<int64_t, QSet<QString>> known_;  // upper-cased group numbers per system, as far as looked up
};

}  // namespace gaeb::internal
