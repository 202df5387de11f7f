/*
 * One list of texts expands twice here, into the getters and into the table rows, so both hold the
 * same names and defaults.
 */
#include "app/Lang.UProject.h"

QString LangUProjectPrefix() { return QStringLiteral("Lang.UProject."); }

namespace LangUProject {
namespace {
QString Prefix() { return LangUProjectPrefix(); }
}  // namespace
RUZU_LANG_UPROJECT_TEXTS(RUZU_LANG_TEXT_DEF)
namespace {
constexpr LangTextRow kTexts[] = {RUZU_LANG_UPROJECT_TEXTS(RUZU_LANG_TEXT_ROW)};
}  // namespace
}  // namespace LangUProject

std::span<const LangTextRow> LangUProjectTexts() { return LangUProject::kTexts; }
