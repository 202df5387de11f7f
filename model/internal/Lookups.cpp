/*
 * Converts between stored values and the plain ones a lookup works with: a project kind kept
 * within 0..2, ID lists as text, and line lists kept as one setting. The two settings functions
 * reach storage through the services of the given context, and no state is shared between the
 * functions.
 */
#include "model/internal/Lookups.h"

#include <QRegularExpression>

#include "model/ContextServices.h"

namespace model::internal {

uint8_t ProjectKindOf(const TOPField& field) {
  const int32_t value = field.IsNull() ? 0 : field.AsInteger();
  return value >= 0 && value <= 2 ? static_cast<uint8_t>(value) : 0;
}

void SetProjectKind(TOPField field, uint8_t kind) {
  if (kind != 0) {
    field.SetAsInteger(kind);
    return;
  }
  field.Clear();
  if (!field.Parent()->Context()) field.SetIsFlagSet(TOPField::ffModified, true);
}

QString JoinIDs(const std::vector<int64_t>& ids) {
  QStringList parts;
  parts.reserve(static_cast<qsizetype>(ids.size()));
  for (const int64_t id : ids) parts << QString::number(id);
  return parts.join(u',');
}

QStringList ReadLines(const TOPContext* context, TDBPropNameSpace name_space, const QString& name) {
  IContextServices* services = ContextServices(context);
  QString text;
  if (!services || !services->ReadSetting(name_space, name, text)) return {};
  // All three line endings split, and empty parts are dropped: "a\r\n\r\nb" gives "a" and "b", so
  // blank lines do not survive being read and written back.
  static const QRegularExpression kLineBreak(QStringLiteral("\r\n|\n|\r"));
  return text.split(kLineBreak, Qt::SkipEmptyParts);
}

void WriteLines(const TOPContext* context, TDBPropNameSpace name_space, const QString& name, const QStringList& lines) {
  if (IContextServices* services = ContextServices(context))
    services->WriteSetting(name_space, name, lines.join(QStringLiteral("\r\n")));
}

}  // namespace model::internal
