// TODO(issue 25, "Model: BQ item tree, item kinds and BQ options"): the reference link of an item
// text and its kinds come with the item tree; this least stand-in goes when that lands.
#pragma once

#include <cstdint>

#include <QString>

enum TRefItemKind : uint8_t { rikNone, rikPos, rikPerform };

struct TRefLink {
  TRefItemKind Kind = rikNone;
  QString Ref;
  QString ID;

  // "<P=" / "<A=" as begin marker, ">" as end marker; empty for rikNone.
  static QString GetRefLinkStr(TRefItemKind kind, bool begin) {
    if (kind == rikNone) return {};
    if (!begin) return QStringLiteral(">");
    return kind == rikPos ? QStringLiteral("<P=") : QStringLiteral("<A=");
  }
  static TRefLink Create(TRefItemKind kind, const QString& ref) { return {kind, ref, {}}; }
  // A token text; rikNone unless it is a begin marker (any case), a non-blank key and ">".
  static TRefLink Create(const QString& text) {
    for (TRefItemKind kind : {rikPos, rikPerform}) {
      const QString begin = GetRefLinkStr(kind, true);
      if (text.startsWith(begin, Qt::CaseInsensitive) && text.endsWith(u'>') && text.size() > begin.size()) {
        const QString ref = text.mid(begin.size(), text.size() - begin.size() - 1).trimmed();
        if (!ref.isEmpty()) return {kind, ref, {}};
      }
    }
    return {};
  }
};
