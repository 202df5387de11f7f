/*
 * Converts reference links between their marker text and a kind with a key, and decides when two
 * links name the same item. Both Create's parser and code that writes tokens take the markers from
 * GetRefLinkStr.
 */
#include "model/RUZU.DB.Types.BQ.h"

QString TRefLink::GetRefLinkStr(TRefItemKind kind, bool begin) {
  switch (kind) {
    case rikPos:
      return begin ? QStringLiteral("<P=") : QStringLiteral(">");
    case rikPerform:
      return begin ? QStringLiteral("<A=") : QStringLiteral(">");
    default:
      return {};
  }
}

TRefLink TRefLink::Create(TRefItemKind kind, const QString& ref) {
  TRefLink link;
  link.Kind = kind;
  link.Ref = ref;
  return link;
}

TRefLink TRefLink::Create(const QString& text) {
  for (const TRefItemKind kind : {rikPos, rikPerform}) {
    const QString begin = GetRefLinkStr(kind, true);
    const QString end = GetRefLinkStr(kind, false);
    if (text.size() < begin.size() + end.size()) continue;
    if (!text.startsWith(begin, Qt::CaseInsensitive) || !text.endsWith(end)) continue;
    // "<p= 12 >" gives the key "12"; "<P= >" leaves an empty key and ends in the default link.
    const QString ref = text.mid(begin.size(), text.size() - begin.size() - end.size()).trimmed();
    if (!ref.isEmpty()) return Create(kind, ref);
  }
  return {};
}

bool operator==(const TRefLink& left, const TRefLink& right) {
  if (left.Kind != right.Kind) return false;
  if (!left.Ref.isEmpty() && left.Ref.compare(right.Ref, Qt::CaseInsensitive) == 0) return true;
  if (!left.ID.isEmpty())
    return left.ID.compare(right.Ref, Qt::CaseInsensitive) == 0 || left.ID.compare(right.ID, Qt::CaseInsensitive) == 0;
  if (!right.ID.isEmpty()) return left.Ref.compare(right.ID, Qt::CaseInsensitive) == 0;
  // Two default links end here: with neither key nor ID to match, they compare unequal although
  // their kinds agree.
  return false;
}
