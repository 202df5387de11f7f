/*
 * Keeps a text of any length across a size-limited field and a memo; both functions rely on the
 * overflow flag saying whether the memo counts.
 */
#include "model/internal/SplitValue.h"

namespace model::internal {

QString JoinedValue(const TOPField& short_field, const TOPField& overflow, const TOPField& rest) {
  QString value = short_field.AsString();
  if (!overflow.IsNull() && overflow.AsBoolean()) value += rest.AsString();
  return value;
}

void SetSplitValue(TOPField short_field, TOPField overflow, TOPField rest, const QString& value) {
  short_field.SetAsString(value);
  // Read back, since the field may keep less than it was given.
  const qsizetype kept = short_field.AsString().size();
  if (kept < value.size()) {
    overflow.SetAsBoolean(true);
    rest.SetAsString(value.mid(kept));
  } else {
    overflow.SetAsBoolean(false);
    rest.Clear();
  }
}

}  // namespace model::internal
