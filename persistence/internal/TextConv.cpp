/*
 * Turns text into a boolean by trying the two words first, then a number read with invariant
 * settings.
 */
#include "persistence/internal/TextConv.h"

#include "foundation/Exceptions.h"
#include "foundation/FormatSettings.h"

namespace persistence::internal {

bool StrToBool(const QString& text) {
  const QString s = text.trimmed();
  if (s.compare(u"true", Qt::CaseInsensitive) == 0) return true;
  if (s.compare(u"false", Qt::CaseInsensitive) == 0) return false;
  double v = 0;
  // The error quotes the text as passed, blanks included.
  if (!TryStrToFloat(s, v, FormatSettings::Invariant()))
    throw EConvertError(QStringLiteral("'%1' ist kein gültiger Boolescher Wert").arg(text));
  return v != 0;
}

}  // namespace persistence::internal
