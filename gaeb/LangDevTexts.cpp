/*
 * Turns two lists of German texts into getters and constant tables. Each list is expanded twice
 * here, once into definitions and once into rows, so a getter and its row cannot drift apart. Each
 * namespace puts its own Prefix() ahead of the expansion, which lets the same macros serve both
 * key groups. The getters look their text up when called, whereas the tables are fixed at compile
 * time and handed out as spans. FormatDevText is the way in for callers that hold the key as a
 * value instead of naming a getter.
 */
#include "gaeb/LangDevTexts.h"

#include <optional>
#include <utility>

#include "foundation/Utils.LangText.h"

QString LangProjObjPrefix() { return QStringLiteral("LangProjObj."); }
QString LangGAEBPrefix() { return QStringLiteral("LangGAEB."); }

QString FormatDevText(const QString& full_key, const QString& german, const std::vector<FormatArg>& args) {
  // The key goes on as given, with no prefix added, so the caller joins it first, for example
  // LangGAEBPrefix() + "sERROR_NO_DP84_FILE_1s" with one string argument.
  return SafeFormatLangText(full_key, german, args);
}

namespace LangProjObj {
namespace {
QString Prefix() { return LangProjObjPrefix(); }
}  // namespace
RUZU_LANG_PROJOBJ_TEXTS(RUZU_LANG_TEXT_DEF)
namespace {
// The array length follows from the list, so a text added there needs no count changed here.
constexpr DevText kTexts[] = {RUZU_LANG_PROJOBJ_TEXTS(RUZU_LANG_TEXT_ROW)};
}  // namespace
}  // namespace LangProjObj

namespace LangGAEB {
namespace {
QString Prefix() { return LangGAEBPrefix(); }
}  // namespace
RUZU_LANG_GAEB_TEXTS(RUZU_LANG_TEXT_DEF)
namespace {
constexpr DevText kTexts[] = {RUZU_LANG_GAEB_TEXTS(RUZU_LANG_TEXT_ROW)};
}  // namespace
}  // namespace LangGAEB

// The unnamed namespace keeps kTexts private to this source file, yet its members stay reachable
// through the enclosing namespace; the two arrays can therefore share one name.
std::span<const DevText> LangProjObjTexts() { return LangProjObj::kTexts; }
std::span<const DevText> LangGAEBTexts() { return LangGAEB::kTexts; }
