#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.h"

#include <array>

#include "gaeb/LangDevTexts.h"

QString GAEBKindText(TGAEBKind kind) {
  if (kind <= gkUnknown || kind > kLastGAEBKind) return {};
  return QString::number(79 + static_cast<int>(kind));
}

TGAEBKind GAEBKindFromText(const QString& text) {
  const QString t = text.trimmed();
  for (int k = gkD80; k <= kLastGAEBKind; ++k) {
    if (t == GAEBKindText(static_cast<TGAEBKind>(k))) return static_cast<TGAEBKind>(k);
  }
  return gkUnknown;
}

QString GAEBFilterCaption(TGAEBKind kind) {
  using Getter = QString (*)();
  static constexpr std::array<Getter, 11> kCaptions = {
      &LangGAEB::sCAP_GAEB_Filter_AllFiles, &LangGAEB::sCAP_GAEB_Filter_DA80, &LangGAEB::sCAP_GAEB_Filter_DA81,
      &LangGAEB::sCAP_GAEB_Filter_DA82,     &LangGAEB::sCAP_GAEB_Filter_DA83, &LangGAEB::sCAP_GAEB_Filter_DA84,
      &LangGAEB::sCAP_GAEB_Filter_DA85,     &LangGAEB::sCAP_GAEB_Filter_DA86, &LangGAEB::sCAP_GAEB_Filter_DA87,
      &LangGAEB::sCAP_GAEB_Filter_DA88,     &LangGAEB::sCAP_GAEB_Filter_DA89,
  };
  if (kind > kLastGAEBKind) return {};
  return kCaptions[kind]();
}
