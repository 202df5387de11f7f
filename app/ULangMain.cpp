/*
 * Expands the main window's text list twice, into getter definitions and constant table rows, so
 * the two hold the same keys.
 */
#include "app/ULangMain.h"

QString ULangMainPrefix() { return QStringLiteral("ULangMain."); }

namespace ULangMain {
namespace {
QString Prefix() { return ULangMainPrefix(); }
}  // namespace
RUZU_ULANG_MAIN_TEXTS(RUZU_LANG_TEXT_DEF)
namespace {
constexpr LangTextRow kTexts[] = {RUZU_ULANG_MAIN_TEXTS(RUZU_LANG_TEXT_ROW)};
}  // namespace
}  // namespace ULangMain

std::span<const LangTextRow> ULangMainTexts() { return ULangMain::kTexts; }
