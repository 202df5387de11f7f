/*
 * Turns the header's text list into the help window's getters and a constant table, both under the
 * prefix "ULangHelp.".
 */
#include "app/ULangHelp.h"

QString ULangHelpPrefix() { return QStringLiteral("ULangHelp."); }

namespace ULangHelp {
namespace {
QString Prefix() { return ULangHelpPrefix(); }
}  // namespace
RUZU_ULANG_HELP_TEXTS(RUZU_LANG_TEXT_DEF)
namespace {
constexpr LangTextRow kTexts[] = {RUZU_ULANG_HELP_TEXTS(RUZU_LANG_TEXT_ROW)};
}  // namespace
}  // namespace ULangHelp

std::span<const LangTextRow> ULangHelpTexts() { return ULangHelp::kTexts; }
