#include "gaeb/internal/BidIndex.h"

#include "foundation/FormatSettings.h"

namespace gaeb::internal {

namespace {

// A number of the file in the program's notation; a text that is no number as it stands.
QString Shown(const QString& text, int min_places) {
  const FileNumber number(text);
  return number.IsNumber() ? number.ToText(min_places, ProgramFormatSettings()) : text.trimmed();
}

}  // namespace

QString BidEntryValue(const QString& up, const QString& total, const QString& rate) {
  if (!up.trimmed().isEmpty()) return LangGAEB::sVAL_EP() + u' ' + Shown(up, 2);
  if (!total.trimmed().isEmpty()) return LangGAEB::sVAL_GP() + u' ' + Shown(total, 2);
  if (!rate.trimmed().isEmpty()) return LangGAEB::sVAL_MARKUP() + u' ' + Shown(rate, 0) + QStringLiteral(" %");
  return LangGAEB::sVAL_NO_PRICE();
}

}  // namespace gaeb::internal
