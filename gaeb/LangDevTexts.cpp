#include "gaeb/LangDevTexts.h"

#include <optional>
#include <utility>

#include "foundation/Utils.LangText.h"

QString LangProjObjPrefix() { return QStringLiteral("LangProjObj."); }
QString LangGAEBPrefix() { return QStringLiteral("LangGAEB."); }

QString FormatDevText(const QString& full_key, const QString& german, const std::vector<FormatArg>& args) {
  const QString text = GetLangText(full_key, german);
  if (text != german) {
    if (std::optional<QString> filled = TrySafeFormat(text, args)) return *std::move(filled);
  }
  return SafeFormat(german, args);
}

#define RUZU_DEFINE_LANG_TEXT(key, german)                                                           \
  QString key() { return GetLangText(Prefix() + QStringLiteral(#key), QString::fromUtf16(german)); } \
  QString key(const std::vector<FormatArg>& args) {                                                  \
    return FormatDevText(Prefix() + QStringLiteral(#key), QString::fromUtf16(german), args);         \
  }
#define RUZU_UTF16(literal) u##literal
#define RUZU_LANG_TEXT_ROW(key, german) {RUZU_UTF16(#key), german, &key},

namespace LangProjObj {
namespace {
QString Prefix() { return LangProjObjPrefix(); }
}  // namespace
RUZU_LANG_PROJOBJ_TEXTS(RUZU_DEFINE_LANG_TEXT)
namespace {
constexpr DevText kTexts[] = {RUZU_LANG_PROJOBJ_TEXTS(RUZU_LANG_TEXT_ROW)};
}  // namespace
}  // namespace LangProjObj

namespace LangGAEB {
namespace {
QString Prefix() { return LangGAEBPrefix(); }
}  // namespace
RUZU_LANG_GAEB_TEXTS(RUZU_DEFINE_LANG_TEXT)
namespace {
constexpr DevText kTexts[] = {RUZU_LANG_GAEB_TEXTS(RUZU_LANG_TEXT_ROW)};
}  // namespace
}  // namespace LangGAEB

std::span<const DevText> LangProjObjTexts() { return LangProjObj::kTexts; }
std::span<const DevText> LangGAEBTexts() { return LangGAEB::kTexts; }
